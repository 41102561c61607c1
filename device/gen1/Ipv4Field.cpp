/*
 * Writes a dotted IPv4 address as five 7-bit bytes, most significant first, and reads those bytes
 * back into dotted text.
 */
#include "device/gen1/Ipv4Field.h"

namespace Corvane
{

void writeIpv4Field(std::vector<uint8_t>& out, const std::string& text)
{
    // Casting through int32_t and then int64_t copies bit 31 into bits 32 to 34.
    const auto widened = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(ipv4FromString(text))));
    for (int i = 4; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(widened >> (7 * i) & 0x7F));
}

std::string readIpv4Field(ReplyReader& reader)
{
    uint64_t value = 0;
    for (int i = 0; i < 5; ++i)
        value = value << 7 | reader.sevenBit(1);
    return ipv4ToString(static_cast<uint32_t>(value & 0xFFFFFFFF));
}

} // namespace Corvane
