/*
 * Tests the SysEx codec. Writers append numbers to a byte vector as 7-bit digits or raw big-endian
 * bytes. Readers take values back through a cursor bounded by an end pointer, and helpers convert
 * whole buffers, compute checksums and make hex dumps. When a read needs more bytes than remain,
 * the readers give an empty or zero result. The cursor checks fix whether the cursor then stays
 * put or moves to the end, so that later reads in a chain keep failing instead of reading past the
 * buffer.
 */
#include "device/sysex/SysExCodec.h"

#include "support/Hex.h"

#include <gtest/gtest.h>

#include <optional>

#include <stdexcept>

using namespace Corvane;

namespace
{

// Every reader test works on an exactly sized heap copy, so that a read one
// byte too far trips AddressSanitizer instead of reading a neighbour.
struct Buffer
{
    // hex turns the text into bytes, so the vector holds exactly the bytes given and nothing after
    // them.
    explicit Buffer(std::string_view text) : bytes(hex(text)) {}
    const uint8_t* begin() const { return bytes.data(); }
    const uint8_t* end() const { return bytes.data() + bytes.size(); }
    std::vector<uint8_t> bytes;
};

struct DigitCase
{
    uint64_t value;
    size_t n;
    const char* wire;
};

TEST(SysExCodec, Write7BitValueWritesMostSignificantDigitFirstAndDropsHighBits)
{
    // 300 = 2 × 128 + 44 gives 02 2C. A value too wide for its digits keeps only its low bits, so
    // 0x80 in one digit is 00. In 11 digits ~0 gives 00, then 01 for the single top bit, then nine
    // 7F.
    const DigitCase cases[] = {
        {300, 2, "02 2C"},
        {0x7F, 1, "7F"},
        {0x80, 1, "00"},
        {16383, 2, "7F 7F"},
        {16384, 2, "00 00"},
        {(uint64_t{1} << 28) | 5, 5, "01 00 00 00 05"},
        {300, 0, ""},
        {~uint64_t{0}, 11, "00 01 7F 7F 7F 7F 7F 7F 7F 7F 7F"},
    };
    for (const auto& c : cases)
    {
        // The sentinel byte shows the writer appends rather than overwriting the vector.
        std::vector<uint8_t> out{0xAA};
        write7BitValue(out, c.value, c.n);
        out.erase(out.begin());
        EXPECT_EQ(hexText(out), c.wire) << c.value << " in " << c.n << " digits";
    }
}

TEST(SysExCodec, WriteRawValueAndRawBytes16AreBigEndianBytes)
{
    struct Case
    {
        uint64_t value;
        int n;
        const char* wire;
    };
    // A zero or negative count writes nothing.
    const Case cases[] = {
        {0x4010, 2, "40 10"}, {0x7A, 1, "7A"}, {0x4010, 0, ""}, {0x4010, -1, ""}, {0x0102030405060708, 8, "01 02 03 04 05 06 07 08"},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> out;
        writeRawValue(out, c.value, c.n);
        EXPECT_EQ(hexText(out), c.wire) << c.value << " in " << c.n << " bytes";
    }
    EXPECT_EQ(hexText(rawBytes16(0x4010)), "40 10");
    // Only the low 16 bits are kept: 0x12345 gives 23 45.
    EXPECT_EQ(hexText(rawBytes16(0x12345)), "23 45");
}

struct ReadCase
{
    const char* wire;
    int n;
    uint64_t value;
    int advance;
};

TEST(SysExCodec, Read7BitValueMasksDigitsAndLeavesCursorOnShortInput)
{
    // A set high bit is masked off, so 82 reads as 2. A count that is zero, negative or more than
    // remains gives 0 and leaves the cursor where it was.
    const ReadCase cases[] = {
        {"02 2C", 2, 300, 2},
        {"82 2C", 2, 300, 2},
        {"02 2C 05", 1, 2, 1},
        {"02 2C", 3, 0, 0},
        {"02 2C", 0, 0, 0},
        {"02 2C", -1, 0, 0},
        {"", 1, 0, 0},
        {"01 00 00 00 05", 5, (uint64_t{1} << 28) | 5, 5},
    };
    for (const auto& c : cases)
    {
        Buffer buffer(c.wire);
        const uint8_t* cursor = buffer.begin();
        EXPECT_EQ(read7BitValue(cursor, buffer.end(), c.n), c.value) << c.wire << " n=" << c.n;
        EXPECT_EQ(cursor - buffer.begin(), c.advance) << c.wire << " n=" << c.n;
    }
}

TEST(SysExCodec, ReadRawValueKeepsLowSixtyFourBitsAndLeavesCursorOnShortInput)
{
    // With nine bytes only the low 64 bits survive, so the leading 01 is shifted out.
    const ReadCase cases[] = {
        {"40 10", 2, 0x4010, 2},
        {"40", 2, 0, 0},
        {"40", 0, 0, 0},
        {"01 02 03 04 05 06 07 08 09", 9, 0x0203040506070809, 9},
    };
    for (const auto& c : cases)
    {
        Buffer buffer(c.wire);
        const uint8_t* cursor = buffer.begin();
        EXPECT_EQ(readRawValue(cursor, buffer.end(), c.n), c.value) << c.wire << " n=" << c.n;
        EXPECT_EQ(cursor - buffer.begin(), c.advance) << c.wire << " n=" << c.n;
    }
}

TEST(SysExCodec, HasBytesAndReadBytesRespectTheEnd)
{
    Buffer buffer("01 02 03");
    EXPECT_TRUE(hasBytes(buffer.begin(), buffer.end(), 3));
    EXPECT_TRUE(hasBytes(buffer.begin(), buffer.end(), 0));
    EXPECT_FALSE(hasBytes(buffer.begin(), buffer.end(), 4));
    EXPECT_FALSE(hasBytes(buffer.begin(), buffer.end(), -1));
    EXPECT_TRUE(hasBytes(buffer.end(), buffer.end(), 0));
    // A cursor beyond the end never has bytes, not even zero of them.
    EXPECT_FALSE(hasBytes(buffer.end(), buffer.begin(), 0)) << "cursor past end";

    // Asked for more than remains or for a negative count, readBytes returns nothing and leaves
    // the cursor in place.
    const struct
    {
        int n;
        const char* bytes;
        int advance;
    } cases[] = {{2, "01 02", 2}, {0, "", 0}, {4, "", 0}, {-1, "", 0}};
    for (const auto& c : cases)
    {
        const uint8_t* cursor = buffer.begin();
        EXPECT_EQ(hexText(readBytes(cursor, buffer.end(), c.n)), c.bytes) << "n=" << c.n;
        EXPECT_EQ(cursor - buffer.begin(), c.advance) << "n=" << c.n;
    }
}

TEST(SysExCodec, Signed16RoundTripsAndMarksTheMissingValue)
{
    // Three 7-bit digits carry the value. -1 writes 7F 7F 7F, and -32768 writes 7E 00 00 but reads
    // back as 32768, the only case here that does not round-trip.
    const struct
    {
        int value;
        const char* wire;
        int readBack;
    } cases[] = {
        {-1, "7F 7F 7F", -1},
        {-256, "7F 7E 00", -256},
        {1000, "00 07 68", 1000},
        {32767, "01 7F 7F", 32767},
        {-32767, "7E 00 01", -32767},
        {-32768, "7E 00 00", 32768},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> out;
        writeSigned16(out, c.value);
        EXPECT_EQ(hexText(out), c.wire) << c.value;
        const uint8_t* cursor = out.data();
        EXPECT_EQ(readSigned16(cursor, out.data() + out.size()), c.readBack) << c.value;
        EXPECT_EQ(cursor, out.data() + 3);
    }
    // A stride of 97 samples -32767 to 32767, all of which must read back unchanged.
    for (int v = -32767; v <= 32767; v += 97)
    {
        std::vector<uint8_t> out;
        writeSigned16(out, v);
        const uint8_t* cursor = out.data();
        ASSERT_EQ(readSigned16(cursor, out.data() + out.size()), v);
    }
    // Only the two low bits of the first digit reach the value.
    Buffer high("7F 00 05");
    // The low two bits of 7F are 3, so 3 × 16384 + 0 × 128 + 5 = 49157, and 49157 − 65536 =
    // -16379.
    const uint8_t* cursor = high.begin();
    EXPECT_EQ(readSigned16(cursor, high.end()), -16379);
}

TEST(SysExCodec, BoolAndNibbleReaders)
{
    // Any nonzero byte reads as true, and each read moves the cursor by one byte.
    const struct
    {
        const char* wire;
        bool value;
    } bools[] = {{"00", false}, {"01", true}, {"7F", true}};
    for (const auto& c : bools)
    {
        Buffer buffer(c.wire);
        const uint8_t* cursor = buffer.begin();
        EXPECT_EQ(readBool(cursor, buffer.end()), c.value) << c.wire;
        EXPECT_EQ(cursor, buffer.end());
    }

    // Each byte adds one low nibble, least significant first, two per result byte. 0B 03 gives
    // 0x3B, and eight bytes of 0F give 0xFFFFFFFF, which reads back as -1.
    const struct
    {
        const char* wire;
        size_t n;
        int64_t value;
    } nibbles[] = {
        {"0B 03", 1, 0x3B},
        {"00 00 0F 0F", 2, 0xFF00},
        {"0F 0F 0F 0F 0F 0F 0F 0F", 4, -1},
        {"", 0, 0},
    };
    for (const auto& c : nibbles)
    {
        Buffer buffer(c.wire);
        const uint8_t* cursor = buffer.begin();
        EXPECT_EQ(decodeNibbles(cursor, c.n, buffer.end()), c.value) << c.wire;
        EXPECT_EQ(cursor, buffer.end()) << c.wire;
    }
}

TEST(SysExCodec, CountedReadersOnAShortBufferGiveTheEmptyResultAndStopAtTheEnd)
{
    Buffer two("7F 7F");
    const uint8_t* cursor = two.begin();
    // Unlike read7BitValue, decode7BitValue moves the cursor to the end on short input.
    EXPECT_EQ(decode7BitValue(cursor, 3, two.end()), 0u);
    EXPECT_EQ(cursor, two.end());

    cursor = two.begin();
    EXPECT_TRUE(takeBytes(cursor, 3, two.end()).empty());
    EXPECT_EQ(cursor, two.end());

    cursor = two.begin();
    EXPECT_EQ(readSigned16(cursor, two.end()), 0);
    EXPECT_EQ(cursor, two.end());

    cursor = two.begin();
    EXPECT_EQ(decodeNibbles(cursor, 2, two.end()), 0);
    EXPECT_EQ(cursor, two.end());

    Buffer empty("");
    cursor = empty.begin();
    EXPECT_FALSE(readBool(cursor, empty.end()));

    // A chain of reads past the end keeps returning empty results.
    cursor = two.begin();
    // 16383 = 127 × 128 + 127 takes both bytes, so the reads that follow find nothing left.
    EXPECT_EQ(decode7BitValue(cursor, 2, two.end()), 16383u);
    EXPECT_EQ(decode7BitValue(cursor, 1, two.end()), 0u);
    EXPECT_FALSE(readBool(cursor, two.end()));
    EXPECT_EQ(cursor, two.end());
}

TEST(SysExCodec, CountedReadersReadExactlyWhatTheyAreAskedFor)
{
    Buffer buffer("02 2C 41 42 00");
    const uint8_t* cursor = buffer.begin();
    EXPECT_EQ(decode7BitValue(cursor, 2, buffer.end()), 300u);
    EXPECT_EQ(decode7BitValue(cursor, 0, buffer.end()), 0u);
    EXPECT_EQ(hexText(takeBytes(cursor, 2, buffer.end())), "41 42");
    EXPECT_TRUE(takeBytes(cursor, 0, buffer.end()).empty());
    // A negative count throws std::length_error instead of returning empty.
    EXPECT_THROW(takeBytes(cursor, -1, buffer.end()), std::length_error);
    // The byte 00 that is left reads as false and moves the cursor to the end, which shows the
    // throw did not move it.
    EXPECT_FALSE(readBool(cursor, buffer.end()));
    EXPECT_EQ(cursor, buffer.end());
}

TEST(SysExCodec, Exact7BitValueRefusesWhatPasses64BitsInsteadOfWrapping)
{
    // Leading zero digits are allowed at any length, and a value that needs a 65th bit gives
    // nullopt instead of wrapping.
    const struct
    {
        const char* wire;
        std::optional<uint64_t> value;
    } cases[] = {
        {"", 0},
        {"05", 5},
        {"00 00 00 00 00 00 00 00 00 00 00 01 00", 128},
        // 2^64 - 1: ten digits, the first holding the one bit left.
        {"01 7F 7F 7F 7F 7F 7F 7F 7F 7F", UINT64_MAX},
        {"02 00 00 00 00 00 00 00 00 05", std::nullopt},
        {"01 00 00 00 00 00 00 00 00 00 05", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exact7BitValue(hex(c.wire)), c.value) << c.wire;
}

TEST(SysExCodec, WholeBufferConversions)
{
    // Only the last eight bytes count, so a ninth leading byte is shifted out.
    EXPECT_EQ(bytesToValue(hex("01 02 03 04 05 06 07 08 09")), bytesToValue(hex("02 03 04 05 06 07 08 09")));
    EXPECT_EQ(bytesToValue({}), 0u);
    EXPECT_EQ(bytesToValue(hex("40 10")), 0x4010u);

    // The string is built with an explicit length so that its zero byte is kept, and both
    // conversions must keep it.
    const std::string withZero("A\0B", 3);
    EXPECT_EQ(bytesToString(hex("41 00 42")), withZero);
    EXPECT_EQ(stringToBytes(withZero), hex("41 00 42"));
    EXPECT_TRUE(stringToBytes("").empty());
}

TEST(SysExCodec, ChecksumMakesTheCoveredBytesAMultipleOf128)
{
    // The checksum brings the sum of the covered bytes to a multiple of 128: 1 + 2 + 3 = 6 and 6 +
    // 0x7A = 128, and FF FF sums to 510 and 510 + 2 = 512. A count of -1 runs to the end, and a
    // start before or past the buffer covers nothing.
    const struct
    {
        const char* bytes;
        int first;
        int count;
        int checksum;
    } cases[] = {
        {"01 02 03", 0, -1, 0x7A},
        {"01 02 03", 0, 0, 0},
        {"01 02 03", 3, -1, 0},
        {"01 02 03", 1, -1, 0x7B},
        {"01 02 03", 0, 2, 0x7D},
        {"FF FF", 0, -1, 0x02},
        {"", 0, -1, 0},
        // A range that reaches outside the buffer is cut at its end.
        {"01 02 03", 1, 10, 0x7B},
        {"01 02 03", 4, -1, 0},
        {"01 02 03", -1, -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(computeChecksum(hex(c.bytes), c.first, c.count), c.checksum)
            << c.bytes << " first=" << c.first << " count=" << c.count;
}

TEST(SysExCodec, HexDumps)
{
    EXPECT_EQ(toHexDump({}), "");
    EXPECT_EQ(toHexDump({0x7F}), "7F");
    EXPECT_EQ(toHexDump({0x0A, 0xFF}), "0A FF");
    EXPECT_EQ(hexDump16(5), "00 05");
    EXPECT_EQ(hexDump32(0x01020304), "01 02 03 04");
    EXPECT_EQ(hexDump64(1), "00 00 00 00 00 00 00 01");
    EXPECT_EQ(hexByte(5), "05");
    EXPECT_EQ(hexByte(0xFF), "FF");
    // A value over 0xFF still gives two characters: 0x1AB gives 1A.
    EXPECT_EQ(hexByte(0x1AB), "1A");
}

} // namespace
