/*
 * Encodes the DNS answers of one simulated interface and decodes the queries it may receive,
 * covering only what multicast service discovery of that interface needs. encodeDnsResponse writes
 * a header, then answer and additional records with uncompressed names, through putRecord, putName
 * and putTxt. readDnsQuery gives back only a query's question section. SimMdnsResponder checks its
 * records once at construction. For any matching question it returns the same full record set, and
 * its owner sends the bytes.
 */
#include "tools/sim/SimMdnsResponder.h"

#include "device/transport/mdns/DnsCodec.h"

#include <algorithm>
#include <stdexcept>

namespace Corvane::Sim
{
namespace
{

// Value 255 means ANY, both as a question type and as a question class.
constexpr uint16_t dnsTypeAny = 255;
constexpr uint16_t dnsClassAny = 255;
// A question with this top class bit set asks for a unicast reply. readDnsQuery strips the bit so
// that such a question still compares equal to class IN.
constexpr uint16_t unicastResponseBit = 0x8000;
// Unique records (SRV, TXT, A) carry the cache-flush bit, the shared PTR
// record does not (RFC 6762 section 10.2).
constexpr uint16_t cacheFlushBit = 0x8000;
// QR is the top flag bit and the opcode takes bits 11 to 14. readDnsQuery accepts a message only
// when both are zero, which means a standard query.
constexpr uint16_t responseBit = 0x8000;
constexpr uint16_t opcodeMask = 0x7800;
// The header is six 16-bit fields: id, flags and the question, answer, authority and additional
// counts.
constexpr size_t headerSize = 12;
constexpr size_t maxLabelLength = 63;
constexpr size_t maxNameLength = 255;
constexpr size_t maxTxtStringLength = 255;

// Writes most significant byte first, as DNS requires: 0x1234 becomes 0x12 then 0x34.
void put16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

void put32(std::vector<uint8_t>& out, uint32_t value)
{
    put16(out, static_cast<uint16_t>(value >> 16));
    put16(out, static_cast<uint16_t>(value & 0xFFFF));
}

uint16_t get16(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// Writes each label with a length byte in front and ends the name with a zero byte, without
// compression. For example, "sim.local." becomes 3 s i m 5 l o c a l 0. That is 11 bytes for a
// 10-character text, which is why the limit check adds one.
void putName(std::vector<uint8_t>& out, const std::string& name)
{
    if (name.empty() || name.back() != '.')
        throw std::invalid_argument("DNS name \"" + name + "\" must end in '.'");
    if (name.size() + 1 > maxNameLength)
        throw std::invalid_argument("DNS name \"" + name + "\" is longer than 255 bytes");
    // The trailing '.' means every find succeeds. The root name "." gives an empty first label and
    // is refused.
    size_t start = 0;
    while (start < name.size())
    {
        const size_t dot = name.find('.', start);
        const size_t length = dot - start;
        if (length == 0 || length > maxLabelLength)
            throw std::invalid_argument("DNS name \"" + name + "\" has an empty label or one over 63 bytes");
        out.push_back(static_cast<uint8_t>(length));
        out.insert(out.end(), name.begin() + static_cast<std::ptrdiff_t>(start),
                   name.begin() + static_cast<std::ptrdiff_t>(dot));
        start = dot + 1;
    }
    out.push_back(0);
}

void putTxt(std::vector<uint8_t>& out, const DnsTxtData& txt)
{
    // Sorted, so that the same records always give the same bytes.
    std::vector<std::pair<std::string, std::string>> entries(txt.values.begin(), txt.values.end());
    std::sort(entries.begin(), entries.end());
    // Without this an empty map would write zero RDATA bytes.
    if (entries.empty())
    {
        out.push_back(0); // RFC 6763 section 6.1: an empty TXT record holds one empty string
        return;
    }
    // Each string is key=value after one length byte, so the 255-byte limit includes the key and
    // the '='.
    for (const auto& [key, value] : entries)
    {
        const std::string text = key + "=" + value;
        if (key.empty() || text.size() > maxTxtStringLength)
            throw std::invalid_argument("TXT string \"" + text + "\" has no key or is longer than 255 bytes");
        out.push_back(static_cast<uint8_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
}

// RDATA is built in its own buffer so that its length can be written in front of it. Any type
// other than A, PTR, SRV or TXT throws.
void putRecord(std::vector<uint8_t>& out, const DnsRecord& record)
{
    putName(out, record.name);
    put16(out, record.type);
    put16(out, record.recordClass);
    put32(out, record.ttl);
    std::vector<uint8_t> data;
    switch (record.type)
    {
        case dnsTypeA:
        {
            const auto bytes = std::get<asio::ip::address_v4>(record.data).to_bytes();
            data.assign(bytes.begin(), bytes.end());
            break;
        }
        case dnsTypePtr:
            putName(data, std::get<std::string>(record.data));
            break;
        case dnsTypeSrv:
        {
            const auto& srv = std::get<DnsSrvData>(record.data);
            put16(data, srv.priority);
            put16(data, srv.weight);
            put16(data, srv.port);
            putName(data, srv.target);
            break;
        }
        case dnsTypeTxt:
            putTxt(data, std::get<DnsTxtData>(record.data));
            break;
        default:
            throw std::invalid_argument("DNS record type " + std::to_string(record.type) + " is not written here");
    }
    // RDLENGTH counts only the RDATA bytes, not the name or the fixed fields before them.
    put16(out, static_cast<uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Folds only the letters A to Z. Every other byte compares as it is.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The instance name must be a single label because instanceFullName puts the service type after it
// behind a dot.
void checkLabel(const std::string& label, const char* what)
{
    if (label.empty() || label.size() > maxLabelLength || label.find('.') != std::string::npos)
        throw std::invalid_argument(std::string(what) + " \"" + label +
                                    "\" must be 1 to 63 bytes without '.'");
}

} // namespace

// For example, "Studio" gives "Studio._apple-midi._udp.local.".
std::string SimServiceRecords::instanceFullName() const
{
    return instanceName + "." + appleMidiServiceType;
}

// The counts are checked before they are narrowed to 16 bits. The question and authority counts
// are always written as zero.
std::vector<uint8_t> encodeDnsResponse(const DnsResponse& response)
{
    if (response.answers.size() > 0xFFFF || response.additional.size() > 0xFFFF)
        throw std::invalid_argument("too many DNS records for one message");
    std::vector<uint8_t> out;
    put16(out, response.id);
    put16(out, response.flags);
    put16(out, 0);
    put16(out, static_cast<uint16_t>(response.answers.size()));
    put16(out, 0);
    put16(out, static_cast<uint16_t>(response.additional.size()));
    for (const auto& record : response.answers)
        putRecord(out, record);
    for (const auto& record : response.additional)
        putRecord(out, record);
    return out;
}

// Returns nullopt for a short header, a response, a non-standard opcode, an unreadable name or a
// cut-off type and class. Sections after the questions are not read.
std::optional<std::vector<DnsQuestion>> readDnsQuery(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < headerSize)
        return std::nullopt;
    const uint16_t flags = get16(bytes, 2);
    if ((flags & responseBit) != 0 || (flags & opcodeMask) != 0)
        return std::nullopt;
    const uint16_t count = get16(bytes, 4);
    std::vector<DnsQuestion> questions;
    size_t position = headerSize;
    for (uint16_t i = 0; i < count; ++i)
    {
        if (position >= bytes.size())
            return std::nullopt;
        // readDnsName returns an empty text for the root name. Noting the root first separates
        // that case from a name it could not read.
        const bool root = bytes[position] == 0;
        std::string name = readDnsName(bytes.data(), bytes.size(), position);
        if (name.empty() && !root)
            return std::nullopt;
        // Each question needs four more bytes after its name: two for the type and two for the
        // class.
        if (bytes.size() - position < 4)
            return std::nullopt;
        const uint16_t type = get16(bytes, position);
        const uint16_t questionClass = static_cast<uint16_t>(get16(bytes, position + 2) & ~unicastResponseBit);
        position += 4;
        questions.push_back(DnsQuestion{std::move(name), type, questionClass});
    }
    return questions;
}

bool sameDnsName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// Throws std::invalid_argument for a bad instance label, a bad address, or a host name or TXT
// string that cannot be encoded.
SimMdnsResponder::SimMdnsResponder(SimServiceRecords records) : serviceRecords(std::move(records))
{
    checkLabel(serviceRecords.instanceName, "instance name");
    asio::error_code error;
    asio::ip::make_address_v4(serviceRecords.address, error);
    if (error)
        throw std::invalid_argument("\"" + serviceRecords.address + "\" is no dotted IPv4 address");
    // Encoding once checks the host name and the TXT strings.
    encodeDnsResponse(response(serviceRecords.ttl));
}

// Builds one PTR record as the answer. SRV, TXT and A follow as additional records, all with the
// given TTL, message id 0 and the default flags.
DnsResponse SimMdnsResponder::response(uint32_t ttl) const
{
    const std::string instance = serviceRecords.instanceFullName();
    DnsTxtData txt;
    for (const auto& [key, value] : serviceRecords.text)
        txt.values[key] = value;

    DnsResponse response;
    // The PTR record is shared among all instances of the service type, so it alone has no
    // cache-flush bit.
    response.answers.push_back(DnsRecord{appleMidiServiceType, dnsTypePtr, dnsClassIn, ttl, 0, instance});
    response.additional.push_back(DnsRecord{instance, dnsTypeSrv, dnsClassIn | cacheFlushBit, ttl, 0,
                                            DnsSrvData{0, 0, serviceRecords.sessionPort, serviceRecords.hostName}});
    response.additional.push_back(DnsRecord{instance, dnsTypeTxt, dnsClassIn | cacheFlushBit, ttl, 0, txt});
    response.additional.push_back(DnsRecord{serviceRecords.hostName, dnsTypeA, dnsClassIn | cacheFlushBit, ttl, 0,
                                            asio::ip::make_address_v4(serviceRecords.address)});
    return response;
}

// Walks the questions in order and skips any whose class is neither IN nor ANY. The first question
// about the service type, the instance or the host returns the whole announcement.
std::optional<std::vector<uint8_t>> SimMdnsResponder::answerTo(const std::vector<uint8_t>& datagram) const
{
    const auto questions = readDnsQuery(datagram);
    if (!questions)
        return std::nullopt;
    const std::string instance = serviceRecords.instanceFullName();
    for (const auto& q : *questions)
    {
        if (q.questionClass != dnsClassIn && q.questionClass != dnsClassAny)
            continue;
        const bool any = q.type == dnsTypeAny;
        const bool asked = (sameDnsName(q.name, appleMidiServiceType) && (any || q.type == dnsTypePtr)) ||
                           (sameDnsName(q.name, instance) && (any || q.type == dnsTypeSrv || q.type == dnsTypeTxt)) ||
                           (sameDnsName(q.name, serviceRecords.hostName) && (any || q.type == dnsTypeA));
        if (asked)
            return announcement();
    }
    return std::nullopt;
}

// Uses the configured TTL, 120 seconds unless set otherwise.
std::vector<uint8_t> SimMdnsResponder::announcement() const
{
    return encodeDnsResponse(response(serviceRecords.ttl));
}

// Has the same records as the announcement with TTL 0, so listeners drop them at once.
std::vector<uint8_t> SimMdnsResponder::goodbye() const
{
    return encodeDnsResponse(response(0));
}

} // namespace Corvane::Sim
