#pragma once

#include <string>
#include <vector>

namespace Corvane
{

// Whether an interface with these flags (IFF_*) can carry multicast DNS: up
// and multicast-capable, and neither loopback nor point-to-point.
bool isUsableMdnsInterface(unsigned int interfaceFlags);

// Dotted IPv4 addresses of every usable interface, in enumeration order;
// empty when the enumeration fails.
std::vector<std::string> usableIpv4Interfaces();

} // namespace Corvane
