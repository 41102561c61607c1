#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace Corvane
{

// The settings of one audio channel as the channel-settings stream carries
// them (parameter 5 for an input channel, 6 for an output channel, of the
// audio channel data type). The stream is a run of entries, each a tag byte
// and the tag's value bytes.
struct ChannelSettings
{
    bool mute = false;          // tag 1
    bool highImpedance = false; // tag 2
    bool phantomPower = false;  // tag 3
    bool tag4Flag = false;      // tag 4
    bool stereo = false;        // tag 5: stereo link
    bool solo = false;          // tag 6
    bool tag7Flag = false;      // tag 7
    bool tag8Flag = false;      // tag 8
    bool tag15Flag = false;     // tag 15
    double level = 0.0;         // tag 16, dB
    double tag17Value = 0.0;    // tag 17
    double tag18Value = 0.0;    // tag 18
    double pan = 0.0;           // tag 19, unscaled

    friend bool operator==(const ChannelSettings&, const ChannelSettings&) = default;
};

// Stream tags the operations write.
namespace ChannelTag
{
constexpr uint8_t mute = 1;
constexpr uint8_t highImpedance = 2;
constexpr uint8_t phantomPower = 3;
constexpr uint8_t stereo = 5;
constexpr uint8_t solo = 6;
constexpr uint8_t level = 16;
constexpr uint8_t pan = 19;
} // namespace ChannelTag

// Parameters of the audio channel data type that carry a stream.
constexpr uint8_t inputSettingsParameter = 5;
constexpr uint8_t outputSettingsParameter = 6;

// What the 1/256-dB level field carries: -128 dB up to just under +128 dB.
constexpr double lowestLevel = -128.0;
constexpr double highestLevel = 32767.0 / 256.0;
// Pans read back unchanged within this range.
constexpr int panLimit = 32767;

// Updates settings from the entries of stream; a field whose tag does not
// occur keeps its value, and of a tag that occurs twice the later entry wins.
// An entry cut short by the end of the stream ends the decoding; the entries
// before it count.
void decodeChannelSettings(ChannelSettings& settings, const std::vector<uint8_t>& stream);

// One stream entry: a flag (tag, then 0 or 1).
std::vector<uint8_t> flagEntry(uint8_t tag, bool on);
// The level entry: tag 16, then the level in 1/256 dB, truncated toward zero,
// as three 7-bit digits. A level outside what the field carries is clamped
// to its nearest end first, so it never wraps (a level far below the floor
// must not go out as a loud one). NaN has no level: nothing.
std::optional<std::vector<uint8_t>> levelEntry(double level);
// The pan entry: tag 19, then the pan clamped to +-32767 as three digits.
std::vector<uint8_t> panEntry(int pan);

} // namespace Corvane
