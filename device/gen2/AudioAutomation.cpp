// The interface's table of audio automation controls: each entry ties an
// audio control (port, destination, channel, control id and range) to a MIDI
// controller on a set of MIDI channels. Entries are read, written and
// assigned by index.
#include "device/gen2/AudioRequests.h"

#include <iostream>

namespace Corvane
{

namespace
{

// The entry index travels as argument 21 of the argument block, in both the read and the write of
// an entry.
constexpr int indexArgument = 21;
// AudioAutomationControlAssignCommand sends this command with two bytes: the entry index, then
// this mode.
constexpr uint16_t assignCommand = 518;
constexpr uint8_t assignMode = 3;

// Parameters of an entry.
constexpr uint8_t addressParameter = 1;     // audio port << 7 | destination
constexpr uint8_t channelMapParameter = 2;  // one bit per audio channel
constexpr uint8_t sourceChannelParameter = 3;
constexpr uint8_t controlIdParameter = 4;
constexpr uint8_t controlMinParameter = 5;
constexpr uint8_t controlMaxParameter = 6;
constexpr uint8_t enableParameter = 7;
constexpr uint8_t midiChannelsParameter = 8;
constexpr uint8_t controllerParameter = 9;
constexpr uint8_t fixedParameterA = 10;
constexpr uint8_t fixedParameterB = 11;
constexpr uint8_t fixedParameterC = 12;
// GetAudioAutomationControlEntry asks for every id from addressParameter up to this one, so a
// parameter above 12 is not read unless this rises with it.
constexpr uint8_t lastParameter = 12;

// The channel map: twelve bytes of four channels each (bits 0 to 3).
constexpr int channelMapBytes = 12;
constexpr int channelsPerByte = 4;
// entryFits caps the audio channel at 48, so channelMap stays inside its twelve bytes: channel 48
// is bit 47, which is byte 11, bit 3.
constexpr int highestAudioChannel = channelMapBytes * channelsPerByte;
// MIDI channels 1 to 16 become bits 0 to 15 of the channel mask.
constexpr int midiChannelCount = 16;
// Three 7-bit digits.
constexpr long long rangeLimit = (1 << 21) - 1;

// Only one bit is set, for the single channel of the entry. A channel of 0 or less gives an
// all-zero map. Example: channel 6 is bit 5, so byte 1 holds 1 << 1 = 2.
std::vector<uint8_t> channelMap(int audioChannel)
{
    std::vector<uint8_t> map(channelMapBytes, 0);
    if (audioChannel > 0)
    {
        const int bit = audioChannel - 1;
        map[static_cast<size_t>(bit / channelsPerByte)] = static_cast<uint8_t>(1u << (bit % channelsPerByte));
    }
    return map;
}

// This is the inverse of channelMap. It returns the lowest channel whose bit is set and ignores
// bits 4 to 7 of each byte. An empty or all-zero map gives 0. Example: byte 1 holding 2 gives 1 *
// 4 + 1 + 1 = 6.
int firstChannelOf(const std::vector<uint8_t>& map)
{
    for (size_t k = 0; k < map.size(); ++k)
        for (int bit = 0; bit < channelsPerByte; ++bit)
            if ((map[k] & (1u << bit)) != 0)
                return static_cast<int>(k) * channelsPerByte + bit + 1;
    return 0;
}

// Every number of the entry fits its field, else the refusal is logged.
bool entryFits(const char* operation, int index, const CorvaneDevice::AudioAutomationControlEntry& entry)
{
    // The checks stop at the first number out of range, so only that one is logged. Fields given
    // without a limit use the default limit of Audio::fits.
    if (!Audio::fits(operation, "entry index", index) || !Audio::fits(operation, "audio port", entry.audioPortId)
        || !Audio::fits(operation, "destination", entry.destination)
        || !Audio::fits(operation, "audio channel", entry.audioChannel, highestAudioChannel)
        || !Audio::fits(operation, "source channel", entry.audioSrcChannel)
        || !Audio::fits(operation, "control id", entry.audioControlId)
        || !Audio::fits(operation, "control minimum", entry.audioControlMin, rangeLimit)
        || !Audio::fits(operation, "control maximum", entry.audioControlMax, rangeLimit)
        || !Audio::fits(operation, "MIDI controller", entry.midiCCID))
        return false;
    // Each MIDI channel is checked because it becomes a mask bit, and channel 17 would set bit 16.
    // A repeated channel just sets the same bit again. An empty list passes and gives mask 0.
    for (int channel : entry.midiChannels)
    {
        if (channel < 1 || channel > midiChannelCount)
        {
            Audio::logRefusal(operation, "MIDI channel " + std::to_string(channel) + " is not one of 1 to 16");
            return false;
        }
    }
    return true;
}

} // namespace

// Nothing is sent when a check fails. All twelve parameters go in one value block.
std::future<bool> SysEx2Device::SetAudioAutomationControlEntry(int index, AudioAutomationControlEntry entry)
{
    constexpr const char* operation = "SysEx2Device::SetAudioAutomationControlEntry";
    if (!entryFits(operation, index, entry))
        return makeReadyFuture<bool>(false);

    // Example: channels 1 and 10 set bits 0 and 9, giving mask 513.
    uint32_t mask = 0;
    for (int channel : entry.midiChannels)
        mask |= 1u << static_cast<unsigned>(channel - 1);
    std::cout << "Trying to set midiChannelValue to " << mask << std::endl;

    // The one-parameter value block that makeWrite builds here is replaced at parameterBlockKey by
    // the full block below.
    auto request = Audio::makeWrite(Audio::automationType, {{indexArgument, static_cast<uint8_t>(index)}},
                                    addressParameter, {});
    auto values = std::make_shared<DataBlockParmVal>();
    // The port goes in the upper 7 bits and the destination in the lower 7, written as 2 bytes.
    // Example: port 2 and destination 5 give 2 * 128 + 5 = 261.
    values->setInt(addressParameter, (entry.audioPortId << 7) | entry.destination, 2);
    values->values[channelMapParameter] = channelMap(entry.audioChannel);
    values->setInt(sourceChannelParameter, entry.audioSrcChannel, 1);
    values->setInt(controlIdParameter, entry.audioControlId, 1);
    values->setInt(controlMinParameter, entry.audioControlMin, 3);
    values->setInt(controlMaxParameter, entry.audioControlMax, 3);
    // The enable flag and parameters 10 to 12 are always written with these fixed values, and the
    // read does not return them.
    values->setInt(enableParameter, 1, 1);
    values->setInt(midiChannelsParameter, static_cast<int>(mask), 3);
    values->setInt(controllerParameter, entry.midiCCID, 1);
    values->setInt(fixedParameterA, 0, 1);
    values->setInt(fixedParameterB, 127, 1);
    values->setInt(fixedParameterC, 63, 1);
    request->blocks[parameterBlockKey] = values;
    // The false argument is the save-after flag, the same one writeAudioInfo passes through, so no
    // save follows this write.
    return write(request, operation, false);
}

// An index that does not fit gives an abandoned future, not a default entry.
std::future<CorvaneDevice::AudioAutomationControlEntry> SysEx2Device::GetAudioAutomationControlEntry(int index)
{
    if (!Audio::fits("SysEx2Device::GetAudioAutomationControlEntry", "entry index", index))
        return makeAbandonedFuture<AudioAutomationControlEntry>();
    std::vector<uint8_t> parameters;
    for (uint8_t id = addressParameter; id <= lastParameter; ++id)
        parameters.push_back(id);
    return ask<AudioAutomationControlEntry>(
        Audio::makeRead(Audio::automationType, {{indexArgument, static_cast<uint8_t>(index)}}, std::move(parameters)),
        [index](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<AudioAutomationControlEntry> {
            // A reply that is not returned values, or that has no value block, gives no entry.
            if (!isReturnedValues(*reply) || !Audio::hasValues(*reply))
                return std::nullopt;
            const auto& values = replyValues(*reply);
            auto number = [&](uint8_t id) { return static_cast<int>(values.getInt(id)); };
            AudioAutomationControlEntry entry;
            // The entry number comes from the asked index, not from the reply.
            entry.acaid = index;
            const auto address = static_cast<int>(values.getInt(addressParameter, 2));
            // This unpacks the address as the write packed it: 261 gives port 2 and destination 5.
            entry.audioPortId = (address >> 7) & 0x7F;
            entry.destination = address & 0x7F;
            const auto* map = replyValue(*reply, channelMapParameter);
            // Only the first channel set in the map is kept. A reply without a map gives channel
            // 0.
            entry.audioChannel = map ? firstChannelOf(*map) : 0;
            entry.audioSrcChannel = number(sourceChannelParameter);
            entry.audioControlId = number(controlIdParameter);
            entry.audioControlMin = number(controlMinParameter);
            entry.audioControlMax = number(controlMaxParameter);
            // Only bits 0 to 15 are read. Example: mask 513 gives channels 1 and 10.
            const auto mask = values.getInt(midiChannelsParameter);
            for (int bit = 0; bit < midiChannelCount; ++bit)
                if ((mask & (uint64_t{1} << bit)) != 0)
                    entry.midiChannels.push_back(bit + 1);
            entry.midiCCID = number(controllerParameter);
            return entry;
        });
}

std::future<bool> SysEx2Device::AudioAutomationControlAssignCommand(int index)
{
    constexpr const char* operation = "SysEx2Device::AudioAutomationControlAssignCommand";
    if (!Audio::fits(operation, "entry index", index))
        return makeReadyFuture<bool>(false);
    return write(makeCommand(assignCommand, {static_cast<uint8_t>(index), assignMode}), operation, false);
}

} // namespace Corvane
