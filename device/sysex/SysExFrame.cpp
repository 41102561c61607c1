/*
 * Guards every outgoing SysEx message passes: a size above the limit of its length field, or any
 * byte with the high bit set, throws with a message naming the value, and only bytes that pass are
 * wrapped as a JUCE SysEx MidiMessage.
 */
#include "device/sysex/SysExFrame.h"

#include <fmt/format.h>

#include <stdexcept>

namespace Corvane
{

void requireFits(size_t size, size_t limit, const char* what, const char* unit)
{
    // The limit itself still fits: 16383 bytes pass the two-digit check, while 16384 throw.
    if (size > limit)
        throw std::length_error(fmt::format("{} is {} {}, more than the {} its SysEx length field can carry; "
                                            "the message is refused",
                                            what, size, unit, limit));
}

void requireSevenBitBytes(const std::vector<uint8_t>& bytes, const char* what)
{
    // Only the first offending byte is reported, and its offset counts from the start of bytes.
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] >= 0x80)
            throw std::invalid_argument(fmt::format("{} holds the byte {:02X} at offset {}, which is not a 7-bit "
                                                    "SysEx data byte; the message is refused",
                                                    what, bytes[i], i));
    }
}

juce::MidiMessage makeSysExMidiMessage(const std::vector<uint8_t>& bytes)
{
    requireSevenBitBytes(bytes, "SysEx message");
    // JUCE copies with memcpy, which must not see the null data of an empty vector.
    static constexpr uint8_t none = 0;
    return juce::MidiMessage::createSysExMessage(bytes.empty() ? &none : bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace Corvane
