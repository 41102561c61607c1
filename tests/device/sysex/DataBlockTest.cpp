/*
 * Tests the sysex data blocks: the factory `makeDataBlock` builds the block for a type number,
 * `parse` fills it from content bytes, and `toString` and `serialize` give it back. `contentCases`
 * lists valid and invalid content per type. Content that parses must print as given and serialise
 * back byte for byte, and every proper prefix of it must fail. Further tests cover the ParmVal
 * accessors, the CmdVal keying, the bulk header and the ParmDef flags.
 */
#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockBulkHeader.h"
#include "device/sysex/DataBlockCmdDef.h"
#include "device/sysex/DataBlockCmdVal.h"
#include "device/sysex/DataBlockFactory.h"
#include "device/sysex/DataBlockParmDef.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"

#include "support/Hex.h"

#include <gtest/gtest.h>

using namespace Corvane;

namespace
{

// A table row: block type, hex content, whether `parse` should accept it, and the expected
// `toString`, which is `nullptr` when parsing fails.
struct ContentCase
{
    int type;
    const char* content;
    bool parses;
    const char* text; // checked when the content parses
};

// Content that parses must serialise back to the same bytes.
const ContentCase contentCases[] = {
    {1, "03 01 03 04", true, "ParmList\nNum parmIDs: 3\n01 03 04\n"},
    {1, "00", true, "ParmList\nNum parmIDs: 0\n\n"},
    {1, "03 01 03", false, nullptr},
    {1, "", false, nullptr},
    {2, "02 01 05 02 0A", true, "ParmDef\nNum ParmDefs: 2\n01: WNPT\n02: RCGS\n"},
    {2, "02 01 05", false, nullptr},
    {2, "", false, nullptr},
    {3, "02 03 01 07 03 02 08", true, "ParmVal\nNum values: 2\n01: 07\n02: 08\n"},
    {3, "01 02 09", true, "ParmVal\nNum values: 1\n09: \n"},
    {3, "02 03 01 07 03 01 08", false, nullptr}, // the same id twice
    {3, "01 01 05", false, nullptr},             // length below 2
    {3, "01 05 01 07", false, nullptr},          // value cut short
    {3, "", false, nullptr},
    {4, "02 05 02 06 01", true, "ArgVal\nNum arguments: 2\n05: 02\n06: 01\n"},
    {4, "02 05 02 05 01", false, nullptr},
    {4, "02 05 02 06", false, nullptr},
    {5, "01 04 09 11 22", true, "CmdDef\nNum CmdDefs: 1\n09: 11 22\n"},
    {5, "01 04 09 11", false, nullptr},
    {6, "01 03 01 01", true, "CmdVal\nNum CmdVals: 1\n01: 01\n"},
    {6, "01 05 02 04 33 44", true, "CmdVal\nNum CmdVals: 1\n02: 04, 33 44\n"},
    {6, "02 03 01 01 03 01 02", false, nullptr}, // 257 and 513 share the low byte
    {6, "01 02 01 01", false, nullptr},
    {6, "01 04 01 01", false, nullptr},
    {0x70, "02", true, ""},
    {0x70, "", false, nullptr},
};

// The bulk header is left out of the byte round trip: its `serialize` writes a header built from
// `number`, not the one status byte that `parse` reads (see `WritesNumberAndReadsStatus`).
TEST(DataBlock, ContentParsesAndSerialisesBackByteForByte)
{
    for (const auto& c : contentCases)
    {
        auto block = makeDataBlock(c.type);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->parse(hex(c.content)), c.parses) << "type " << c.type << ": " << c.content;
        if (!c.parses)
            continue;
        EXPECT_EQ(block->toString(), c.text) << c.content;
        if (c.type != DataBlockBulkHeader::blockType)
        {
            EXPECT_EQ(hexText(block->serialize()), c.content);
        }
    }
}

// Tries every prefix, from empty up to one byte short of the full content, and each must be
// rejected.
TEST(DataBlock, EveryTruncationOfValidContentIsRejected)
{
    for (const auto& c : contentCases)
    {
        if (!c.parses || c.type == DataBlockBulkHeader::blockType)
            continue;
        const auto full = hex(c.content);
        for (size_t size = 0; size < full.size(); ++size)
        {
            const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(size));
            if (c.type == DataBlockParmList::blockType && size == 1 && full[0] == 0)
                continue;
            EXPECT_FALSE(makeDataBlock(c.type)->parse(cut)) << c.content << " cut to " << size;
        }
    }
}

// The five numbers just outside the valid set (0, 7, 0x6F, 0x71, -1) must all give `nullptr`.
TEST(DataBlock, FactoryKnowsExactlyTheSevenTypes)
{
    for (int type : {1, 2, 3, 4, 5, 6, 0x70})
    {
        auto block = makeDataBlock(type);
        ASSERT_NE(block, nullptr) << type;
        EXPECT_EQ(block->type, type);
    }
    for (int type : {0, 7, 0x6F, 0x71, -1})
        EXPECT_EQ(makeDataBlock(type), nullptr) << type;
}

