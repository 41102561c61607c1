// Global MIDI figures of the interface (data type MIDIInfo): the port count,
// the port-name limit, and the number of eight-port groups derived from the
// port count.
#include "device/gen2/ReplyValues.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/Logger.h"
#include "device/sysex/SysExCodec.h"

namespace Corvane
{

namespace
{

constexpr unsigned char portCountParameter = 1;
constexpr unsigned char portNameMaxParameter = 7;

// Groups assumed while the interface has not told its port count.
constexpr int fallbackPortGroups = 8;
constexpr int portsPerGroup = 8;
// Requests name a port in one 7-bit byte, so no port past this one can be
// reached. The route bitmaps, the MIDI-group records and ClearAll are sized
// by the count: a larger one (an interface's fault, or a hostile one) would
// make them allocate and loop without bound.
constexpr uint64_t largestPortCount = 127;

std::shared_ptr<SysEx2Message> makeMidiInfoRequest(unsigned char parameter)
{
    auto request = std::make_shared<SysEx2Message>();
    request->opcode = SXType::GetParmVal;
    request->dataType = DataType::MIDIInfo;
    auto list = std::make_shared<DataBlockParmList>();
    list->parmIds.push_back(parameter);
    request->blocks[parameterBlockKey] = list;
    return request;
}

} // namespace

std::future<int> SysEx2Device::PortCount()
{
    return ask<int>(makeMidiInfoRequest(portCountParameter),
                    [](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<int> {
                        // An Ack or another kind of reply holds no count; it
                        // must not read as 0 ports.
                        if (!isReturnedValues(*reply))
                        {
                            logWrongResponse("SysEx2Device::PortCount", reply->opcode);
                            return std::nullopt;
                        }
                        // Read whole: a count whose digits pass 64 bits must
                        // not wrap into the range of real counts.
                        const auto* digits = replyValue(*reply, portCountParameter);
                        const auto count = digits ? exact7BitValue(*digits) : std::optional<uint64_t>(0);
                        if (!count || *count > largestPortCount)
                        {
                            defaultLogger
                                .with("port count", count ? std::to_string(*count)
                                                          : "more than " + std::to_string(UINT64_MAX))
                                .errorLine("SysEx2Device::PortCount got more ports than a port number can address "
                                           "(at most 127)");
                            return std::nullopt;
                        }
                        return static_cast<int>(*count);
                    });
}

std::future<int> SysEx2Device::MIDIPortNameMax()
{
    return ask<int>(makeMidiInfoRequest(portNameMaxParameter),
                    [](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<int> {
                        if (!isReturnedValues(*reply))
                        {
                            logWrongResponse("SysEx2Device::MIDIPortNameMax", reply->opcode);
                            return std::nullopt;
                        }
                        return static_cast<int>(replyValues(*reply).getInt(portNameMaxParameter));
                    });
}

int SysEx2Device::portGroupCount()
{
    if (const int known = portGroups.load(); known != 0)
        return known;

    auto count = PortCount();
    if (count.wait_for(compositeWait) != std::future_status::ready)
        return fallbackPortGroups;
    int ports = 0;
    try
    {
        ports = count.get();
    }
    catch (const std::future_error&)
    {
        // No usable answer: assume the fallback for now and ask again next time.
        return fallbackPortGroups;
    }
    if (ports < 1)
        return fallbackPortGroups;

    portCountSeen.store(ports);
    // Only a count the interface stated is kept for the device's life.
    const int groups = (ports - 1) / portsPerGroup + 1;
    portGroups.store(groups);
    return groups;
}

} // namespace Corvane
