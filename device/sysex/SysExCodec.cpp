/*
 * Low-level byte helpers for the SysEx frames: big-endian writers of 7-bit digits and raw bytes,
 * bounds-checked readers, the checksum, and hex dumps for logs. The readers differ on short input.
 * read7BitValue, readRawValue and readBytes return 0 or empty and leave the cursor alone.
 * decode7BitValue, takeBytes, readSigned16, readBool and decodeNibbles move the cursor to end, so
 * every later read fails too.
 */
#include "device/sysex/SysExCodec.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Corvane
{

namespace
{

// Bytes left between cursor and end; 0 when the cursor is already past it.
size_t remaining(const uint8_t* cursor, const uint8_t* end)
{
    return cursor < end ? static_cast<size_t>(end - cursor) : 0;
}

// A shift of 64 or more is undefined in C++; such digits are simply 0.
uint64_t shiftedRight(uint64_t value, size_t shift)
{
    return shift >= 64 ? 0 : value >> shift;
}

} // namespace

void write7BitValue(std::vector<uint8_t>& out, uint64_t value, size_t n)
{
    out.reserve(out.size() + n);
    // Big-endian digits: 300 with n = 2 gives 0x02 0x2C; bits above 7n are dropped, so 16384 gives
    // 0x00 0x00.
    for (size_t i = 0; i < n; ++i)
        out.push_back(static_cast<uint8_t>(shiftedRight(value, 7 * (n - 1 - i)) & 0x7F));
}

void writeRawValue(std::vector<uint8_t>& out, uint64_t value, int n)
{
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<uint8_t>(shiftedRight(value, 8 * static_cast<size_t>(n - 1 - i)) & 0xFF));
}

void writeBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void writeSigned16(std::vector<uint8_t>& out, int v)
{
    const auto bits = static_cast<uint32_t>(v);
    // Three digits of the two's-complement bits: -1 gives 0x7F 0x7F 0x7F, the form readSigned16
    // reads back.
    out.push_back(static_cast<uint8_t>((bits >> 14) & 0x7F));
    out.push_back(static_cast<uint8_t>((bits >> 7) & 0x7F));
    out.push_back(static_cast<uint8_t>(bits & 0x7F));
}

std::vector<uint8_t> rawBytes16(int v)
{
    const auto bits = static_cast<uint32_t>(v);
    // The low 16 bits, big-endian: 0x1234 gives 0x12 0x34.
    return {static_cast<uint8_t>((bits >> 8) & 0xFF), static_cast<uint8_t>(bits & 0xFF)};
}

bool hasBytes(const uint8_t* cursor, const uint8_t* end, int n)
{
    return n >= 0 && cursor <= end && remaining(cursor, end) >= static_cast<size_t>(n);
}

uint64_t readRawValue(const uint8_t*& cursor, const uint8_t* end, int n)
{
    // An n below 1 or too few bytes gives 0, with the cursor unmoved.
    if (n < 1 || !hasBytes(cursor, end, n))
        return 0;
    uint64_t value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 8) | cursor[i];
    cursor += n;
    return value;
}

uint64_t read7BitValue(const uint8_t*& cursor, const uint8_t* end, int n)
{
    if (n < 1 || !hasBytes(cursor, end, n))
        return 0;
    uint64_t value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 7) | (cursor[i] & 0x7F);
    cursor += n;
    return value;
}

std::vector<uint8_t> readBytes(const uint8_t*& cursor, const uint8_t* end, int n)
{
    // A request for 0 bytes also gives an empty vector, with the cursor unmoved.
    if (!hasBytes(cursor, end, n))
        return {};
    std::vector<uint8_t> bytes(cursor, cursor + n);
    cursor += n;
    return bytes;
}

uint64_t decode7BitValue(const uint8_t*& cursor, size_t n, const uint8_t* end)
{
    if (remaining(cursor, end) < n)
    {
        cursor = end;
        return 0;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < n; ++i)
        value = (value << 7) | (cursor[i] & 0x7F);
    cursor += n;
    return value;
}

std::optional<uint64_t> exact7BitValue(const std::vector<uint8_t>& digits)
{
    // Refusing a value above 2^57 - 1 before the shift catches any loss of top bits. Nine digits
    // of 0x7F give 2^63 - 1, so a tenth makes the result nullopt, while leading zero digits cost
    // nothing.
    constexpr uint64_t largestBeforeShift = UINT64_MAX >> 7;
    uint64_t value = 0;
    for (const uint8_t digit : digits)
    {
        if (value > largestBeforeShift)
            return std::nullopt;
        value = (value << 7) | (digit & 0x7F);
    }
    return value;
}

