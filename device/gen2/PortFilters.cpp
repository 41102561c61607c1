// Channel and system message filters of a MIDI port's input and output
// sides. A filter write first makes sure the side's filtering features are
// on, keeping whatever other feature flags the side has.
#include "device/gen2/ReplyValues.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/Logger.h"

#include <stdexcept>

namespace Corvane
{

namespace
{

// Parameter ids of a port side: the input and output feature flags, then the system and channel
// filter values of each side.
constexpr unsigned char featuresInParameter = 8;
constexpr unsigned char featuresOutParameter = 9;
constexpr unsigned char systemInParameter = 12;
constexpr unsigned char systemOutParameter = 13;
constexpr unsigned char channelInParameter = 14;
constexpr unsigned char channelOutParameter = 15;

// The features a filter needs: PortFeatures 0, 1 and 2.
constexpr uint8_t filterFeatures = 0x07;

// A channel filter value is the tag 0x01 followed by one byte of bits. A system filter value is
// two tagged pairs: 0x01 with bits 0 to 6 and 0x02 with bits 8 to 14.
constexpr size_t channelValueLength = 2;
constexpr size_t systemValueLength = 4;

// Builds a read request for one parameter; a channel of -1 leaves out the sub-index.
// makePortInfoMessage throws for a port or channel outside 0 to 127.
std::shared_ptr<SysEx2Message> makeRead(int port, int channel, unsigned char id)
{
    auto request = SysEx2Device::makePortInfoMessage(port, false, channel);
    auto list = std::make_shared<DataBlockParmList>();
    list->parmIds.push_back(id);
    request->blocks[parameterBlockKey] = list;
    return request;
}

// Sets bit v for each kind v, and repeated kinds do no harm. Example: kinds 0 and 3 give 0x09.
// Kinds stop at 6 so the bits fit one 7-bit byte. A bad kind throws while the setter's arguments
// are being built, before anything is sent.
uint8_t channelBits(const std::vector<CorvaneDevice::ChannelFilters>& filters)
{
    uint8_t bits = 0;
    for (auto filter : filters)
    {
        const int v = static_cast<int>(filter);
        if (v < 0 || v > 6)
            throw std::out_of_range("channel filter " + std::to_string(v) + " is not one of the kinds 0 to 6");
        bits |= static_cast<uint8_t>(1u << v);
    }
    return bits;
}

// Kinds 0 to 6 go in the low pair and kinds 8 to 14 in the high pair, each written as 7 bits.
// Kinds 7 and 15 would be lost, so they are refused. Example: kinds 1 and 9 give 0x0202, written
// as low 0x02 and high 0x02.
uint16_t systemBits(const std::vector<CorvaneDevice::SystemFilters>& filters)
{
    uint16_t bits = 0;
    for (auto filter : filters)
    {
        const int v = static_cast<int>(filter);
        if (v < 0 || v > 14 || v == 7)
            throw std::out_of_range("system filter " + std::to_string(v)
                                    + " is not one of the kinds 0 to 6 and 8 to 14");
        bits |= static_cast<uint16_t>(1u << v);
    }
    return bits;
}

// Turns each set bit b among bits 0 to 15 into kind b, in rising order. Example: 0x09 gives kinds
// 0 and 3.
template <typename Filter>
std::vector<Filter> listOfBits(unsigned bits)
{
    std::vector<Filter> list;
    for (int b = 0; b < 16; ++b)
        if ((bits >> b) & 1)
            list.push_back(static_cast<Filter>(b));
    return list;
}

// The value of id when it holds at least length bytes; otherwise the reply
// is logged and gives no list.
const std::vector<uint8_t>* valueOfLength(const SysEx2Message& reply, unsigned char id, size_t length,
                                          const char* operation)
{
    if (!isReturnedValues(reply))
    {
        SysEx2Device::logWrongResponseOf(operation, reply.opcode);
        return nullptr;
    }
    const auto* bytes = replyValue(reply, id);
    // An absent value is logged with length 0, and the reader's future gets no list.
    if (bytes == nullptr || bytes->size() < length)
    {
        defaultLogger.with("length", bytes == nullptr ? 0 : bytes->size())
            .errorLine(std::string(operation) + " got a filter value shorter than its layout");
        return nullptr;
    }
    return bytes;
}

} // namespace

// Being static, this lets the file's free helpers, which have no device object, log through
// logWrongResponse.
void SysEx2Device::logWrongResponseOf(const char* operation, int opcode)
{
    logWrongResponse(operation, opcode);
}

// Reads the side's feature flags and sets bit f for each flag f on top of filterFeatures. It then
// writes the byte back to the port with no sub-index. Example: a current flag 4 gives 0x07 | 0x10
// = 0x17. Returns false if the read does not finish within compositeWait or if the write fails or
// times out.
bool SysEx2Device::switchFilterFeaturesOn(int port, bool inputSide)
{
    const unsigned char id = inputSide ? featuresInParameter : featuresOutParameter;
    // Read, change, write back under one lock: the side's other feature
    // flags stay as they are, also against a concurrent change.
    std::lock_guard<std::mutex> guard(featureFlagsMutex);
    auto current = readFeatureFlags(port, id, inputSide ? "SysEx2Device::PortFeatureFlagsIn"
                                                        : "SysEx2Device::PortFeatureFlagsOut");
    // A late read stops here, before anything is written.
    if (current.wait_for(compositeWait) != std::future_status::ready)
        return false;
    uint8_t byte = filterFeatures;
    for (auto flag : current.get())
        byte |= static_cast<uint8_t>(1u << static_cast<int>(flag));
    // Only bits 0 to 6 reach the value byte, so any flag above 6 is dropped.
    byte &= 0x7F;

    auto request = makePortInfoMessage(port, true, -1);
    auto values = std::make_shared<DataBlockParmVal>();
    values->values[id] = {byte};
    request->blocks[parameterBlockKey] = values;
    auto written = write(request, inputSide ? "SysEx2Device::SetPortFeatureFlagsIn"
                                            : "SysEx2Device::SetPortFeatureFlagsOut",
                         false);
    return waitForBool(written);
}

std::future<std::vector<CorvaneDevice::ChannelFilters>> SysEx2Device::readChannelFilters(int port, int channel,
                                                                                         unsigned char id,
                                                                                         const char* operation)
{
    return ask<std::vector<CorvaneDevice::ChannelFilters>>(
        makeRead(port, channel, id),
        [id, operation](
            const std::shared_ptr<SysEx2Message>& reply) -> std::optional<std::vector<CorvaneDevice::ChannelFilters>> {
            const auto* bytes = valueOfLength(*reply, id, channelValueLength, operation);
            if (bytes == nullptr)
                return std::nullopt;
            // The bits are in the second byte; the first byte is the tag.
            return listOfBits<CorvaneDevice::ChannelFilters>((*bytes)[1]);
        });
}

std::future<std::vector<CorvaneDevice::SystemFilters>> SysEx2Device::readSystemFilters(int port, unsigned char id,
                                                                                       const char* operation)
{
    return ask<std::vector<CorvaneDevice::SystemFilters>>(
        makeRead(port, -1, id),
        [id, operation](
            const std::shared_ptr<SysEx2Message>& reply) -> std::optional<std::vector<CorvaneDevice::SystemFilters>> {
            const auto* bytes = valueOfLength(*reply, id, systemValueLength, operation);
            if (bytes == nullptr)
                return std::nullopt;
            // The two tagged pairs may come in either order.
            const bool lowFirst = (*bytes)[0] == 0x01;
            // The low pair is the one tagged 0x01. Example: bytes 0x02 0x01 0x01 0x05 put the low
            // pair last, giving low 0x05 and high 0x01. That makes 0x0105, which is kinds 0, 2 and
            // 8.
            const unsigned low = lowFirst ? (*bytes)[1] : (*bytes)[3];
            const unsigned high = lowFirst ? (*bytes)[3] : (*bytes)[1];
            return listOfBits<CorvaneDevice::SystemFilters>(((high << 8) | low) & 0xFFFF);
        });
}

// First builds a request only so that port and channel get checked; a bad one throws before the
// feature flags change. Next the side's filtering features are switched on, and only then is the
// filter value written. If switching them on fails or times out, a ready false comes back and the
// value is never sent.
std::future<bool> SysEx2Device::writeFilterValue(int port, int channel, bool inputSide, unsigned char id,
                                                 std::vector<uint8_t> value, const char* operation)
{
    // Checked before anything leaves.
    makePortInfoMessage(port, true, channel);
    if (!switchFilterFeaturesOn(port, inputSide))
        return makeReadyFuture<bool>(false);
    auto request = makePortInfoMessage(port, true, channel);
    auto values = std::make_shared<DataBlockParmVal>();
    values->values[id] = std::move(value);
    request->blocks[parameterBlockKey] = values;
    return write(request, operation, false);
}

std::future<std::vector<CorvaneDevice::ChannelFilters>> SysEx2Device::FilterChannelIn(int port, int channel)
{
    return readChannelFilters(port, channel, channelInParameter, "SysEx2Device::FilterChannelIn");
}

std::future<std::vector<CorvaneDevice::ChannelFilters>> SysEx2Device::FilterChannelOut(int port, int channel)
{
    return readChannelFilters(port, channel, channelOutParameter, "SysEx2Device::FilterChannelOut");
}

std::future<bool> SysEx2Device::SetFilterChannelIn(int port, int channel,
                                                   std::vector<CorvaneDevice::ChannelFilters> filters)
{
    // Always written as the tag 0x01 followed by the bits, the layout readChannelFilters reads
    // back.
    return writeFilterValue(port, channel, true, channelInParameter, {0x01, channelBits(filters)},
                            "SysEx2Device::SetFilterChannelIn");
}

std::future<bool> SysEx2Device::SetFilterChannelOut(int port, int channel,
                                                    std::vector<CorvaneDevice::ChannelFilters> filters)
{
    return writeFilterValue(port, channel, false, channelOutParameter, {0x01, channelBits(filters)},
                            "SysEx2Device::SetFilterChannelOut");
}

std::future<std::vector<CorvaneDevice::SystemFilters>> SysEx2Device::FilterSystemIn(int port)
{
    return readSystemFilters(port, systemInParameter, "SysEx2Device::FilterSystemIn");
}

std::future<std::vector<CorvaneDevice::SystemFilters>> SysEx2Device::FilterSystemOut(int port)
{
    return readSystemFilters(port, systemOutParameter, "SysEx2Device::FilterSystemOut");
}

std::future<bool> SysEx2Device::SetFilterSystemIn(int port, std::vector<CorvaneDevice::SystemFilters> filters)
{
    // systemBits throws here, before any request is sent. The pairs are always written low first,
    // while reading accepts either order.
    const uint16_t bits = systemBits(filters);
    return writeFilterValue(port, -1, true, systemInParameter,
                            {0x01, static_cast<uint8_t>(bits & 0x7F), 0x02, static_cast<uint8_t>((bits >> 8) & 0x7F)},
                            "SysEx2Device::SetFilterSystemIn");
}

std::future<bool> SysEx2Device::SetFilterSystemOut(int port, std::vector<CorvaneDevice::SystemFilters> filters)
{
    const uint16_t bits = systemBits(filters);
    return writeFilterValue(port, -1, false, systemOutParameter,
                            {0x01, static_cast<uint8_t>(bits & 0x7F), 0x02, static_cast<uint8_t>((bits >> 8) & 0x7F)},
                            "SysEx2Device::SetFilterSystemOut");
}

} // namespace Corvane
