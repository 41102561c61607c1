// Level, mute, pan, solo and stereo link of input channels of an audio port,
// read at once: one channel, a list of channels in one request, or channels
// 1 to count in requests of seven channels each.
#include "device/gen2/AudioRequests.h"

#include <algorithm>

namespace Corvane
{

namespace
{

// One request asks for this many channels, so a port costs ceil(n / 7).
constexpr size_t channelsPerRequest = 7;
// Two blocks per channel, and the block count is one 7-bit byte.
constexpr size_t channelsPerMessage = 63;
// The entry of a value block that came before any argument block.
constexpr int noChannelYet = -1;

CorvaneDevice::AudioChannelDataEntry entryOf(const ChannelSettings& settings)
{
    return {settings.level, settings.mute, settings.pan, settings.solo, settings.stereo};
}

// The reply's blocks in wire order: each argument block names the channel
// whose values follow it.
CorvaneDevice::AudioChannelDataMap entriesInWireOrder(const SysEx2Message& reply)
{
    CorvaneDevice::AudioChannelDataMap entries;
    int channel = noChannelYet;
    for (const auto& block : reply.blockList)
    {
        if (auto arguments = std::dynamic_pointer_cast<DataBlockArgVal>(block))
        {
            auto found = arguments->args.find(Audio::inputArgument);
            channel = found == arguments->args.end() ? 0 : found->second;
        }
        else if (auto values = std::dynamic_pointer_cast<DataBlockParmVal>(block))
        {
            entries[channel] = entryOf(Audio::settingsFrom(*values, inputSettingsParameter));
        }
    }
    return entries;
}

} // namespace

std::future<CorvaneDevice::AudioChannelDataEntry> SysEx2Device::AudioChannelData(int portId, int channel)
{
    auto arguments = Audio::carried("SysEx2Device::AudioChannelData", {{Audio::portArgument, portId, "audio port"},
                                                                       {Audio::inputArgument, channel, "channel"}});
    return readChannelSetting<AudioChannelDataEntry>(std::move(arguments), inputSettingsParameter, entryOf);
}

std::future<CorvaneDevice::AudioChannelDataMap> SysEx2Device::AudioMultiChannelData(int portId,
                                                                                   std::vector<int> channels)
{
    constexpr const char* operation = "SysEx2Device::AudioMultiChannelData";
    if (channels.empty())
        return makeReadyFuture(AudioChannelDataMap{});
    if (channels.size() > channelsPerMessage)
    {
        Audio::logRefusal(operation, std::to_string(channels.size()) + " channels do not fit one request (at most "
                                         + std::to_string(channelsPerMessage) + ")");
        return makeAbandonedFuture<AudioChannelDataMap>();
    }
    if (!Audio::fits(operation, "audio port", portId))
        return makeAbandonedFuture<AudioChannelDataMap>();

    // The port is named once, in the first argument block; each later
    // argument block names only its channel.
    auto request = std::make_shared<SysEx2Message>();
    request->opcode = SXType::GetParmVal;
    request->dataType = Audio::channelType;
    bool first = true;
    for (int channel : channels)
    {
        if (!Audio::fits(operation, "channel", channel))
            return makeAbandonedFuture<AudioChannelDataMap>();
        auto arguments = std::make_shared<DataBlockArgVal>();
        if (first)
            arguments->args[Audio::portArgument] = static_cast<uint8_t>(portId);
        arguments->args[Audio::inputArgument] = static_cast<uint8_t>(channel);
        auto list = std::make_shared<DataBlockParmList>();
        list->parmIds = {inputSettingsParameter};
        request->blockList.push_back(arguments);
        request->blockList.push_back(list);
        first = false;
    }
    return ask<AudioChannelDataMap>(request,
                                    [](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<AudioChannelDataMap> {
                                        if (!isReturnedValues(*reply))
                                            return std::nullopt;
                                        return entriesInWireOrder(*reply);
                                    });
}

std::future<CorvaneDevice::AudioChannelsDataEntry> SysEx2Device::AudioChannelsData(int portId, int count)
{
    // Checked once, before any group: every group would be refused for the
    // same number, one log line each, while the caller's thread (and every
    // call queued behind it) waits. Channels past the highest one a byte can
    // name are no channels of any port.
    constexpr const char* operation = "SysEx2Device::AudioChannelsData";
    if (count > Audio::byteLimit)
    {
        Audio::logRefusal(operation, "channel count " + std::to_string(count) + " is past channel "
                                         + std::to_string(Audio::byteLimit) + ", the highest one a request can name");
        return makeReadyFuture(AudioChannelsDataEntry{});
    }
    if (count > 0 && !Audio::fits(operation, "audio port", portId))
        return makeReadyFuture(AudioChannelsDataEntry{});

    std::vector<std::future<AudioChannelDataMap>> groups;
    std::vector<int> group;
    for (int channel = 1; channel <= count; ++channel)
    {
        group.push_back(channel);
        if (group.size() == channelsPerRequest || channel == count)
        {
            groups.push_back(AudioMultiChannelData(portId, group));
            group.clear();
        }
    }

    AudioChannelDataMap merged;
    for (auto& answer : groups)
    {
        if (answer.wait_for(Audio::innerWait) != std::future_status::ready)
            continue;
        try
        {
            for (auto& [channel, entry] : answer.get())
                merged.emplace(channel, entry); // an earlier group's entry stays
        }
        catch (const std::exception&)
        {
            // A group the interface did not answer with values: its channels are missing.
        }
    }

    // Lists only when every channel the caller asked for is known; a list
    // with a made-up entry would show a channel at unity gain.
    AudioChannelsDataEntry lists;
    for (int channel = 1; channel <= count; ++channel)
    {
        auto found = merged.find(channel);
        if (found == merged.end())
            return makeReadyFuture(AudioChannelsDataEntry{});
        lists.levels.push_back(found->second.level);
        lists.mutes.push_back(found->second.mute);
        lists.pans.push_back(found->second.pan);
        lists.solos.push_back(found->second.solo);
        lists.stereos.push_back(found->second.stereo);
    }
    return makeReadyFuture(std::move(lists));
}

} // namespace Corvane
