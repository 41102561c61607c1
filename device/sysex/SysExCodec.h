#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Byte-level building blocks shared by every SysEx encoder and decoder of the
// device library. A MIDI System Exclusive data byte carries only 7 bits, so
// numbers travel as big-endian 7-bit digits; a few fields are raw 8-bit bytes.
//
// Readers walk a buffer with a cursor (pointer to the next unread byte, passed
// by reference so it advances). Every reader also takes the end of its buffer
// and never reads past it: a short buffer gives an empty result (0, false or
// an empty vector) rather than touching memory that is not ours.
namespace Corvane
{

// ---- Writers: append to out ----

// n digits of value, most significant first, each masked to 7 bits; bits above
// 7*n are dropped.
void write7BitValue(std::vector<uint8_t>& out, uint64_t value, size_t n);

// n raw bytes of value, big-endian; n < 1 appends nothing.
void writeRawValue(std::vector<uint8_t>& out, uint64_t value, int n);

// The bytes unchanged.
void writeBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes);

// Three 7-bit digits of the 32-bit two's-complement bits of v: -1 is 7F 7F 7F.
void writeSigned16(std::vector<uint8_t>& out, int v);

// The two raw bytes (v >> 8) & 0xFF, v & 0xFF (first-generation command field).
std::vector<uint8_t> rawBytes16(int v);

// ---- Bounded readers: cursor advances only on success ----

// True when n >= 0 and at least n bytes lie between cursor and end.
bool hasBytes(const uint8_t* cursor, const uint8_t* end, int n);

// n bytes as a big-endian value; 0 (cursor unchanged) when n < 1 or short.
uint64_t readRawValue(const uint8_t*& cursor, const uint8_t* end, int n);

// n bytes as 7-bit digits (each masked with 0x7F); 0 (cursor unchanged) when
// n < 1 or short.
uint64_t read7BitValue(const uint8_t*& cursor, const uint8_t* end, int n);

// A copy of n bytes; empty (cursor unchanged) when n < 0 or short.
std::vector<uint8_t> readBytes(const uint8_t*& cursor, const uint8_t* end, int n);

// ---- Counted readers ----
// For decoders that have already checked the length: they read exactly the
// bytes asked for and advance the cursor by that many. Should the check have
// been wrong, they read nothing, return the empty result and leave the cursor
// at end, so a chain of such reads on a short buffer stays inside it.

// n bytes as 7-bit digits; n = 0 gives 0.
uint64_t decode7BitValue(const uint8_t*& cursor, size_t n, const uint8_t* end);

// All the digits as one number, or nothing when it needs more than 64 bits.
// decode7BitValue keeps only the low 64 bits, so a long run of digits from a
// faulty or hostile interface could otherwise wrap to a small, plausible
// count.
std::optional<uint64_t> exact7BitValue(const std::vector<uint8_t>& digits);

// A copy of n bytes; n = 0 gives an empty vector. Negative n throws
// std::length_error.
std::vector<uint8_t> takeBytes(const uint8_t*& cursor, int n, const uint8_t* end);

// Three digits b0 b1 b2 read as the signed 16-bit value of
// (b0 << 14) | (b1 << 7) | b2; the pattern 0x8000 reads as +32768, the
// "no value" marker callers look for.
int readSigned16(const uint8_t*& cursor, const uint8_t* end);

// One byte, true when non-zero.
bool readBool(const uint8_t*& cursor, const uint8_t* end);

// 2*n bytes of one nibble each, least significant first, OR-ed into 32 bits
// and sign-extended. n is at most 4 (nibbles beyond 32 bits are dropped).
int64_t decodeNibbles(const uint8_t*& cursor, size_t n, const uint8_t* end);

// ---- Whole-buffer conversions ----

// All bytes big-endian; only the last 8 count.
uint64_t bytesToValue(const std::vector<uint8_t>& bytes);

std::string bytesToString(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> stringToBytes(const std::string& text);

// The 7-bit value that makes bytes[first .. first+count) plus itself add up to
// a multiple of 128. count -1 means up to the end; a range reaching outside
// the buffer is cut at its end.
int computeChecksum(const std::vector<uint8_t>& bytes, int first, int count = -1);

// ---- Text dumps for log lines ----

// "0A FF": upper-case hex bytes separated by single blanks.
std::string toHexDump(const std::vector<uint8_t>& bytes);
std::string hexDump16(int v);
std::string hexDump32(uint32_t v);
std::string hexDump64(uint64_t v);
// Two upper-case hex digits; a wider value keeps its first two digits.
std::string hexByte(int v);

} // namespace Corvane
