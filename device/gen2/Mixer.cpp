// The mixer: one audio port (the mixer port) whose input channels are the
// mixer inputs and whose output channels are the mixer outputs. Each
// operation reads or writes one stream entry of one such channel. The
// mixer-input operations take port and mixer output only to match the first
// generation; here the mixer input alone picks the channel. The output level
// always means output 1 of the mixer port.
#include "device/gen2/AudioRequests.h"

namespace Corvane
{

namespace
{

constexpr const char* mixerModel = "sound-kc";
constexpr int mixerPortOfMixerModel = 5;
constexpr int usualMixerPort = 4;
// The output level travels with output 1 and argument 20 = 1.
constexpr int levelOutput = 1;
constexpr int levelArgument = 20;
// How long the port choice waits for the model text.
constexpr auto modelWait = std::chrono::milliseconds(500);

// The mixer port and one of its input channels.
std::optional<std::map<int, uint8_t>> mixerInputArguments(const char* operation, int mixerPort, int mixerInput)
{
    return Audio::carried(operation, {{Audio::portArgument, mixerPort, "mixer port"},
                                      {Audio::inputArgument, mixerInput, "mixer input"}});
}

// The mixer port and one of its outputs; with the level selector for the
// output level.
std::optional<std::map<int, uint8_t>> mixerOutputArguments(const char* operation, int mixerPort, int output,
                                                           bool level = false)
{
    auto arguments = Audio::carried(operation, {{Audio::portArgument, mixerPort, "mixer port"},
                                                {Audio::outputArgument, output, "mixer output"}});
    if (arguments && level)
        (*arguments)[levelArgument] = 1;
    return arguments;
}

} // namespace

int SysEx2Device::mixerPortId()
{
    auto model = ModelNumber();
    if (model.wait_for(modelWait) != std::future_status::ready)
        return usualMixerPort;
    try
    {
        return model.get() == mixerModel ? mixerPortOfMixerModel : usualMixerPort;
    }
    catch (const std::exception&)
    {
        // No model text: the usual port, as when it does not come in time.
        return usualMixerPort;
    }
}

#define SYSEX2_DEFINE_MIXER_READ(Name, Result, field)                                                              \
    std::future<Result> SysEx2Device::Name(int, int, int mixerInput)                                                \
    {                                                                                                               \
        auto arguments = mixerInputArguments("SysEx2Device::" #Name, mixerPortId(), mixerInput);                    \
        return readChannelSetting<Result>(std::move(arguments), inputSettingsParameter,                             \
                                          [](const ChannelSettings& s) { return static_cast<Result>(s.field); });   \
    }
SYSEX2_MIXER_INPUT_READS(SYSEX2_DEFINE_MIXER_READ)
#undef SYSEX2_DEFINE_MIXER_READ

#define SYSEX2_DEFINE_MIXER_FLAG(Name, tag)                                                                         \
    std::future<bool> SysEx2Device::Name(int, int, int mixerInput, bool on)                                         \
    {                                                                                                               \
        auto arguments = mixerInputArguments("SysEx2Device::" #Name, mixerPortId(), mixerInput);                    \
        return writeChannelSetting(std::move(arguments), inputSettingsParameter, flagEntry(tag, on),                \
                                   "SysEx2Device::" #Name);                                                          \
    }
SYSEX2_MIXER_INPUT_FLAG_WRITES(SYSEX2_DEFINE_MIXER_FLAG)
#undef SYSEX2_DEFINE_MIXER_FLAG

std::future<bool> SysEx2Device::SetMixerInputLevel(int, int, int mixerInput, double level)
{
    constexpr const char* operation = "SysEx2Device::SetMixerInputLevel";
    auto entry = levelEntry(level);
    if (!entry)
    {
        Audio::logRefusal(operation, "a level that is not a number");
        return makeReadyFuture<bool>(false);
    }
    auto arguments = mixerInputArguments(operation, mixerPortId(), mixerInput);
    return writeChannelSetting(std::move(arguments), inputSettingsParameter, std::move(entry), operation);
}

std::future<bool> SysEx2Device::SetMixerInputPan(int, int, int mixerInput, int pan)
{
    constexpr const char* operation = "SysEx2Device::SetMixerInputPan";
    auto arguments = mixerInputArguments(operation, mixerPortId(), mixerInput);
    return writeChannelSetting(std::move(arguments), inputSettingsParameter, panEntry(pan), operation);
}

std::future<double> SysEx2Device::MixerOutputLevel(int)
{
    auto arguments = mixerOutputArguments("SysEx2Device::MixerOutputLevel", mixerPortId(), levelOutput, true);
    return readChannelSetting<double>(std::move(arguments), outputSettingsParameter,
                                      [](const ChannelSettings& s) { return s.level; });
}

std::future<bool> SysEx2Device::SetMixerOutputLevel(int, double level)
{
    constexpr const char* operation = "SysEx2Device::SetMixerOutputLevel";
    auto entry = levelEntry(level);
    if (!entry)
    {
        Audio::logRefusal(operation, "a level that is not a number");
        return makeReadyFuture<bool>(false);
    }
    auto arguments = mixerOutputArguments(operation, mixerPortId(), levelOutput, true);
    return writeChannelSetting(std::move(arguments), outputSettingsParameter, std::move(entry), operation);
}

std::future<bool> SysEx2Device::MixerOutputMuteStatus(int output)
{
    auto arguments = mixerOutputArguments("SysEx2Device::MixerOutputMuteStatus", mixerPortId(), output);
    return readChannelSetting<bool>(std::move(arguments), outputSettingsParameter,
                                    [](const ChannelSettings& s) { return s.mute; });
}

std::future<bool> SysEx2Device::SetMixerOutputMuteStatus(int output, bool mute)
{
    constexpr const char* operation = "SysEx2Device::SetMixerOutputMuteStatus";
    auto arguments = mixerOutputArguments(operation, mixerPortId(), output);
    return writeChannelSetting(std::move(arguments), outputSettingsParameter, flagEntry(ChannelTag::mute, mute),
                               operation);
}

} // namespace Corvane
