#pragma once

#include "device/gen1/ReplyReader.h"
#include "device/sysex/Ipv4Text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Corvane
{

// The dotted text form (ipv4FromString / ipv4ToString) is shared with the
// second generation: a mistyped address throws before anything is sent.

// The first-generation IPv4 field: five 7-bit bytes of a 35-bit value whose
// top three bits repeat bit 31 of the address (the value widened as a signed
// 32-bit number). 192.168.1.10 is 7C 05 20 02 0A.
void writeIpv4Field(std::vector<uint8_t>& out, const std::string& text);

// Reads the field; the three top bits are ignored.
std::string readIpv4Field(ReplyReader& reader);

} // namespace Corvane
