// Channel remaps of a MIDI port's input and output sides, and the
// first-generation remap operations, which this protocol does not have.
#include "device/gen2/ReplyValues.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"

#include <stdexcept>

namespace Corvane
{

namespace
{

// Parameter ids of the input-side and output-side remap tables; each read or write names one of
// them in its parameter block.
constexpr unsigned char remapInParameter = 16;
constexpr unsigned char remapOutParameter = 17;

// Bounds both the kinds decoded from a reply and the kinds a write accepts.
constexpr int kindCount = 7; // ChannelFilters 0 to 6
constexpr int maxDataByte = 0x7F;

// Marked noreturn so the first-generation functions below, which return futures, need no return
// statement after calling it.
[[noreturn]] void refuseFirstGeneration()
{
    throw std::runtime_error("SysEx1 function called for SysEx2 device");
}

} // namespace

// Asks for one parameter of a port's channel and turns the returned bytes into a table of kind to
// channel. A reply other than returned values gives no table at all, while a reply that lacks the
// parameter gives an empty table.
std::future<CorvaneDevice::ChannelRemap> SysEx2Device::readRemap(int port, int channel, unsigned char id,
                                                                 const char* operation)
{
    auto request = makePortInfoMessage(port, false, channel);
    auto list = std::make_shared<DataBlockParmList>();
    list->parmIds.push_back(id);
    request->blocks[parameterBlockKey] = list;
    return ask<CorvaneDevice::ChannelRemap>(
        request, [id, operation](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<CorvaneDevice::ChannelRemap> {
            if (!isReturnedValues(*reply))
            {
                logWrongResponse(operation, reply->opcode);
                return std::nullopt;
            }
            CorvaneDevice::ChannelRemap table;
            if (const auto* bytes = replyValue(*reply, id))
            {
                // Pairs of (kind + 1, channel); an odd trailing byte is no pair.
                for (size_t k = 0; k + 1 < bytes->size(); k += 2)
                {
                    // The wire stores the kind plus one, so byte 3 followed by 5 maps kind 2 to
                    // channel 5; byte 0 gives -1 and is skipped. A kind that appears twice keeps
                    // its later channel.
                    const int kind = (*bytes)[k] - 1;
                    if (kind < 0 || kind >= kindCount)
                        continue; // no kind of channel message
                    table[static_cast<CorvaneDevice::ChannelFilters>(kind)] = (*bytes)[k + 1];
                }
            }
            return table;
        });
}

// Checks every entry before handing anything on, so an out-of-range kind or channel throws and
// nothing is sent. Each entry becomes two bytes, the kind plus one and then the channel, so kind 2
// to channel 5 writes 3, 5; an empty table yields an empty value.
std::future<bool> SysEx2Device::writeRemap(int port, int channel, bool inputSide, unsigned char id,
                                           const CorvaneDevice::ChannelRemap& table, const char* operation)
{
    std::vector<uint8_t> value;
    for (const auto& [kind, target] : table)
    {
        const int key = static_cast<int>(kind);
        if (key < 0 || key >= kindCount)
            throw std::out_of_range("remap kind " + std::to_string(key) + " is not one of the kinds 0 to 6");
        if (target < 0 || target > maxDataByte)
            throw std::out_of_range("remap target channel " + std::to_string(target) + " is outside 0 to 127");
        value.push_back(static_cast<uint8_t>(key + 1));
        value.push_back(static_cast<uint8_t>(target));
    }
    return writeFilterValue(port, channel, inputSide, id, std::move(value), operation);
}

// The four public functions differ only in parameter id, side flag and the name logged with a
// wrong reply.
std::future<CorvaneDevice::ChannelRemap> SysEx2Device::RemapChannelIn(int port, int channel)
{
    return readRemap(port, channel, remapInParameter, "SysEx2Device::RemapChannelIn");
}

std::future<CorvaneDevice::ChannelRemap> SysEx2Device::RemapChannelOut(int port, int channel)
{
    return readRemap(port, channel, remapOutParameter, "SysEx2Device::RemapChannelOut");
}

std::future<bool> SysEx2Device::SetRemapChannelIn(int port, int channel, CorvaneDevice::ChannelRemap remap)
{
    return writeRemap(port, channel, true, remapInParameter, remap, "SysEx2Device::SetRemapChannelIn");
}

std::future<bool> SysEx2Device::SetRemapChannelOut(int port, int channel, CorvaneDevice::ChannelRemap remap)
{
    return writeRemap(port, channel, false, remapOutParameter, remap, "SysEx2Device::SetRemapChannelOut");
}

std::future<CorvaneDevice::ChannelRemapSysEx1> SysEx2Device::RemapChannelInSysEx1(int, int)
{
    refuseFirstGeneration();
}

std::future<CorvaneDevice::ChannelRemapSysEx1> SysEx2Device::RemapChannelOutSysEx1(int, int)
{
    refuseFirstGeneration();
}

std::future<bool> SysEx2Device::SetRemapChannelInSysEx1(int, int, CorvaneDevice::ChannelRemapSysEx1)
{
    refuseFirstGeneration();
}

std::future<bool> SysEx2Device::SetRemapChannelOutSysEx1(int, int, CorvaneDevice::ChannelRemapSysEx1)
{
    refuseFirstGeneration();
}

} // namespace Corvane
