#pragma once

#include "device/transport/mdns/DnsMessage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvane::Sim
{

// What one simulated interface announces about itself with DNS service
// discovery over multicast DNS (RFC 6762, RFC 6763): one RTP-MIDI session
// instance of the service type "_apple-midi._udp.local.", the host that
// offers it and the host's IPv4 address.
struct SimServiceRecords
{
    // One DNS label: 1 to 63 bytes, no '.'. It is also the session's display name.
    std::string instanceName;
    // The host, as a name text ending in "." ("sim-127-0-0-2.local.").
    std::string hostName;
    // Dotted IPv4 address of the host (the A record).
    std::string address;
    // The advertised session's control port (SRV); its data port is the next one.
    uint16_t sessionPort = 0;
    // The TXT strings key=value, in this order.
    std::vector<std::pair<std::string, std::string>> text;
    // Seconds the records may be kept; RFC 6762 recommends 120 s for
    // records that name a host.
    uint32_t ttl = 120;

    // "<instanceName>._apple-midi._udp.local."
    std::string instanceFullName() const;
};

// A DNS response as this responder writes it: answers first, then
// additional records (RFC 6763 section 12). Only the record types the
// records above need are written: A, PTR, SRV and TXT.
struct DnsResponse
{
    uint16_t id = 0;
    uint16_t flags = 0x8400; // response, authoritative answer
    std::vector<DnsRecord> answers;
    std::vector<DnsRecord> additional;
};

// The response bytes: header, no questions, the answers and the additional
// records, names uncompressed. Throws std::invalid_argument for a name, TXT
// string or record that DNS cannot carry (an empty or over-long label, a TXT
// string over 255 bytes, a record type it does not write).
std::vector<uint8_t> encodeDnsResponse(const DnsResponse& response);

// The question section of a multicast-DNS query (QR bit clear, standard
// opcode); empty for a response, another opcode or bytes that do not read as
// a query. The unicast-response bit is removed from each question's class.
std::optional<std::vector<DnsQuestion>> readDnsQuery(const std::vector<uint8_t>& bytes);

// DNS names compare without regard to ASCII case (RFC 1035 section 2.3.3).
bool sameDnsName(const std::string& a, const std::string& b);

// Answers multicast-DNS queries about one simulated interface. Pure: bytes
// in, bytes out; its owner receives and sends them.
class SimMdnsResponder
{
public:
    // Checks the records once, so that a bad instance or host name fails here
    // with a clear text (std::invalid_argument) and never on the network.
    explicit SimMdnsResponder(SimServiceRecords records);

    const SimServiceRecords& records() const { return serviceRecords; }

    // The response to a received datagram: the whole set of records when a
    // question asks for the service type (PTR or ANY), the instance (SRV, TXT
    // or ANY) or the host (A or ANY). Empty for anything else, responses of
    // other hosts included.
    std::optional<std::vector<uint8_t>> answerTo(const std::vector<uint8_t>& datagram) const;

    // Unsolicited announcement of the records (RFC 6762 section 8.3).
    std::vector<uint8_t> announcement() const;
    // The same records with TTL 0: the interface is going (RFC 6762 section 10.1).
    std::vector<uint8_t> goodbye() const;

    // The response with the given TTL on every record.
    DnsResponse response(uint32_t ttl) const;

private:
    SimServiceRecords serviceRecords;
};

} // namespace Corvane::Sim
