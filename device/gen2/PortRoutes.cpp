// Routes of a MIDI port to other ports, and the feature flags of a port's
// input and output sides. Nothing here is cached.
#include "device/gen2/ReplyValues.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"

#include <stdexcept>

namespace Corvane
{

namespace
{

// Parameter ids of the route bitmap and of the input and output feature bytes.
constexpr unsigned char routeParameter = 7;
constexpr unsigned char featuresInParameter = 8;
constexpr unsigned char featuresOutParameter = 9;

// Four destinations per bitmap byte, in bits 0 to 3.
constexpr int destinationsPerByte = 4;
// The feature bits an interface has: PortFeatures 0, 1 and 2 (filtering),
// 3 (CC processors) and 4 (the MIDI processor).
constexpr int featureBits = 5;

// Builds a read of one parameter of the whole port (channel -1), the request shape that
// GetPortRoute and readFeatureFlags share.
std::shared_ptr<SysEx2Message> makePortRead(int port, unsigned char id)
{
    auto request = SysEx2Device::makePortInfoMessage(port, false, -1);
    auto list = std::make_shared<DataBlockParmList>();
    list->parmIds.push_back(id);
    request->blocks[parameterBlockKey] = list;
    return request;
}

} // namespace

// Sets one bit per flag, so features 0 and 3 give 0b1001, which is 9; a repeated flag sets the
// same bit again and an empty list gives 0. Any flag outside 0 to 4 throws before a byte is
// returned.
uint8_t SysEx2Device::featureByte(const std::vector<CorvaneDevice::PortFeatures>& flags)
{
    uint8_t byte = 0;
    for (auto flag : flags)
    {
        const int bit = static_cast<int>(flag);
        if (bit < 0 || bit >= featureBits)
            throw std::out_of_range("port feature " + std::to_string(bit) + " is not one of the features 0 to 4");
        byte |= static_cast<uint8_t>(1u << bit);
    }
    return byte;
}

// Needs the port count both to size the bitmap and to bound the destinations; when PortCount is
// not ready within compositeWait, the call gives false and sends nothing.
std::future<bool> SysEx2Device::SetPortRoute(int port, std::vector<int> destinations)
{
    auto count = PortCount();
    if (count.wait_for(compositeWait) != std::future_status::ready)
        return makeReadyFuture<bool>(false);
    auto request = makePortInfoMessage(port, true, -1);
    const int ports = count.get();
    // A negative count is refused by throwing, before any bitmap is sized.
    if (ports < 0)
        throw std::out_of_range("the interface reported a port count of " + std::to_string(ports));

    // Two bytes (eight destinations) for every started group of eight ports.
    std::vector<uint8_t> bitmap(static_cast<size_t>(2 * ((ports - 1) / 8) + 2), 0);
    for (int destination : destinations)
    {
        // A destination the interface does not have would set a bit of
        // another port, or fall outside the bitmap.
        if (destination < 1 || destination > ports)
            throw std::out_of_range("route destination " + std::to_string(destination)
                                    + " is not a port of this interface (1 to " + std::to_string(ports) + ")");
        // Each byte holds four destinations in its low bits: destination 6 has index 5, so it sets
        // bit 1 of byte 1. With 9 ports the bitmap is 2 * 1 + 2 = 4 bytes, room for 16
        // destinations.
        const int index = destination - 1;
        bitmap[static_cast<size_t>(index / destinationsPerByte)] |=
            static_cast<uint8_t>(1u << (index % destinationsPerByte));
    }

    // The whole bitmap goes out, so ports not listed are sent as zero bits.
    auto values = std::make_shared<DataBlockParmVal>();
    values->values[routeParameter] = std::move(bitmap);
    request->blocks[parameterBlockKey] = values;
    return write(request, "SysEx2Device::SetPortRoute", false);
}

std::future<std::vector<int>> SysEx2Device::GetPortRoute(int port)
{
    return ask<std::vector<int>>(
        makePortRead(port, routeParameter),
        [](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<std::vector<int>> {
            if (!isReturnedValues(*reply))
            {
                // A refusal is no route list, not an empty one.
                logWrongResponse("SysEx2Device::GetPortRoute", reply->opcode);
                return std::nullopt;
            }
            // Decodes only bits 0 to 3 of each byte, so bytes 0x05, 0x02 give destinations 1, 3
            // and 6. A reply without the parameter gives an empty list.
            std::vector<int> destinations;
            if (const auto* bytes = replyValue(*reply, routeParameter))
                for (size_t i = 0; i < bytes->size(); ++i)
                    for (int bit = 0; bit < destinationsPerByte; ++bit)
                        if (((*bytes)[i] >> bit) & 1)
                            destinations.push_back(static_cast<int>(i) * destinationsPerByte + bit + 1);
            return destinations;
        });
}

// The byte is built first, so an unknown flag throws before any request exists; the parameter
// carries that single byte.
std::future<bool> SysEx2Device::writeFeatureFlags(int port, unsigned char id,
                                                  const std::vector<CorvaneDevice::PortFeatures>& flags,
                                                  const char* operation)
{
    const uint8_t byte = featureByte(flags);
    auto request = makePortInfoMessage(port, true, -1);
    auto values = std::make_shared<DataBlockParmVal>();
    values->values[id] = {byte};
    request->blocks[parameterBlockKey] = values;
    return write(request, operation, false);
}

std::future<std::vector<CorvaneDevice::PortFeatures>> SysEx2Device::readFeatureFlags(int port, unsigned char id,
                                                                                     const char* operation)
{
    return ask<std::vector<CorvaneDevice::PortFeatures>>(
        makePortRead(port, id),
        [id, operation](
            const std::shared_ptr<SysEx2Message>& reply) -> std::optional<std::vector<CorvaneDevice::PortFeatures>> {
            // As with routes, a reply other than returned values yields no flag list at all rather
            // than an empty one.
            if (!isReturnedValues(*reply))
            {
                logWrongResponse(operation, reply->opcode);
                return std::nullopt;
            }
            // Only the low byte of the value is used; each set bit becomes the feature of that
            // number, so 9 reads back as features 0 and 3.
            const auto byte = static_cast<uint8_t>(replyValues(*reply).getInt(id) & 0xFF);
            std::vector<CorvaneDevice::PortFeatures> flags;
            for (int bit = 0; bit < 8; ++bit)
                if ((byte >> bit) & 1)
                    flags.push_back(static_cast<CorvaneDevice::PortFeatures>(bit));
            return flags;
        });
}

// The four public functions pick the input or output parameter id and the name logged with a wrong
// reply.
std::future<bool> SysEx2Device::SetPortFeatureFlagsIn(int port, std::vector<CorvaneDevice::PortFeatures> flags)
{
    return writeFeatureFlags(port, featuresInParameter, flags, "SysEx2Device::SetPortFeatureFlagsIn");
}

std::future<bool> SysEx2Device::SetPortFeatureFlagsOut(int port, std::vector<CorvaneDevice::PortFeatures> flags)
{
    return writeFeatureFlags(port, featuresOutParameter, flags, "SysEx2Device::SetPortFeatureFlagsOut");
}

std::future<std::vector<CorvaneDevice::PortFeatures>> SysEx2Device::PortFeatureFlagsIn(int port)
{
    return readFeatureFlags(port, featuresInParameter, "SysEx2Device::PortFeatureFlagsIn");
}

std::future<std::vector<CorvaneDevice::PortFeatures>> SysEx2Device::PortFeatureFlagsOut(int port)
{
    return readFeatureFlags(port, featuresOutParameter, "SysEx2Device::PortFeatureFlagsOut");
}

} // namespace Corvane
