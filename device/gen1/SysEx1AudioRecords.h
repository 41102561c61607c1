#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Corvane
{

// The audio, mixer and scene records that first-generation replies carry and
// set requests send back. SysEx1Device inherits this holder, so callers name
// them SysEx1Device::AudioGlobalParm and so on. Every field starts at 0,
// false or empty; a decoder fills only what its reply carries, and fields the
// program does not interpret travel from a read to the following write as
// they were read.
struct SysEx1AudioRecords
{
    // The lists that replies fill have a fixed size: the entries the reply
    // carried first, then all-zero places.
    static constexpr std::size_t configBlockCount = 10;
    static constexpr std::size_t clockEntryCount = 5;
    static constexpr std::size_t patchBlockCapacity = 16;

    // One (bit depth, sample rate) pair the interface offers. number 0 never
    // names a block: an all-zero entry is an empty place of the list.
    struct AudioConfigBlock
    {
        uint8_t number = 0;
        uint8_t bitDepth = 0;
        uint8_t sampleRate = 0;
        friend bool operator==(const AudioConfigBlock&, const AudioConfigBlock&) = default;
    };

    // The audio format: which configuration block is in force (1-based
    // position in blocks) and the list of blocks. Filled by both the
    // configuration-info reply (0x33) and the global-parameter reply (0x41);
    // only the latter carries globalWord, which is never sent.
    struct AudioGlobalParm
    {
        uint16_t globalWord = 0;
        uint8_t settingA = 0;
        uint8_t settingB = 0;
        uint8_t activeBlock = 0;
        std::vector<AudioConfigBlock> blocks = std::vector<AudioConfigBlock>(configBlockCount);
        friend bool operator==(const AudioGlobalParm&, const AudioGlobalParm&) = default;
    };

    struct AudioClockEntry
    {
        uint8_t valueA = 0;
        uint8_t valueB = 0;
        uint8_t valueC = 0;
        friend bool operator==(const AudioClockEntry&, const AudioClockEntry&) = default;
    };

    // The clock of the global-parameter models: the source in force and the
    // entries the interface lists (kept, never sent).
    struct AudioClockParm
    {
        uint8_t source = 0;
        std::vector<AudioClockEntry> clocks = std::vector<AudioClockEntry>(clockEntryCount);
        friend bool operator==(const AudioClockParm&, const AudioClockParm&) = default;
    };

    // Flag bits of AudioControlDetailValue::detailFlags.
    static constexpr uint8_t detailLevel = 0x01; // level and secondValue
    static constexpr uint8_t detailMute = 0x02;
    static constexpr uint8_t detailPhantomPower = 0x04;
    static constexpr uint8_t detailHighImpedance = 0x08;
    static constexpr uint8_t detailStereo = 0x10;

    // The controls of one audio channel (port, side, channel). detailFlags
    // says which of the values the interface reports; a set sends exactly
    // those. Levels are in 1/256 dB.
    struct AudioControlDetailValue
    {
        uint16_t portId = 0;
        uint8_t isOutput = 0;
        uint8_t channel = 0;
        uint8_t detailFlags = 0;
        int16_t level = 0;
        int16_t secondValue = 0;
        bool mute = false;
        bool phantomPower = false;
        bool highImpedance = false;
        bool stereo = false;
        friend bool operator==(const AudioControlDetailValue&, const AudioControlDetailValue&) = default;
    };

    // The channel counts of one audio port. Its name is not part of the
    // record: a write always names the port "USB" and its digit.
    struct AudioPortParm
    {
        uint16_t portId = 0;
        uint8_t portByte = 0;
        uint8_t outputChannelCount = 0;
        uint8_t inputChannelCount = 0;
        friend bool operator==(const AudioPortParm&, const AudioPortParm&) = default;
    };

    // One patch position: the input channel (and its audio port) that feeds
    // it; 0 and 0 when nothing does.
    struct PatchBlock
    {
        uint8_t blockByte = 0;
        uint8_t inputChannel = 0;
        uint16_t inputAudioPort = 0;
        friend bool operator==(const PatchBlock&, const PatchBlock&) = default;
    };

    // The patchbay of one port: patchBlockCount valid entries at the front of
    // patchBlocks (16 places); a write sends exactly those.
    struct AudioPatchbayParm
    {
        uint16_t portId = 0;
        uint8_t patchBlockCount = 0;
        std::vector<PatchBlock> patchBlocks = std::vector<PatchBlock>(patchBlockCapacity);
        friend bool operator==(const AudioPatchbayParm&, const AudioPatchbayParm&) = default;
    };

    // The mixer size of one port; the interface answers a list, one per port.
    struct MixerPortParm
    {
        uint16_t portId = 0;
        uint8_t mixerInputCount = 0;
        uint8_t mixerOutputCount = 0;
        friend bool operator==(const MixerPortParm&, const MixerPortParm&) = default;
    };

    // The source of one mixer input (counted from 1) of a port's mixer.
    struct MixerInputParm
    {
        uint16_t portId = 0;
        uint8_t mixerInputNumber = 0;
        uint16_t inputAudioPort = 0;
        uint8_t inputChannel = 0;
        friend bool operator==(const MixerInputParm&, const MixerInputParm&) = default;
    };

    // The output channels one mixer output (counted from 1) drives, and its
    // name as reported. A write names every mixer output "Mix".
    struct MixerOutputParm
    {
        uint16_t portId = 0;
        uint8_t mixerOutputNumber = 0;
        std::vector<uint8_t> mixerOutputs;
        std::vector<uint8_t> name;
        friend bool operator==(const MixerOutputParm&, const MixerOutputParm&) = default;
    };

    // Flag bits of MixerControlValue::controlFlags.
    static constexpr uint8_t controlLevel = 0x01;
    static constexpr uint8_t controlMute = 0x02;
    static constexpr uint8_t controlSolo = 0x04;
    static constexpr uint8_t controlSwitchBit3 = 0x08;
    static constexpr uint8_t controlStereo = 0x10;
    static constexpr uint8_t controlSwitchBit5 = 0x20;
    static constexpr uint8_t controlPan = 0x40; // pan and panExtra

    // The controls of one mixer input within one mix, or of one mixer output
    // (mixerInputNumber 0). controlFlags says which fields the interface
    // reports; a set sends exactly those. Levels are in 1/256 dB.
    struct MixerControlValue
    {
        uint16_t portId = 0;
        uint8_t mixerOutputNumber = 0;
        uint8_t mixerInputNumber = 0;
        uint8_t controlFlags = 0;
        int16_t level = 0;
        bool mute = false;
        bool solo = false;
        bool switchBit3 = false;
        bool stereo = false;
        bool switchBit5 = false;
        int16_t pan = 0;
        uint8_t panExtra = 0;
        friend bool operator==(const MixerControlValue&, const MixerControlValue&) = default;
    };
};

} // namespace Corvane
