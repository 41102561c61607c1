#pragma once

#include "device/gen1/ReplyReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Corvane
{

// Dotted IPv4 text to its 32-bit value, a << 24 | b << 16 | c << 8 | d.
// Exactly four decimal parts of 0 to 255 are accepted; anything else
// ("192.168.1.300", "10.0.1", "1.2.3.x") throws std::invalid_argument, so a
// typing error can never reach the interface as another address.
uint32_t ipv4FromString(const std::string& text);

// The four bytes in decimal joined by dots, most significant first.
std::string ipv4ToString(uint32_t address);

// The first-generation IPv4 field: five 7-bit bytes of a 35-bit value whose
// top three bits repeat bit 31 of the address (the value widened as a signed
// 32-bit number). 192.168.1.10 is 7C 05 20 02 0A.
void writeIpv4Field(std::vector<uint8_t>& out, const std::string& text);

// Reads the field; the three top bits are ignored.
std::string readIpv4Field(ReplyReader& reader);

} // namespace Corvane
