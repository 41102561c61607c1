#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvane
{

// Where multicast DNS is spoken: the group and port every socket joins and
// queries go to.
struct MdnsGroup
{
    std::string address;
    uint16_t port = 0;

    // 224.0.0.251 port 5353 (RFC 6762).
    static MdnsGroup standard();
};

// Which interfaces discovery uses and on which group. Only the program uses
// the standard settings; tests name their own group port and interface so
// that nothing leaves the loopback interface.
struct MdnsSettings
{
    MdnsGroup group;
    // Dotted IPv4 interface addresses, used exactly as given. Empty optional:
    // every usable IPv4 interface of the computer, looked up every cycle so
    // that interfaces that come up later are joined too.
    std::optional<std::vector<std::string>> interfaces;

    static MdnsSettings standard();
};

} // namespace Corvane
