#pragma once

#include "device/sysex/ManufacturerPrefix.h"

#include "support/Hex.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <string_view>
#include <vector>

// Whole SysEx frames for tests, written as the bytes after the four-byte
// prefix so that fixtures read the same whatever manufacturer id the build
// uses: sysEx2Frame("00 05 ...") gives F0, id, 7D, 00 05 ..., F7.
inline std::vector<uint8_t> sysExFrame(const Corvane::SysExPrefix& prefix, std::string_view afterPrefix)
{
    std::vector<uint8_t> frame{0xF0};
    frame.insert(frame.end(), prefix.begin(), prefix.end());
    const auto rest = hex(afterPrefix);
    frame.insert(frame.end(), rest.begin(), rest.end());
    frame.push_back(0xF7);
    return frame;
}

inline std::vector<uint8_t> sysEx1Frame(std::string_view afterPrefix)
{
    return sysExFrame(Corvane::sysEx1Prefix, afterPrefix);
}

inline std::vector<uint8_t> sysEx2Frame(std::string_view afterPrefix)
{
    return sysExFrame(Corvane::sysEx2Prefix, afterPrefix);
}

// A MIDI message holding exactly these raw bytes (they need not be a
// well-formed frame). Empty bytes give JUCE's empty SysEx message.
inline juce::MidiMessage midiOf(const std::vector<uint8_t>& raw)
{
    if (raw.empty())
        return juce::MidiMessage();
    return juce::MidiMessage(raw.data(), static_cast<int>(raw.size()));
}

inline std::vector<uint8_t> bytesOf(const juce::MidiMessage& message)
{
    const uint8_t* raw = message.getRawData();
    return std::vector<uint8_t>(raw, raw + message.getRawDataSize());
}
