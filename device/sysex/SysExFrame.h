#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The guards every message writer passes its bytes through. A SysEx frame
// must hold only 7-bit bytes between F0 and F7, and every length or count
// field has a fixed number of 7-bit digits; a value that does not fit would
// be masked into a different, corrupt frame. Writers refuse such a message
// with an exception instead of sending it.
namespace Corvane
{

// One length digit (L = content + 2) frames a second-generation block.
inline constexpr size_t maxBlockContentSize = 125;
// One digit counts the blocks of a body.
inline constexpr size_t maxBlockCount = 127;
// Two digits carry the length of a body or of first-generation data.
inline constexpr size_t maxSysExDataSize = 16383;

// Throws std::length_error "<what> is <size> <unit>, more than the <limit> ..."
// when size exceeds limit.
void requireFits(size_t size, size_t limit, const char* what, const char* unit = "bytes");

// Throws std::invalid_argument naming the first byte of 0x80 or more.
void requireSevenBitBytes(const std::vector<uint8_t>& bytes, const char* what);

// F0, the bytes, F7, after requireSevenBitBytes.
juce::MidiMessage makeSysExMidiMessage(const std::vector<uint8_t>& bytes);

} // namespace Corvane
