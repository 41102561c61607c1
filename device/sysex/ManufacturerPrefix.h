#pragma once

#include <array>
#include <cstdint>
#include <vector>

#if !defined(LUMARET_MANUFACTURER_ID_0) || !defined(LUMARET_MANUFACTURER_ID_1) || !defined(LUMARET_MANUFACTURER_ID_2)
#error "The build must define LUMARET_MANUFACTURER_ID_0/1/2 (the maker's three-byte MIDI manufacturer id)"
#endif

// Every message of the maker starts, after F0, with a four-byte prefix: the
// three-byte manufacturer id and a protocol byte telling the generations apart.
// Both prefixes are compile-time constants made from the one build setting.
namespace Corvane
{

using SysExPrefix = std::array<uint8_t, 4>;

inline constexpr std::array<uint8_t, 3> manufacturerId{
    static_cast<uint8_t>(LUMARET_MANUFACTURER_ID_0),
    static_cast<uint8_t>(LUMARET_MANUFACTURER_ID_1),
    static_cast<uint8_t>(LUMARET_MANUFACTURER_ID_2),
};

static_assert(manufacturerId[0] < 0x80 && manufacturerId[1] < 0x80 && manufacturerId[2] < 0x80,
              "a manufacturer id byte must be a 7-bit SysEx data byte");

inline constexpr uint8_t sysEx1ProtocolByte = 0x7E;
inline constexpr uint8_t sysEx2ProtocolByte = 0x7D;

constexpr SysExPrefix makeSysExPrefix(uint8_t protocolByte)
{
    return {manufacturerId[0], manufacturerId[1], manufacturerId[2], protocolByte};
}

inline constexpr SysExPrefix sysEx1Prefix = makeSysExPrefix(sysEx1ProtocolByte);
inline constexpr SysExPrefix sysEx2Prefix = makeSysExPrefix(sysEx2ProtocolByte);

// The prefix as one big-endian number, as a parser reads its first four bytes.
constexpr uint32_t prefixValue(const SysExPrefix& prefix)
{
    return (uint32_t{prefix[0]} << 24) | (uint32_t{prefix[1]} << 16) | (uint32_t{prefix[2]} << 8) | prefix[3];
}

// Byte by byte rather than as one range insert: GCC 12, inlining a range
// insert into a vector it cannot prove empty, warns that moving the elements
// behind the insertion point ([end, end), none) overflows the new block.
inline void writePrefix(std::vector<uint8_t>& out, const SysExPrefix& prefix)
{
    for (const uint8_t byte : prefix)
        out.push_back(byte);
}

} // namespace Corvane
