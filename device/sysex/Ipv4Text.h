#pragma once

#include <cstdint>
#include <string>

namespace Corvane
{

// The dotted IPv4 text form shared by every Ethernet setting of the
// second-generation device: a.b.c.d with a in the most significant byte.

// Four unsigned decimal numbers joined by "." (10.0.0.1). Never fails.
std::string ipv4ToString(uint32_t address);

// Parses exactly four dotted decimal numbers of 0 to 255 (at most three
// digits each, nothing before, between or after them). Anything else throws
// std::invalid_argument with a text that names the refused input, so a
// mistyped address is never sent to an interface.
uint32_t ipv4FromString(const std::string& text);

} // namespace Corvane
