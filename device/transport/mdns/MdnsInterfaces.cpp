/*
 * Lists the dotted IPv4 addresses of the interfaces that can carry multicast DNS. It walks the
 * system's interface enumeration and keeps each IPv4 entry whose flags pass the standalone flag
 * test.
 */
#include "device/transport/mdns/MdnsInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace Corvane
{

bool isUsableMdnsInterface(unsigned int interfaceFlags)
{
    const unsigned int required = IFF_UP | IFF_MULTICAST;
    const unsigned int excluded = IFF_LOOPBACK | IFF_POINTOPOINT;
    return (interfaceFlags & required) == required && (interfaceFlags & excluded) == 0;
}

std::vector<std::string> usableIpv4Interfaces()
{
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;

    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        // Entries with no address, and non-IPv4 entries, are skipped. An interface with several
        // IPv4 addresses therefore appears once per address.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if (!isUsableMdnsInterface(entry->ifa_flags))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
            addresses.emplace_back(text);
    }
    // Reached on every path after a successful getifaddrs. The texts were already copied into the
    // strings, so freeing the list loses nothing.
    freeifaddrs(list);
    return addresses;
}

} // namespace Corvane
