/*
 * Builders for DNS test input. fromHex turns hex fixture text into bytes. PacketBuilder appends
 * fields to its byte vector in network order, and each call returns the builder, so a packet is
 * written as one chain of calls. record strings together owner name, type, class, TTL and data
 * length. The static helpers make the data vectors passed to record, and build hands back a copy
 * of the bytes.
 */
#pragma once

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace DnsTest
{

// "00 0C c0 0c" -> bytes; blanks and line breaks are ignored.
inline std::vector<uint8_t> fromHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    // -1 means no nibble is waiting for its partner.
    int high = -1;
    for (char c : text)
    {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw std::invalid_argument("not a hex digit in fixture");
        // Letters of either case map to 10 to 15, so 'c' and 'C' both give 12.
        const int nibble = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        if (high < 0)
            high = nibble;
        else
        {
            // The first nibble goes in the upper half: "c0" gives 0xC0.
            bytes.push_back(static_cast<uint8_t>(high << 4 | nibble));
            high = -1;
        }
    }
    // A leftover nibble means the digits came in an odd count.
    if (high >= 0)
        throw std::invalid_argument("odd number of hex digits in fixture");
    return bytes;
}

// Builds DNS packets byte by byte, for answers of a test responder and for
// packets too large for a hex fixture.
class PacketBuilder
{
public:
    PacketBuilder& header(uint16_t id, uint16_t flags, uint16_t qd, uint16_t an, uint16_t ns, uint16_t ar)
    {
        // Six 16-bit fields in this order, twelve bytes in all.
        u16(id).u16(flags).u16(qd).u16(an).u16(ns).u16(ar);
        return *this;
    }
    PacketBuilder& u8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    PacketBuilder& u16(uint16_t value)
    {
        // Most significant byte first: 0x1234 is written as 12 34.
        bytes.push_back(static_cast<uint8_t>(value >> 8));
        bytes.push_back(static_cast<uint8_t>(value));
        return *this;
    }
    PacketBuilder& u32(uint32_t value)
    {
        // The high half comes first, so 0x00010002 is written as 00 01 00 02.
        u16(static_cast<uint16_t>(value >> 16));
        return u16(static_cast<uint16_t>(value));
    }
    PacketBuilder& raw(const std::vector<uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // Labels of a dotted name, without the terminating zero.
    PacketBuilder& labels(const std::string& name)
    {
        size_t start = 0;
        while (start < name.size())
        {
            size_t end = name.find('.', start);
            if (end == std::string::npos)
                end = name.size();
            // Each label gets a one-byte length in front: "a.bc" gives 01 61 02 62 63. A trailing
            // dot adds nothing.
            u8(static_cast<uint8_t>(end - start));
            bytes.insert(bytes.end(), name.begin() + static_cast<long>(start), name.begin() + static_cast<long>(end));
            start = end + 1;
        }
        return *this;
    }
    PacketBuilder& name(const std::string& dotted) { return labels(dotted).u8(0); }
    // The top two bits are set over the offset: offset 12 gives C0 0C.
    PacketBuilder& pointer(uint16_t offset) { return u16(static_cast<uint16_t>(0xC000 | offset)); }
    // A record with an uncompressed owner name.
    PacketBuilder& record(const std::string& owner, uint16_t type, uint32_t ttl, const std::vector<uint8_t>& data,
                          uint16_t recordClass = 0x8001)
    {
        // The data length is taken from data.size(), so the field always matches the bytes
        // appended after it.
        name(owner).u16(type).u16(recordClass).u32(ttl).u16(static_cast<uint16_t>(data.size()));
        return raw(data);
    }
    size_t size() const { return bytes.size(); }
    std::vector<uint8_t> build() const { return bytes; }

    // Record data helpers.
    static std::vector<uint8_t> nameData(const std::string& dotted) { return PacketBuilder().name(dotted).build(); }
    static std::vector<uint8_t> srvData(uint16_t port, const std::string& target)
    {
        // Priority and weight are both zero; then come the port and the uncompressed target name.
        return PacketBuilder().u16(0).u16(0).u16(port).name(target).build();
    }
    static std::vector<uint8_t> txtData(const std::vector<std::string>& strings)
    {
        PacketBuilder data;
        for (const auto& s : strings)
        {
            // Each string gets its own length byte; an empty list gives empty data.
            data.u8(static_cast<uint8_t>(s.size()));
            data.bytes.insert(data.bytes.end(), s.begin(), s.end());
        }
        return data.build();
    }

private:
    std::vector<uint8_t> bytes;
};

} // namespace DnsTest
