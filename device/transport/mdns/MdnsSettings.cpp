/*
 * Builds the multicast-DNS settings from the standard group, plus an interface list read from an
 * environment variable when it is set and non-empty. The parser turns that text into distinct
 * dotted addresses in their plain form. When nothing usable remains it yields no list at all, and
 * no list means every usable interface.
 */
#include "device/transport/mdns/MdnsSettings.h"

#include "device/sysex/Ipv4Text.h"
#include "device/sysex/LogStream.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace Corvane
{

MdnsGroup MdnsGroup::standard()
{
    return MdnsGroup{"224.0.0.251", 5353};
}

MdnsSettings MdnsSettings::standard()
{
    MdnsSettings settings{MdnsGroup::standard(), std::nullopt};
    // An unset or empty variable leaves the interfaces empty and logs nothing. A set variable that
    // parses to nothing also ends with no list, but with the parser's warnings.
    if (const char* list = std::getenv(interfacesVariable); list != nullptr && list[0] != '\0')
    {
        settings.interfaces = parseInterfaceList(list);
        if (settings.interfaces)
            LogStream::create(LogLevel::INFO) << "Multicast DNS limited to the interfaces in " << interfacesVariable
                                              << ": " << list;
    }
    return settings;
}

std::optional<std::vector<std::string>> MdnsSettings::parseInterfaceList(std::string_view text)
{
    std::vector<std::string> addresses;
    std::size_t position = 0;
    while (position < text.size())
    {
        // Each separator character ends one entry, so ", " leaves an empty entry between the comma
        // and the blank. For example, "a, b" yields "a", "" and "b", and the empty one is skipped
        // below.
        const std::size_t end = text.find_first_of(", \t", position);
        const std::string entry(text.substr(position, end == std::string_view::npos ? end : end - position));
        // Steps past exactly one separator. When no separator is left, the position jumps to the
        // end and the loop stops after this last entry.
        position = end == std::string_view::npos ? text.size() : end + 1;
        if (entry.empty())
            continue;
        try
        {
            // Written back in its plain form, so "127.000.0.1" and
            // "127.0.0.1" are one interface.
            const std::string address = ipv4ToString(ipv4FromString(entry));
            // Duplicates are checked after rewriting, so the first occurrence keeps its place in
            // the order.
            if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
                addresses.push_back(address);
        }
        catch (const std::invalid_argument&)
        {
            LogStream::create(LogLevel::WARN) << interfacesVariable << ": \"" << entry
                                              << "\" is not an IPv4 interface address; skipped";
        }
    }
    if (addresses.empty())
    {
        // An empty text returns no list silently. Only a text whose every entry was empty or
        // invalid gets this warning.
        if (!text.empty())
            LogStream::create(LogLevel::WARN) << interfacesVariable
                                              << " names no usable address; every usable interface is used";
        return std::nullopt;
    }
    return addresses;
}

} // namespace Corvane
