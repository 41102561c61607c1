#pragma once

// Records that travel as a run of tagged fields: a tag byte, then the
// field's value in 7-bit digits, most significant first (one byte for small
// numbers, three for channel masks). The CC processors and the MIDI
// processor's operator records are all of this shape; each record is a
// table of its fields, and one encoder, one range check and one decoder
// serve them all.

#include "device/sysex/SysExCodec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Corvane
{

template <typename Record>
struct TaggedField
{
    uint8_t tag;
    int Record::*member;
    const char* name;
    // Value bytes after the tag.
    size_t width;
    // The largest number the interface keeps in this field; the smallest is 0.
    int largest;
};

// The largest numbers a field of one or three 7-bit bytes carries.
constexpr int largestByteValue = 0x7F;
constexpr int largestMaskValue = 0x1FFFFF;

template <typename Record>
struct TaggedLayout
{
    // In the order a write sends them.
    std::span<const TaggedField<Record>> fields;
    // When a multi-byte field is cut short by the end of the value: true
    // reads it as 0, false keeps what an earlier occurrence of its tag gave.
    // Either way the reading ends there.
    bool cutFieldReadsZero;
};

// The first field a write could not carry unchanged, as a sentence naming
// it; nothing when every field fits.
template <typename Record>
std::optional<std::string> taggedRefusal(const Record& record, const TaggedLayout<Record>& layout)
{
    for (const auto& field : layout.fields)
    {
        const int value = record.*field.member;
        if (value < 0 || value > field.largest)
            return std::string(field.name) + " " + std::to_string(value) + " is outside 0 to "
                   + std::to_string(field.largest);
    }
    return std::nullopt;
}

// Every field in table order. Callers check taggedRefusal first: a value
// too large for its field would lose its high bits here.
template <typename Record>
std::vector<uint8_t> encodeTagged(const Record& record, const TaggedLayout<Record>& layout)
{
    std::vector<uint8_t> bytes;
    for (const auto& field : layout.fields)
    {
        bytes.push_back(field.tag);
        write7BitValue(bytes, static_cast<uint64_t>(record.*field.member), field.width);
    }
    return bytes;
}

// Reads fields until the value ends, a tag the record does not have comes,
// or a field is cut short. Fields whose tag never comes stay 0; a tag that
// comes twice keeps its last value. Value bytes are taken as they came.
template <typename Record>
Record decodeTagged(const std::vector<uint8_t>& bytes, const TaggedLayout<Record>& layout)
{
    Record record{};
    size_t i = 0;
    while (i < bytes.size())
    {
        const TaggedField<Record>* field = nullptr;
        for (const auto& candidate : layout.fields)
            if (candidate.tag == bytes[i])
                field = &candidate;
        if (field == nullptr)
            break;
        if (bytes.size() - i - 1 < field->width)
        {
            if (layout.cutFieldReadsZero && field->width > 1)
                record.*field->member = 0;
            break;
        }
        int value = 0;
        for (size_t k = 1; k <= field->width; ++k)
            value = (value << 7) | bytes[i + k];
        record.*field->member = value;
        i += 1 + field->width;
    }
    return record;
}

} // namespace Corvane
