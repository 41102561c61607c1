#pragma once

#include <cstdint>
#include <vector>

namespace Corvane
{

// The first-generation route of a port travels as a bitmap of four ports per
// byte: port m is bit (m - 1) % 4 of byte (m - 1) / 4; bits 4 to 6 stay 0.

// Bitmap bytes that a write carries for an interface with portCount ports:
// ceil(portCount / 4) bytes (one for a count of 0), padded with a zero byte
// to an even length.
std::size_t routeBitmapLength(int portCount);

// Encodes ports into the bitmap of routeBitmapLength(portCount) bytes.
// Repeats set their bit once. A port outside 1 to portCount throws
// std::invalid_argument: a route to a port the interface lacks means nothing,
// and a number beyond the bitmap must never land on another port's bit.
std::vector<uint8_t> encodeRouteBitmap(int portCount, const std::vector<int>& ports);

// The ports whose bits are set, ascending; only bits 0 to 3 of each byte count.
std::vector<int> decodeRouteBitmap(const std::vector<uint8_t>& bitmap);

} // namespace Corvane
