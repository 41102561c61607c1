// One setting of one input or output channel of an audio port: level, mute,
// stereo link, phantom power and high impedance. A setter sends only the one
// stream entry it changes; the channel's other settings stay as they are.
#include "device/gen2/AudioRequests.h"

namespace Corvane
{

namespace
{

// Port and channel of a side: argument 17 names an input channel, 18 an
// output channel. Any isOutput other than 0 is the output side.
std::optional<std::map<int, uint8_t>> channelArguments(const char* operation, int portId, bool output, int channel)
{
    return Audio::carried(operation, {{Audio::portArgument, portId, "audio port"},
                                      {output ? Audio::outputArgument : Audio::inputArgument, channel, "channel"}});
}

} // namespace

#define SYSEX2_DEFINE_CHANNEL_READ(Name, Result, field)                                                          \
    std::future<Result> SysEx2Device::Name(int portId, int isOutput, int channel)                                 \
    {                                                                                                             \
        const bool output = isOutput != 0;                                                                        \
        return readChannelSetting<Result>(channelArguments("SysEx2Device::" #Name, portId, output, channel),       \
                                          Audio::settingsParameter(output),                                       \
                                          [](const ChannelSettings& s) { return static_cast<Result>(s.field); }); \
    }
SYSEX2_CHANNEL_SETTING_READS(SYSEX2_DEFINE_CHANNEL_READ)
#undef SYSEX2_DEFINE_CHANNEL_READ

#define SYSEX2_DEFINE_CHANNEL_FLAG(Name, tag)                                                                     \
    std::future<bool> SysEx2Device::Name(int portId, int isOutput, int channel, bool on)                          \
    {                                                                                                             \
        const bool output = isOutput != 0;                                                                        \
        return writeChannelSetting(channelArguments("SysEx2Device::" #Name, portId, output, channel),             \
                                   Audio::settingsParameter(output), flagEntry(tag, on), "SysEx2Device::" #Name); \
    }
SYSEX2_CHANNEL_FLAG_WRITES(SYSEX2_DEFINE_CHANNEL_FLAG)
#undef SYSEX2_DEFINE_CHANNEL_FLAG

std::future<bool> SysEx2Device::SetVolumeLevel(int portId, int isOutput, int channel, double level)
{
    constexpr const char* operation = "SysEx2Device::SetVolumeLevel";
    const bool output = isOutput != 0;
    auto entry = levelEntry(level);
    if (!entry)
    {
        Audio::logRefusal(operation, "a level that is not a number");
        return makeReadyFuture<bool>(false);
    }
    return writeChannelSetting(channelArguments(operation, portId, output, channel), Audio::settingsParameter(output),
                               std::move(entry), operation);
}

} // namespace Corvane