TEST(DataBlockParmVal, AccessorsReadAndWriteSevenBitValues)
{
    DataBlockParmVal block;
    // The value 512 is stored as two 7-bit digits, high digit first: 512 / 128 = 4, remainder 0,
    // giving "04 00". The serialised block then reads 01 (one entry), 04 (entry length including
    // itself and the id), 01 (the id), 04 00 (the value).
    block.setInt(1, 512, 2);
    EXPECT_EQ(hexText(block.values[1]), "04 00");
    EXPECT_EQ(hexText(block.serialize()), "01 04 01 04 00");
    EXPECT_EQ(block.getInt(1), 512u);

    const struct
    {
        int maxBytes;
        uint64_t value;
    } limits[] = {{1, 4}, {2, 512}, {5, 512}, {0, 0}, {-1, 512}};
    // A `maxBytes` of 1 reads only the high digit, giving 4. A value of 2 or 5 reads both digits,
    // giving 512. A value of 0 reads nothing, giving 0. A value of -1 puts no limit on the read.
    for (const auto& l : limits)
        EXPECT_EQ(block.getInt(1, l.maxBytes), l.value) << "maxBytes " << l.maxBytes;

    // An id that is absent reads as 0, "" or false rather than failing.
    EXPECT_EQ(block.getInt(9), 0u);
    EXPECT_EQ(block.getInt(9, 1), 0u);
    EXPECT_EQ(block.getString(9), "");
    EXPECT_FALSE(block.getBool(9));

    block.values[2] = {};
    EXPECT_FALSE(block.getBool(2));
    EXPECT_EQ(block.getInt(2), 0u);
    block.setBool(2, true);
    EXPECT_EQ(hexText(block.values[2]), "01");
    EXPECT_TRUE(block.getBool(2));
    block.setBool(2, false);
    EXPECT_FALSE(block.getBool(2));

    // The string is built with an explicit length, so the embedded zero byte is stored and read
    // back instead of ending the text.
    block.setString(3, std::string("Out\0A", 5));
    EXPECT_EQ(hexText(block.values[3]), "4F 75 74 00 41");
    EXPECT_EQ(block.getString(3), std::string("Out\0A", 5));

    // With -1, each 7-bit digit is masked to 7F. A negative byte count leaves the value empty.
    block.setInt(4, -1, 2);
    EXPECT_EQ(hexText(block.values[4]), "7F 7F");
    block.setInt(4, 7, -1);
    EXPECT_TRUE(block.values[4].empty());

    DataBlockParmVal parsed;
    ASSERT_TRUE(parsed.parse(hex("02 03 01 07 03 02 08")));
    EXPECT_EQ(parsed.getInt(2), 8u);
}

// The map key is the low byte of the command id taken from the content: parsing 257, whose bytes
// are "01 01", files it under key 1. `serialize` writes the entry's own `cmdID`, so an entry filed
// under key 0 still serialises as 01 01.
TEST(DataBlockCmdVal, OneCommandUnderKeyZero)
{
    DataBlockCmdVal block;
    block.cmdVals[0] = CmdValEntry{257, {0x05}};
    EXPECT_EQ(block.toString(), "CmdVal\nNum CmdVals: 1\n00: 01, 05\n");
    EXPECT_EQ(hexText(block.serialize()), "01 04 01 01 05");

    DataBlockCmdVal parsed;
    ASSERT_TRUE(parsed.parse(hex("01 04 01 01 05")));
    ASSERT_EQ(parsed.cmdVals.count(1), 1u);
    EXPECT_EQ(parsed.cmdVals[1].cmdID, 257);
    EXPECT_EQ(hexText(parsed.cmdVals[1].data), "05");
}

// `status` starts at 1. Parsing "02" sets `status` and leaves `number` as it was, and empty
// content fails.
TEST(DataBlockBulkHeader, WritesNumberAndReadsStatus)
{
    DataBlockBulkHeader block;
    EXPECT_EQ(block.status, 1);
    block.number = 5;
    EXPECT_EQ(hexText(block.serialize()), "40 00 00 00 05 00");

    ASSERT_TRUE(block.parse(hex("02")));
    EXPECT_EQ(block.status, 2);
    EXPECT_EQ(block.number, 5);
    EXPECT_FALSE(block.parse({}));
}

// Each flag byte must come back unchanged from `fromFlags` and show the letters in the table.
TEST(DataBlockParmDef, FlagsRoundTripAndPartialContentStays)
{
    const struct
    {
        uint8_t flags;
        const char* text;
    } cases[] = {
        {0x00, "RDGT"}, {0x01, "WNGT"}, {0x02, "RCGT"}, {0x03, "WBGT"},
        {0x05, "WNPT"}, {0x0A, "RCGS"}, {0x0F, "WBPS"},
    };
    for (const auto& c : cases)
    {
        const auto entry = ParmDefEntry::fromFlags(7, c.flags);
        EXPECT_EQ(entry.flagsText(), c.text) << int(c.flags);
        EXPECT_EQ(entry.flags(), c.flags);
    }

    DataBlockParmDef block;
    // Parsing fails on the missing second entry, yet the first entry, with flags 05, stays in the
    // block.
    EXPECT_FALSE(block.parse(hex("02 01 05")));
    ASSERT_EQ(block.parmDefs.size(), 1u);
    EXPECT_TRUE(block.parmDefs[1].flagW);
    EXPECT_TRUE(block.parmDefs[1].flagP);
}

} // namespace
