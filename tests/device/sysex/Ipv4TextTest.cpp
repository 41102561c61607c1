/*
 * Checks the Corvane IPv4 text conversions. ipv4ToString writes a 32-bit value as four dotted
 * decimals, high byte first. ipv4FromString parses that form back, and on any other text it throws
 * std::invalid_argument whose message contains the rejected text.
 */
#include "device/sysex/Ipv4Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

using Corvane::ipv4FromString;
using Corvane::ipv4ToString;

TEST(Ipv4Text, WritesFourPlainDecimals)
{
    const struct
    {
        uint32_t address;
        const char* text;
    } cases[] = {
        {0x0A000001, "10.0.0.1"},
        {0, "0.0.0.0"},
        {0xFFFFFFFF, "255.255.255.255"},
        {0xC0A8010A, "192.168.1.10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ipv4ToString(c.address), c.text) << c.text;
}

TEST(Ipv4Text, ReadsFourDottedNumbersAndBack)
{
    const struct
    {
        const char* text;
        uint32_t address;
    } cases[] = {
        {"192.168.1.10", 0xC0A8010A},
        {"10.0.0.1", 0x0A000001},
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"001.002.003.004", 0x01020304},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ipv4FromString(c.text), c.address) << c.text;
    }
    EXPECT_EQ(ipv4ToString(ipv4FromString("172.16.254.3")), "172.16.254.3");
}

TEST(Ipv4Text, RefusesAnythingButFourNumbersOfZeroTo255)
{
    // Covers empty parts, padding spaces, signs, extra or missing parts, values over 255, other
    // separators and a number too long for any integer.
    const char* refused[] = {
        "",           "10..0.1",   "a.b.c.d",    "10.0.0",    "10",          " 10.0.0.1", "10.0.0.1 ",
        "10.0.0.1.7", "256.0.0.1", "10.0.0.300", "-1.0.0.1",  "+1.0.0.1",    "12ab.0.0.1", "1.2.3.4.",
        "1.2.3.",     ".1.2.3",    "1.2.3.0004", "1,2,3,4",   "99999999999.0.0.1",
    };
    for (const char* text : refused)
    {
        try
        {
            ipv4FromString(text);
            // Reached only when nothing was thrown, so acceptance itself is the failure.
            ADD_FAILURE() << "accepted \"" << text << "\"";
        }
        catch (const std::invalid_argument& error)
        {
            // Only std::invalid_argument is caught here; any other exception type escapes and
            // fails the test.
            EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
        }
    }
}
