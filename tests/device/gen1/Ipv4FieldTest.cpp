/*
 * Tests the five-byte IPv4 field. Writing dotted text gives 35 bits in 7-bit bytes, with the
 * address's top bit copied into the three spare bits, and reading gives the text back while
 * ignoring those bits. Malformed text throws before any byte is appended, and a short reply throws
 * instead of being read past its end.
 */
#include "device/gen1/Ipv4Field.h"

#include "support/Hex.h"

#include <gtest/gtest.h>

using namespace Corvane;

TEST(Ipv4Field, WritesThirtyFiveBitsWithTheTopBitRepeated)
{
    const struct
    {
        const char* text;
        const char* field;
    } cases[] = {
        {"192.168.1.10", "7C 05 20 02 0A"}, {"255.255.255.0", "7F 7F 7F 7E 00"}, {"192.168.1.1", "7C 05 20 02 01"},
        {"10.0.0.1", "00 50 00 00 01"},     {"0.0.0.0", "00 00 00 00 00"},       {"127.255.255.255", "07 7F 7F 7F 7F"},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> out;
        writeIpv4Field(out, c.text);
        EXPECT_EQ(hexText(out), c.field) << c.text;
        const auto bytes = hex(c.field);
        ReplyReader reader(bytes, "test");
        EXPECT_EQ(readIpv4Field(reader), c.text);
    }
}

TEST(Ipv4Field, ReadIgnoresTheTopThreeBits)
{
    const auto bytes = hex("0C 05 20 02 0A");
    ReplyReader reader(bytes, "test");
    EXPECT_EQ(readIpv4Field(reader), "192.168.1.10");
}

TEST(Ipv4Field, RefusesTextsThatAreNotFourBytes)
{
    for (const char* text : {"192.168.1.300", "10.0.1", "1.2.3.4.5", "1.2.3.x", "", "1..2.3", "-1.2.3.4", " 1.2.3.4",
                             "1.2.3.4 ", "0001.2.3.4", "256.0.0.0"})
    {
        std::vector<uint8_t> out;
        EXPECT_THROW(writeIpv4Field(out, text), std::invalid_argument) << text;
        // The output must stay empty, so the text is checked in full before any byte is written.
        EXPECT_TRUE(out.empty()) << text;
    }
}

TEST(Ipv4Field, ShortFieldIsNotReadPastItsEnd)
{
    const auto bytes = hex("7C 05 20");
    ReplyReader reader(bytes, "GetEthernetPortInfo");
    EXPECT_THROW(readIpv4Field(reader), ShortReplyError);
}
