#pragma once

#include "device/transport/mdns/DnsMessage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvane
{

// DNS message codec for multicast DNS (RFC 1035, RFC 6762). Pure functions:
// every read stays inside the given bytes. Compression pointers are followed
// only to targets inside the message, a name has at most 127 labels (so a
// compression loop ends in failure), and every count is checked against the
// bytes that are left.

// Header and questions only; answer counts are written as 0 and names are not
// compressed. Throws std::invalid_argument for a name that no DNS packet can
// carry (a label longer than 63 bytes, an empty label) or too many questions.
std::vector<uint8_t> encodeDnsMessage(const DnsMessage& message);

// Empty when the bytes are not a readable message. Questions are skipped;
// authority records are read and dropped; an unreadable answer drops the whole
// message, an unreadable additional record ends it with what was read before.
std::optional<DnsMessage> decodeDnsMessage(const std::vector<uint8_t>& bytes);

// The name at position as text ("a.b."). On success position moves past the
// name (or 2 bytes past its first compression pointer); on failure the result
// is empty and position does not move. The root name reads as "" with success,
// so callers that must tell the two apart look at the byte first.
std::string readDnsName(const uint8_t* data, size_t size, size_t& position);

// One resource record at position; on success position moves to the end of
// its data, whatever was read inside it.
bool readDnsRecord(const uint8_t* data, size_t size, size_t& position, DnsRecord& record);

} // namespace Corvane
