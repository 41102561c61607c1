/*
 * Tests the route bitmap, which packs four ports into the low four bits of each byte. It covers
 * the length for a port count, the bits set for port lists, refusal of ports outside 1 to the port
 * count, and decoding back to port numbers in ascending order.
 */
#include "device/gen1/RouteBitmap.h"

#include "support/Hex.h"

#include <gtest/gtest.h>

using namespace Corvane;

TEST(RouteBitmap, LengthFollowsThePortCountAndIsEven)
{
    const struct
    {
        int ports;
        std::size_t bytes;
    } cases[] = {{0, 2}, {1, 2}, {4, 2}, {8, 2}, {9, 4}, {10, 4}, {12, 4}, {16, 4}, {17, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(routeBitmapLength(c.ports), c.bytes) << c.ports << " ports";
}

TEST(RouteBitmap, EncodesFourPortsPerByte)
{
    const struct
    {
        int portCount;
        std::vector<int> ports;
        const char* bitmap;
    } cases[] = {
        {8, {1, 5, 8}, "01 09"},
        {8, {}, "00 00"},
        {8, {3, 3, 3}, "04 00"},
        {10, {10}, "00 00 02 00"},
        {12, {12, 1}, "01 00 08 00"},
        {16, {13, 16, 4}, "08 00 00 09"},
    };
    // Port p sets bit (p-1) mod 4 of byte (p-1)/4. For {1, 5, 8}, port 1 gives 01 in byte 0, and
    // ports 5 and 8 give 01 and 08 in byte 1, so 09. A repeated port sets one bit.
    for (const auto& c : cases)
        EXPECT_EQ(hexText(encodeRouteBitmap(c.portCount, c.ports)), c.bitmap) << c.portCount << " ports";
}

TEST(RouteBitmap, RefusesPortsTheInterfaceLacks)
{
    // Nothing may be folded onto another port's bit.
    EXPECT_THROW(encodeRouteBitmap(8, {9}), std::invalid_argument);
    EXPECT_THROW(encodeRouteBitmap(8, {0}), std::invalid_argument);
    EXPECT_THROW(encodeRouteBitmap(8, {-3}), std::invalid_argument);
    EXPECT_THROW(encodeRouteBitmap(10, {11}), std::invalid_argument);
    EXPECT_THROW(encodeRouteBitmap(0, {1}), std::invalid_argument);
}

TEST(RouteBitmap, DecodesLowFourBitsInAscendingOrder)
{
    EXPECT_EQ(decodeRouteBitmap(hex("0F 00 02")), (std::vector<int>{1, 2, 3, 4, 10}));
    EXPECT_EQ(decodeRouteBitmap(hex("0F 00 02 00")), (std::vector<int>{1, 2, 3, 4, 10}));
    // The high bits are ignored, so 70 yields no port and 01 in byte 1 is port 5; an odd length
    // still decodes.
    EXPECT_EQ(decodeRouteBitmap(hex("70 01")), (std::vector<int>{5}));
    EXPECT_TRUE(decodeRouteBitmap({}).empty());
}
