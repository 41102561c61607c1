#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace Corvane::Sim
{

// Byte-level helpers on whole messages (F0 .. F7) of either generation.

// Offset of the two length digits from F0: 16 (first generation) or 20
// (second generation); empty for anything else.
std::optional<std::size_t> lengthOffset(const std::vector<uint8_t>& bytes);

// The same message with its body (data) cut to a third of its length (so an
// acknowledgement loses its error code), the length field and checksum made
// to match: a well-framed reply whose content is torn. Empty when there is no body to cut.
std::optional<std::vector<uint8_t>> withTornBody(const std::vector<uint8_t>& bytes);

std::vector<uint8_t> rawBytes(const juce::MidiMessage& message);

} // namespace Corvane::Sim
