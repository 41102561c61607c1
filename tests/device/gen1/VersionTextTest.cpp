#include "device/gen1/VersionText.h"

#include <gtest/gtest.h>

using Corvane::parseVersionText;

namespace
{
struct VersionCase
{
    const char* text;
    int wanted;
    bool parses;
    std::array<int, 3> numbers;
};

const VersionCase versionCases[] = {
    {"1.2.3", 3, true, {1, 2, 3}},
    {"1.2", 3, true, {1, 2, 0}},   // a missing part is 0, not a copy of the one before
    {"1", 3, true, {1, 0, 0}},
    {"1.2.3.4", 3, true, {1, 2, 3}}, // parts after the third are not shown
    {"10.0.255", 3, true, {10, 0, 255}},
    {"2.1", 2, true, {2, 1, 0}},
    {"2", 2, true, {2, 0, 0}},
    {"2.1.7", 2, true, {2, 1, 0}},
    {"", 3, false, {}},
    {"300.1.0", 3, false, {}}, // a version byte cannot show 300
    {"1..2", 3, false, {}},
    {"1.2.", 3, false, {}},
    {"a.b.c", 3, false, {}},
    {"1.2x.3", 3, true, {1, 2, 3}}, // each part counts as the digits it starts with
    {"1.2.3b4", 3, true, {1, 2, 3}},
    {"2.0.1 (beta)", 3, true, {2, 0, 1}},
    {"2.0.1 (rev. b)", 3, true, {2, 0, 1}}, // what follows the shown parts is not read
    {"2.1rc", 2, true, {2, 1, 0}},
    {"4.2 beta", 3, true, {4, 2, 0}},
    {"b1.2.3", 3, false, {}},       // a part must start with a digit
    {"1.b2.3", 3, false, {}},
    {"1. 2.3", 3, false, {}},
    {"1.2.999b", 3, false, {}},
    {"-1.2.3", 3, false, {}},
    {".", 3, false, {}},
};
} // namespace

TEST(VersionText, ParsesTheNumbersItShows)
{
    for (const auto& c : versionCases)
    {
        auto result = parseVersionText(c.text, c.wanted);
        ASSERT_EQ(result.has_value(), c.parses) << "text \"" << c.text << "\"";
        if (c.parses)
        {
            EXPECT_EQ(*result, c.numbers) << "text \"" << c.text << "\"";
        }
    }
}

TEST(VersionText, KeepsTrailingZeroBytesOutOfTheNumbers)
{
    auto result = parseVersionText(std::string("1.4.2\0\0", 7), 3);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (std::array<int, 3>{1, 4, 2}));
}
