// Port and mixer meters: read on request, or kept current by the
// interface's meter notifications while someone has switched them on. Levels
// reach the caller in dB, 8192 being 0 dB.
#include "device/gen2/AudioRequests.h"
#include "device/sysex/AnswerWithin.h"
#include "device/sysex/Logger.h"

#include <algorithm>
#include <cmath>

namespace Corvane
{

namespace
{

// Parameters of the meter data type: 1 goes with every query; 8 holds the
// destination meters, 9 the source meters of the addressed port (and output).
constexpr uint8_t companionParameter = 1;
// Parameters 8 and 9 are also the keys the notification cache stores under, next to the port and
// output.
constexpr uint8_t destinationParameter = 8;
constexpr uint8_t sourceParameter = 9;
// The mixer port carries two outputs, metered separately.
constexpr int firstMixerOutput = 1;
constexpr int secondMixerOutput = 2;
// Ports 3 and 4 of the model whose mixer is port 5 show their source meters.
constexpr int mixerPortWithSourcePorts = 5;
constexpr int firstSourcePort = 3;
constexpr int lastSourcePort = 4;
// Each of the two mixer-output reads gets this long.
constexpr auto mixerOutputWait = std::chrono::milliseconds(70);

// levelOf gives 20·log10(v / 8192) dB after raising v to at least 1. So 8192 gives 0 dB, 4096
// about −6.02 dB, and 0 or 1 about −78.3 dB. The largest query value, 16383, gives about +6.02 dB;
// the largest notified value, 65535, about +18.06 dB.
constexpr double unityValue = 8192.0;

double levelOf(unsigned value)
{
    return 20.0 * std::log10(std::max(value, 1u) / unityValue);
}

// Query replies carry each meter as a 14-bit value in two 7-bit bytes,
// notifications as a plain 16-bit big-endian pair. A trailing odd byte
// carries no meter.
std::vector<double> levelsOf(const std::vector<uint8_t>& bytes, bool notified)
{
    std::vector<double> levels;
    // i + 1 < size stops before a lone last byte. As query bytes, 0x40 0x00 give (0x40 << 7) =
    // 8192, which is 0 dB; as notification bytes, 0x20 0x00 give 8192.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        const unsigned value = notified ? (bytes[i] << 8u) | bytes[i + 1]
                                        : ((bytes[i] & 0x7Fu) << 7u) | (bytes[i + 1] & 0x7Fu);
        levels.push_back(levelOf(value));
    }
    return levels;
}

// Output 1 and output 2 meter by meter, as long as both have one.
std::vector<double> interleaved(const std::vector<double>& first, const std::vector<double>& second)
{
    std::vector<double> both;
    // Extra meters on the longer side are dropped, so {a, b, c} with {x, y} gives {a, x, b, y}.
    const size_t count = std::min(first.size(), second.size());
    for (size_t i = 0; i < count; ++i)
    {
        both.push_back(first[i]);
        both.push_back(second[i]);
    }
    return both;
}

} // namespace

std::future<std::vector<double>> SysEx2Device::DestinationMetersHelper(int port, int output)
{
    return meterQuery(port, output, destinationParameter, "SysEx2Device::DestinationMetersHelper");
}

std::future<std::vector<double>> SysEx2Device::SourceMetersHelper(int port, int output)
{
    return meterQuery(port, output, sourceParameter, "SysEx2Device::SourceMetersHelper");
}