std::vector<uint8_t> takeBytes(const uint8_t*& cursor, int n, const uint8_t* end)
{
    // Unlike readBytes, a negative count throws instead of giving an empty result.
    if (n < 0)
        throw std::length_error("takeBytes: negative byte count " + std::to_string(n));
    if (remaining(cursor, end) < static_cast<size_t>(n))
    {
        cursor = end;
        return {};
    }
    std::vector<uint8_t> bytes(cursor, cursor + n);
    cursor += n;
    return bytes;
}

int readSigned16(const uint8_t*& cursor, const uint8_t* end)
{
    if (remaining(cursor, end) < 3)
    {
        cursor = end;
        return 0;
    }
    // The first digit is not masked, and only the low 16 bits of the result count: 0x03 0x7F 0x7F
    // gives 0xFFFF and so -1.
    const uint32_t r = (static_cast<uint32_t>(cursor[0]) << 14) | ((cursor[1] & 0x7Fu) << 7) | (cursor[2] & 0x7Fu);
    cursor += 3;
    const uint32_t low = r & 0xFFFF;
    // 0x8000 comes back as 32768 rather than -32768.
    if (low == 0x8000)
        return 0x8000;
    return static_cast<int16_t>(static_cast<uint16_t>(low));
}

bool readBool(const uint8_t*& cursor, const uint8_t* end)
{
    if (remaining(cursor, end) < 1)
    {
        cursor = end;
        return false;
    }
    // Any nonzero byte reads as true.
    return *cursor++ != 0;
}

int64_t decodeNibbles(const uint8_t*& cursor, size_t n, const uint8_t* end)
{
    const size_t available = remaining(cursor, end);
    if (n > available / 2)
    {
        cursor = end;
        return 0;
    }
    // Byte i goes in at bit 4i, least significant first: n = 1 with 0x04 0x01 gives 0x14 = 20.
    // Bytes past the eighth fall outside 32 bits and are skipped, and the result is read as signed
    // 32-bit.
    uint32_t value = 0;
    for (size_t i = 0; i < 2 * n; ++i)
    {
        if (4 * i < 32)
            value |= static_cast<uint32_t>(cursor[i]) << (4 * i);
    }
    cursor += 2 * n;
    return static_cast<int32_t>(value);
}

uint64_t bytesToValue(const std::vector<uint8_t>& bytes)
{
    uint64_t value = 0;
    // Big-endian; with more than eight bytes only the last eight remain.
    for (uint8_t b : bytes)
        value = (value << 8) | b;
    return value;
}

std::string bytesToString(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> stringToBytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

int computeChecksum(const std::vector<uint8_t>& bytes, int first, int count)
{
    const auto size = static_cast<long long>(bytes.size());
    // A start outside the vector or an empty range gives 0; a count of -1 means up to the end, and
    // a count past the end is cut there.
    if (first < 0 || first > size)
        return 0;
    long long n = count == -1 ? size - first : count;
    n = std::min(n, size - first);
    if (n < 1)
        return 0;
    unsigned sum = 0;
    for (long long i = first; i < first + n; ++i)
        sum = (sum + bytes[static_cast<size_t>(i)]) & 0xFF;
    // The result makes the sum plus the checksum a multiple of 128: bytes 0x10 0x20 sum to 0x30
    // and give 0x50.
    return static_cast<int>((0u - sum) & 0x7F);
}

std::string toHexDump(const std::vector<uint8_t>& bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // Upper-case digits with one space between bytes: {0x0A, 0xFF} gives 0A FF.
    std::string text;
    text.reserve(bytes.size() * 3);
    for (uint8_t b : bytes)
    {
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

std::string hexDump16(int v)
{
    return toHexDump(rawBytes16(v));
}

std::string hexDump32(uint32_t v)
{
    std::vector<uint8_t> bytes;
    writeRawValue(bytes, v, 4);
    return toHexDump(bytes);
}

std::string hexDump64(uint64_t v)
{
    std::vector<uint8_t> bytes;
    writeRawValue(bytes, v, 8);
    return toHexDump(bytes);
}

// 0x1AB prints as 1AB and is logged as 1A; -1 prints as FFFFFFFF and is logged as FF.
std::string hexByte(int v)
{
    // The log format has room for two digits: a wider value keeps its first two.
    return fmt::format("{:02X}", static_cast<unsigned>(v)).substr(0, 2);
}

} // namespace Corvane
