/*
 * Checks how lists of filter kinds convert to and from the device's bit fields: channel kinds map
 * to a byte and system kinds to a 16-bit word through their own bit table.
 */
#include "FilterKinds.h"
#include "device/gen1/FilterFlags.h"

#include <gtest/gtest.h>

using namespace Corvane;

TEST(FilterFlags, ChannelKindsOneToSixAreBitsZeroToFive)
{
    // Kind n sets bit n-1, so kinds 1 and 6 give 0x01 | 0x20 = 0x21. Kinds 0 and 7 have no bit,
    // and a duplicate sets its bit only once.
    EXPECT_EQ(channelFiltersToByte(channel({1, 6})), 0x21);
    EXPECT_EQ(channelFiltersToByte(channel({})), 0x00);
    EXPECT_EQ(channelFiltersToByte(channel({0, 7, 6, 6})), 0x20);
    EXPECT_EQ(channelFiltersFromByte(0x21), channel({1, 6}));
    EXPECT_EQ(channelFiltersFromByte(0x05), channel({1, 3}));
    // Bits 6 and 7 belong to no kind and are dropped.
    EXPECT_EQ(channelFiltersFromByte(0xC0), channel({}));
}

TEST(FilterFlags, SystemKindsFollowTheirBitTable)
{
    EXPECT_EQ(systemFiltersFromWord(0x0083), system({11, 4, 10}));
    EXPECT_EQ(systemFiltersFromWord(0x3F00), system({}));
    // Kind 7 has no bit in the system word.
    EXPECT_EQ(systemFiltersToWord(system({7})), 0);
    EXPECT_EQ(systemFiltersToWord(system({10})), 0x0080);
    EXPECT_EQ(systemFiltersToWord(system({3, 4, 5, 6, 8, 9, 10, 11})), 0x00FF);
    // Decoding lists kinds in the order of their bits, so bit 0 yields kind 11 first, not in
    // numeric order.
    EXPECT_EQ(systemFiltersFromWord(0x00FF), system({11, 4, 5, 6, 8, 3, 9, 10}));
}
