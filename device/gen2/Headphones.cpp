// The routing of the two headphone channels (input channels 1 and 2 of audio
// port 3, parameter 7: a source and a channel within it). Two routings are
// known: "headphones" (source 4, channels 1 and 2) and "outputs" (the current
// scene's source, channels 13 and 14). The composites send all their
// requests before waiting, so the interface gets them back to back.
#include "device/gen2/AudioRequests.h"

namespace Corvane
{

namespace
{

// The three values HeadphoneSetupStatus answers: 3 when both channels carry the headphone routing,
// 2 when both carry the current scene's channels 13 and 14, and 0 for anything else, a mix of the
// two included.
constexpr int headphonePort = 3;
constexpr uint8_t routingParameter = 7;

constexpr int headphonesStatus = 3;
constexpr int outputsStatus = 2;
constexpr int otherStatus = 0;

constexpr int headphoneSource = 4;
constexpr int firstOutputChannel = 13;
constexpr int secondOutputChannel = 14;

// Port 3 and the given channel go through Audio::carried, with operation naming the caller; when
// it gives an empty result, every helper below stops before sending anything.
std::optional<std::map<int, uint8_t>> headphoneArguments(const char* operation, int channel)
{
    return Audio::carried(operation,
                          {{Audio::portArgument, headphonePort, "audio port"}, {Audio::inputArgument, channel, "channel"}});
}

// Waits at most Audio::innerWait and leaves the value in place, so get() can follow; a composite
// that checks several futures in turn can wait that long for each.
template <typename T>
bool readyWithin(const std::future<T>& answer)
{
    return answer.wait_for(Audio::innerWait) == std::future_status::ready;
}

// A routing value is a source byte followed by a channel byte, so {4, 1} routes source 4, channel
// 1. A value shorter than two bytes never matches, including the empty vector HeadphoneGetHelper
// gives when parameter 7 is missing.
bool routes(const std::vector<uint8_t>& value, int source, int channel)
{
    return value.size() >= 2 && value[0] == source && value[1] == channel;
}

} // namespace

// A reply that is not returned values, or that fails Audio::hasValues, leaves the future without a
// value. A reply that lacks parameter 7 resolves to an empty vector.
std::future<std::vector<uint8_t>> SysEx2Device::HeadphoneGetHelper(int channel)
{
    auto arguments = headphoneArguments("SysEx2Device::HeadphoneGetHelper", channel);
    if (!arguments)
        return makeAbandonedFuture<std::vector<uint8_t>>();
    return ask<std::vector<uint8_t>>(
        Audio::makeRead(Audio::channelType, std::move(*arguments), {routingParameter}),
        [](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<std::vector<uint8_t>> {
            if (!isReturnedValues(*reply) || !Audio::hasValues(*reply))
                return std::nullopt;
            const auto* value = replyValue(*reply, routingParameter);
            return value ? *value : std::vector<uint8_t>{};
        });
}

// Sends nothing and answers false at once when the channel, the source or the source channel fails
// its check.
std::future<bool> SysEx2Device::HeadphoneSetHelper(int channel, int source, int sourceChannel)
{
    constexpr const char* operation = "SysEx2Device::HeadphoneSetHelper";
    auto arguments = headphoneArguments(operation, channel);
    if (!arguments || !Audio::fits(operation, "source", source)
        || !Audio::fits(operation, "source channel", sourceChannel))
        return makeReadyFuture<bool>(false);
    return write(Audio::makeWrite(Audio::channelType, std::move(*arguments), routingParameter,
                                  {static_cast<uint8_t>(source), static_cast<uint8_t>(sourceChannel)}),
                 operation, false);
}

// Clears the stereo flag in channel 1's input settings; SetupOutputs sends this after its two
// routings.
std::future<bool> SysEx2Device::HeadphoneUnlinkHelper()
{
    constexpr const char* operation = "SysEx2Device::HeadphoneUnlinkHelper";
    return writeChannelSetting(headphoneArguments(operation, 1), inputSettingsParameter,
                               flagEntry(ChannelTag::stereo, false), operation);
}

// All three requests go out before any wait. The headphone routing is tested first, so {4, 1} and
// {4, 2} give 3 whatever the scene. With scene 5, {5, 13} and {5, 14} give 2.
std::future<int> SysEx2Device::HeadphoneSetupStatus()
{
    auto scene = GetScene();
    auto first = HeadphoneGetHelper(1);
    auto second = HeadphoneGetHelper(2);
    // An answer that does not come leaves the caller's future without one.
    if (!readyWithin(first) || !readyWithin(second) || !readyWithin(scene))
        return makeAbandonedFuture<int>();
    const int sceneNumber = scene.get();
    const auto one = first.get();
    const auto two = second.get();
    int status = otherStatus;
    if (routes(one, headphoneSource, 1) && routes(two, headphoneSource, 2))
        status = headphonesStatus;
    else if (routes(one, sceneNumber, firstOutputChannel) && routes(two, sceneNumber, secondOutputChannel))
        status = outputsStatus;
    return makeReadyFuture<int>(status);
}

// Both writes are queued before either wait. The answer is true only when both succeed; a write
// that does not answer in time abandons the caller's future instead of answering false.
std::future<bool> SysEx2Device::SetupHeadphones()
{
    auto first = HeadphoneSetHelper(1, headphoneSource, 1);
    auto second = HeadphoneSetHelper(2, headphoneSource, 2);
    if (!readyWithin(first) || !readyWithin(second))
        return makeAbandonedFuture<bool>();
    return makeReadyFuture<bool>(first.get() && second.get());
}

// A scene that does not arrive in time answers false here, where the other composites abandon the
// future. After that, the three writes go out back to back.
std::future<bool> SysEx2Device::SetupOutputs()
{
    constexpr const char* operation = "SysEx2Device::SetupOutputs";
    auto scene = GetScene();
    if (!readyWithin(scene))
        return makeReadyFuture<bool>(false);
    const int source = scene.get();
    // The scene number is the source byte; one it cannot carry writes nothing.
    if (!Audio::fits(operation, "scene number", source))
        return makeReadyFuture<bool>(false);
    auto first = HeadphoneSetHelper(1, source, firstOutputChannel);
    auto second = HeadphoneSetHelper(2, source, secondOutputChannel);
    auto unlink = HeadphoneUnlinkHelper();
    if (!readyWithin(first) || !readyWithin(second) || !readyWithin(unlink))
        return makeAbandonedFuture<bool>();
    return makeReadyFuture<bool>(first.get() && second.get() && unlink.get());
}

} // namespace Corvane
