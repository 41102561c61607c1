#pragma once

#include <asio/ip/address_v4.hpp>
#include <asio/ip/address_v6.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace Corvane
{

// Resource record types this program reads; every other type is kept with no data.
enum DnsRecordType : uint16_t
{
    dnsTypeA = 1,
    dnsTypePtr = 12,
    dnsTypeTxt = 16,
    dnsTypeAaaa = 28,
    dnsTypeSrv = 33,
};

constexpr uint16_t dnsClassIn = 1;

struct DnsQuestion
{
    std::string name;
    uint16_t type = 0;
    uint16_t questionClass = 0;
};

struct DnsSrvData
{
    uint16_t priority = 0;
    uint16_t weight = 0;
    uint16_t port = 0;
    std::string target;
};

struct DnsTxtData
{
    std::unordered_map<std::string, std::string> values;
};

// What a record carries, by type: nothing, A, AAAA, SRV, PTR (a name text) or TXT.
using DnsRecordData =
    std::variant<std::monostate, asio::ip::address_v4, asio::ip::address_v6, DnsSrvData, std::string, DnsTxtData>;

struct DnsRecord
{
    // Labels joined by "." with a "." after the last one; empty for the root name.
    std::string name;
    uint16_t type = 0;
    // As received: the cache-flush bit is not removed.
    uint16_t recordClass = 0;
    uint32_t ttl = 0;
    uint16_t dataLength = 0;
    DnsRecordData data;
};

struct DnsMessage
{
    uint16_t id = 0;
    uint16_t flags = 0;
    // The decoder reads questions but does not keep them.
    std::vector<DnsQuestion> questions;
    // Answers followed by additional records, in message order.
    std::vector<DnsRecord> records;
};

// The service type that network MIDI interfaces announce (RTP-MIDI over DNS-SD).
inline constexpr const char* appleMidiServiceType = "_apple-midi._udp.local.";

// The query sent every cycle: one PTR question for the RTP-MIDI service type,
// class IN with the unicast-response bit clear, so that answers come by multicast.
inline const DnsMessage mdnsQuery{0, 0, {DnsQuestion{appleMidiServiceType, dnsTypePtr, dnsClassIn}}, {}};

} // namespace Corvane
