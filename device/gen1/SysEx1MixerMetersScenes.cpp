// Mixer meters and scenes of a first-generation interface. A port's mixer
// meters are four reads combined into one list; a scene switch first saves
// the scene in force, so that leaving it loses nothing.

#include "device/gen1/AudioAwait.h"
#include "device/gen1/AudioWire.h"
#include "device/gen1/SysEx1AudioCommands.h"

#include <algorithm>
#include <array>

namespace Corvane
{

namespace Cmd = SysEx1AudioCommands;

namespace
{
constexpr uint8_t sceneInForce = 0x7F; // the whole payload of the scene read
constexpr int firstScene = 1;
constexpr int lastScene = 2;

// The four reads of a port's mixer meters: (mixer output, meter group).
constexpr std::array<std::pair<int, int>, 4> meterReads{{{1, 1}, {2, 1}, {1, 2}, {2, 2}}};
} // namespace

std::future<std::vector<double>> SysEx1Device::GetMixerMeterValue(int portId, int mixerOutputNumber, int meterGroup)
{
    std::vector<uint8_t> payload;
    AudioWire::putFourteen(payload, portId);
    write7BitValue(payload, static_cast<uint64_t>(mixerOutputNumber), 1);
    write7BitValue(payload, static_cast<uint64_t>(meterGroup), 1);
    return sendGet<std::vector<double>>(Cmd::GetMixerMeterValue, std::move(payload), AudioWire::decodeMixerMeters);
}

std::future<std::vector<double>> SysEx1Device::GetMixerMeters(int portId)
{
    return answerNow<std::vector<double>>(
        [&]() -> std::vector<double>
        {
            // All four leave before the first wait, so the reads overlap.
            std::array<std::future<std::vector<double>>, 4> pending;
            for (std::size_t i = 0; i < meterReads.size(); ++i)
                pending[i] = GetMixerMeterValue(portId, meterReads[i].first, meterReads[i].second);

            std::array<std::vector<double>, 4> reads;
            for (std::size_t i = 0; i < pending.size(); ++i)
            {
                if (pending[i].wait_until(std::chrono::steady_clock::now() + mixerMeterDeadline)
                    != std::future_status::ready)
                {
                    LogStream::create(LogLevel::ERROR) << "Timeout while waiting for GetMixerMeterValue (4x)";
                    return {};
                }
                try
                {
                    reads[i] = pending[i].get();
                }
                catch (const std::exception&)
                {
                    return {}; // a reply that failed to decode, logged there
                }
            }

            // The first two reads pair up value by value; the other two
            // add their last value each.
            std::vector<double> levels;
            const std::size_t pairs = std::min(reads[0].size(), reads[1].size());
            for (std::size_t i = 0; i < pairs; ++i)
            {
                levels.push_back(reads[0][i]);
                levels.push_back(reads[1][i]);
            }
            for (std::size_t i = 2; i < reads.size(); ++i)
                if (!reads[i].empty())
                    levels.push_back(reads[i].back());
            return levels;
        });
}

std::future<int> SysEx1Device::GetScene()
{
    traceLine("Entering");
    auto future = sendGet<int>(Cmd::GetScene, {sceneInForce}, AudioWire::decodeScene);
    traceLine("Returning");
    return future;
}

std::optional<std::future<bool>> SysEx1Device::saveSceneInForce()
{
    const auto scene = awaitRead(GetScene(), "Timeout while waiting for GetScene");
    if (!scene)
        return std::nullopt;
    LogStream::create(LogLevel::INFO) << "Scene is " << *scene;
    return sendSet(Cmd::SaveCurrentScene, AudioWire::scenePayload(*scene));
}

std::future<bool> SysEx1Device::SaveCurrentScene()
{
    traceLine("Entering");
    auto save = saveSceneInForce();
    traceLine("Returning");
    return save ? std::move(*save) : makeReadyFuture(false);
}

std::future<bool> SysEx1Device::SetScene(int scene)
{
    traceLine("Entering");
    if (scene < firstScene || scene > lastScene)
    {
        LogStream::create(LogLevel::ERROR) << "Input not within range.";
        traceLine("Returning");
        return makeReadyFuture(false);
    }
    // The save is queued before the switch, so the interface stores the
    // scene in force before it leaves it; without it the switch would lose
    // the user's unsaved changes.
    if (!saveSceneInForce())
    {
        LogStream::create(LogLevel::ERROR) << "Scene " << scene
                                           << " not selected: the scene in force could not be read to save it first";
        traceLine("Returning");
        return makeReadyFuture(false);
    }
    auto future = sendSet(Cmd::SetScene, AudioWire::scenePayload(scene));
    traceLine("Returning");
    return future;
}

} // namespace Corvane