// An output of 0 or less sends no output argument. Parameter 1 is always asked alongside, but only
// the requested parameter is decoded. A reply lacking that parameter resolves to an empty list; a
// reply of the wrong kind resolves nothing.
std::future<std::vector<double>> SysEx2Device::meterQuery(int port, int output, uint8_t parameter,
                                                          const char* operation)
{
    auto arguments = Audio::carried(operation, {{Audio::portArgument, port, "audio port"}});
    if (!arguments || (output > 0 && !Audio::fits(operation, "mixer output", output)))
        return makeAbandonedFuture<std::vector<double>>();
    if (output > 0)
        (*arguments)[Audio::outputArgument] = static_cast<uint8_t>(output);
    return ask<std::vector<double>>(
        Audio::makeRead(Audio::meterType, std::move(*arguments), {companionParameter, parameter}),
        [parameter](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<std::vector<double>> {
            if (!isReturnedValues(*reply) || !Audio::hasValues(*reply))
                return std::nullopt;
            const auto* value = replyValue(*reply, parameter);
            return value ? levelsOf(*value, false) : std::vector<double>{};
        });
}

// The argument is unused. This reads the mixer port's source meters every time, with no output
// argument, and never looks at the notification cache.
std::future<std::vector<double>> SysEx2Device::GetMixerMeters(int)
{
    return SourceMetersHelper(mixerPortId(), 0);
}

// Source meters apply only to ports 3 and 4, and only when the mixer is port 5; any other port
// gets destination meters even when source meters were asked for. While subscribed, the cache is
// tried first, and a query follows only when it has nothing.
std::future<std::vector<double>> SysEx2Device::portMeters(int port, bool sourceSide)
{
    const int mixerPort = mixerPortId();
    const bool sourcePort =
        sourceSide && mixerPort == mixerPortWithSourcePorts && port >= firstSourcePort && port <= lastSourcePort;

    if (meterSubscription.subscribed.load())
    {
        std::optional<std::vector<double>> cached;
        if (sourcePort)
            cached = cachedMeters(port, sourceParameter, 0);
        else if (port == mixerPort)
        {
            auto first = cachedMeters(port, destinationParameter, firstMixerOutput);
            auto second = cachedMeters(port, destinationParameter, secondMixerOutput);
            // Both mixer outputs must be cached; with only one, the code falls through to the
            // queries.
            if (first && second)
                cached = interleaved(*first, *second);
        }
        else
            cached = cachedMeters(port, destinationParameter, 0);
        if (cached)
            return makeReadyFuture(std::move(*cached));
    }

    if (sourcePort)
        return SourceMetersHelper(port, 0);
    if (port != mixerPort)
        return DestinationMetersHelper(port, 0);

    // Both queries go out before either wait, and each wait lasts up to 70 ms, so the call can
    // block about 140 ms. When either output gives nothing, the answer is an empty list, not an
    // abandoned future.
    auto first = DestinationMetersHelper(port, firstMixerOutput);
    auto second = DestinationMetersHelper(port, secondMixerOutput);
    auto firstLevels = answerWithin(first, mixerOutputWait);
    if (!firstLevels)
        return makeReadyFuture(std::vector<double>{});
    auto secondLevels = answerWithin(second, mixerOutputWait);
    if (!secondLevels)
        return makeReadyFuture(std::vector<double>{});
    return makeReadyFuture(interleaved(*firstLevels, *secondLevels));
}

std::future<std::vector<double>> SysEx2Device::AudioPortSourceMeters(int port)
{
    return portMeters(port, true);
}

std::future<std::vector<double>> SysEx2Device::AudioPortDestinationMeters(int port)
{
    return portMeters(port, false);
}

// Levels are stored under (port, parameter, output), with output 0 when the message has no output
// argument; that is the key portMeters looks up for ports other than the mixer. A message without
// a port or values is dropped. Each of parameters 8 and 9 that is present replaces its earlier
// entry.
void SysEx2Device::handleMeterNotification(const std::shared_ptr<SysEx2Message>& message)
{
    const auto arguments = Audio::argumentsOf(*message);
    if (!arguments)
        return;
    const auto port = arguments->args.find(Audio::portArgument);
    if (port == arguments->args.end())
        return;
    const auto output = arguments->args.find(Audio::outputArgument);
    const int outputNumber = output == arguments->args.end() ? 0 : output->second;
    if (!Audio::hasValues(*message))
        return;
    for (uint8_t parameter : {destinationParameter, sourceParameter})
    {
        const auto* value = replyValue(*message, parameter);
        if (value == nullptr)
            continue;
        auto levels = levelsOf(*value, true);
        std::lock_guard<std::mutex> guard(meterMutex);
        meterValues[{port->second, parameter, outputNumber}] = std::move(levels);
    }
}

// An empty stored list counts as absent, so the caller queries instead. The list is copied out
// while meterMutex is held.
std::optional<std::vector<double>> SysEx2Device::cachedMeters(int port, int parameter, int output)
{
    std::lock_guard<std::mutex> guard(meterMutex);
    auto found = meterValues.find({port, parameter, output});
    if (found == meterValues.end() || found->second.empty())
        return std::nullopt;
    return found->second;
}

// Besides the handler, switchNotifications receives a lambda that empties meterValues under
// meterMutex.
void SysEx2Device::SetMeterNotifications(bool on)
{
    switchNotifications(on, meterSubscription, meterTopic, &SysEx2Device::handleMeterNotification,
                        "[METERNOTIF] subscribed (NotifyAudioMeter)", "[METERNOTIF] unsubscribed", [this] {
                            std::lock_guard<std::mutex> guard(meterMutex);
                            meterValues.clear();
                        });
}

} // namespace Corvane
