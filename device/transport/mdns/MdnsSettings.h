#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

    // The standard group. The interfaces are every usable one, unless the
    // environment variable below names a list: then exactly those. The usable
    // ones never include loopback, so this is how the program is pointed at
    // simulated interfaces on this computer.
    static MdnsSettings standard();

    static constexpr const char* interfacesVariable = "LUMARET_MDNS_INTERFACES";

    // Reads a list of dotted IPv4 addresses separated by commas or blanks
    // ("127.0.0.1, 192.168.1.20"). An entry that is not such an address is
    // skipped with a WARN line. Nothing usable: no list (every usable
    // interface).
    static std::optional<std::vector<std::string>> parseInterfaceList(std::string_view text);
};

} // namespace Corvane
