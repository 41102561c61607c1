/*
 * Checks decodeSystemEvent and encodeSystemEvent, which convert between a tagged byte value and a
 * SystemEvent of three fields. Tags 1 and 2 carry one 7-bit byte each and tag 3 carries two bytes
 * forming a 14-bit number, high 7 bits first. Decoding tolerates unknown tags, top bits and
 * truncation, while encoding always writes all seven bytes.
 */
#include "device/gen2/SystemEventCodec.h"
#include "support/Hex.h"

#include <gtest/gtest.h>

using Corvane::SystemEvent;

TEST(SystemEventCodec, DecodesTaggedTriggerValues)
{
    const struct
    {
        const char* value;
        SystemEvent expected;
        const char* why;
    } cases[] = {
        {"", {0, 0, 0}, "empty value"},
        {"01 05 02 0A 03 01 02", {5, 10, 130}, "all three fields"},
        {"00 01 01 07", {7, 0, 0}, "tag 0 skips the byte after it"},
        {"07 01 05", {5, 0, 0}, "a tag of no meaning takes no byte"},
        {"81 05", {5, 0, 0}, "top bit of a tag ignored"},
        {"01 85", {5, 0, 0}, "top bit of a value ignored"},
        {"01 02 01 03", {3, 0, 0}, "the last tag wins"},
        {"02 0A 01", {0, 10, 0}, "a level cut off by the end"},
        {"01 04 03 7F", {4, 0, 0}, "a time-out cut off by the end"},
        {"00", {0, 0, 0}, "a filler without its byte"},
    };
    // In "03 01 02" the time-out is 1 × 128 + 2 = 130; a field with no tag stays 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Corvane::decodeSystemEvent(hex(c.value)), c.expected);
    }
}

TEST(SystemEventCodec, EncodesSevenBytesAndReadsThemBack)
{
    const struct
    {
        SystemEvent record;
        const char* bytes;
    } cases[] = {
        {{2, 10, 300}, "01 02 02 0A 03 02 2C"},
        {{0, 0, 0}, "01 00 02 00 03 00 00"},
        {{127, 127, 16383}, "01 7F 02 7F 03 7F 7F"},
    };
    // 300 encodes as 02 2C because 300 = 2 × 128 + 44, and 16383 is the largest time-out, 7F 7F.
    for (const auto& c : cases)
    {
        EXPECT_EQ(hexText(Corvane::encodeSystemEvent(c.record)), c.bytes);
        EXPECT_EQ(Corvane::decodeSystemEvent(hex(c.bytes)), c.record);
    }
}
