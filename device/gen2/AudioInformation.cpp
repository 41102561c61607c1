// Sample rate, clock source and global mute: three one-byte parameters of
// the audio-information data type. Nothing is cached; every read asks. The
// program's sample-rate code is the device's value + 4. A changed rate or
// clock is followed by saving the global settings, whatever the answer was.
#include "device/gen2/AudioRequests.h"

namespace Corvane
{

namespace
{

constexpr uint8_t globalMuteParameter = 67;
constexpr int rateArgument = 19;
constexpr int noArgument = -1;
// Global mute: the interface did not state it.
constexpr int unknownMute = -1;

// A read of one parameter; argument 19 goes with it unless argument is
// negative, and the argument block is sent even when empty.
std::shared_ptr<SysEx2Message> makeAudioInfoRequest(uint8_t parameter, int argument)
{
    std::map<int, uint8_t> arguments;
    if (argument >= 0)
        arguments[rateArgument] = static_cast<uint8_t>(argument);
    return Audio::makeRead(Audio::infoType, std::move(arguments), {parameter});
}

} // namespace

std::future<bool> SysEx2Device::writeAudioInfo(uint8_t parameter, int argument, long long value, bool saveAfter,
                                               const char* operation)
{
    if (!Audio::fits(operation, "device value", value))
        return makeReadyFuture<bool>(false);
    auto request = makeAudioInfoRequest(parameter, argument);
    request->opcode = SXType::SetParmVal;
    auto values = std::make_shared<DataBlockParmVal>();
    values->setInt(parameter, static_cast<int>(value), 1);
    request->blocks[parameterBlockKey] = values;
    return write(request, operation, saveAfter);
}

#define SYSEX2_DEFINE_AUDIO_INFO(Getter, Setter, parameter, argument, offset, save)                                 \
    std::future<int> SysEx2Device::Getter()                                                                          \
    {                                                                                                                \
        return ask<int>(makeAudioInfoRequest(parameter, argument),                                                   \
                        [](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<int> {                     \
                            if (!isReturnedValues(*reply) || !Audio::hasValues(*reply))                              \
                                return std::nullopt;                                                                 \
                            return static_cast<int>(replyValues(*reply).getInt(parameter)) + (offset);               \
                        });                                                                                          \
    }                                                                                                                \
    std::future<bool> SysEx2Device::Setter(int value)                                                                \
    {                                                                                                                \
        return writeAudioInfo(parameter, argument, static_cast<long long>(value) - (offset), save, "SysEx2Device::" #Setter);                \
    }
SYSEX2_AUDIO_INFO(SYSEX2_DEFINE_AUDIO_INFO)
#undef SYSEX2_DEFINE_AUDIO_INFO

std::future<int> SysEx2Device::AudioGlobalMute()
{
    return ask<int>(makeAudioInfoRequest(globalMuteParameter, noArgument),
                    [](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<int> {
                        if (!isReturnedValues(*reply))
                            return unknownMute;
                        const auto* value = replyValue(*reply, globalMuteParameter);
                        if (value == nullptr)
                            return unknownMute;
                        return replyValues(*reply).getInt(globalMuteParameter) != 0 ? 1 : 0;
                    });
}

std::future<bool> SysEx2Device::SetAudioGlobalMute(int value)
{
    return writeAudioInfo(globalMuteParameter, noArgument, value, false, "SysEx2Device::SetAudioGlobalMute");
}

} // namespace Corvane
