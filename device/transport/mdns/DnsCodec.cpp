/*
 * Converts between DNS wire format and DnsMessage for multicast DNS. Queries are built from a
 * header and uncompressed questions. Received messages are read into a flat list of records:
 * decoding walks the header, skips the questions, then reads each section with readDnsRecord.
 * readDnsRecord reads the owner name, the fixed fields and type-specific data. Every name goes
 * through readName, which follows compression pointers and bounds the walk by label count and
 * offset.
 */
#include "device/transport/mdns/DnsCodec.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Corvane
{
namespace
{

// A name may not have more labels than this; it also ends every compression loop.
constexpr size_t maxNameLabels = 127;
// Names are only read in the first 2 KiB of a message: a terminating zero byte
// may lie at this offset at most, a label's length byte only below it.
constexpr size_t maxNameOffset = 2048;
// Id, flags and four section counts, two bytes each.
constexpr size_t headerSize = 12;
// Smallest question: a root name, type and class.
constexpr size_t minQuestionSize = 5;
// Smallest record: a root name, type, class, TTL and data length.
constexpr size_t minRecordSize = 11;
// Type, class, TTL and data length: 2 + 2 + 4 + 2 bytes after a record's name.
constexpr size_t recordFixedSize = 10;
// A length byte at or above this begins a two-byte compression pointer whose low 14 bits give the
// target offset.
constexpr uint8_t pointerMark = 0xC0;
constexpr size_t maxLabelLength = 63;

uint16_t read16(const uint8_t* data)
{
    return static_cast<uint16_t>((data[0] << 8) | data[1]);
}

uint32_t read32(const uint8_t* data)
{
    return (static_cast<uint32_t>(data[0]) << 24) | (static_cast<uint32_t>(data[1]) << 16) |
           (static_cast<uint32_t>(data[2]) << 8) | data[3];
}

// Writes the low 16 bits big-endian: 0x1234 gives 0x12 then 0x34. Higher bits are dropped, so
// callers check ranges first.
void write16(std::vector<uint8_t>& out, size_t value)
{
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Each dot-separated label goes out as a length byte and its bytes, ended by a zero: "a.bc" gives
// 01 'a' 02 'b' 'c' 00. A trailing dot ends the loop, so "a." encodes like "a". An empty name
// writes only the zero.
void writeName(std::vector<uint8_t>& out, const std::string& name)
{
    size_t start = 0;
    while (start < name.size())
    {
        size_t end = name.find('.', start);
        if (end == std::string::npos)
            end = name.size();
        const size_t length = end - start;
        if (length == 0)
            throw std::invalid_argument("DNS name \"" + name + "\" has an empty label");
        if (length > maxLabelLength)
            throw std::invalid_argument("DNS name \"" + name + "\" has a label longer than 63 bytes");
        out.push_back(static_cast<uint8_t>(length));
        out.insert(out.end(), name.begin() + static_cast<std::ptrdiff_t>(start),
                   name.begin() + static_cast<std::ptrdiff_t>(end));
        start = end + 1;
    }
    out.push_back(0);
}

// Reads a name; nullopt on failure. The text is capped at the message size, so
// a hostile name can never make it larger than the packet it came in.
std::optional<std::string> readName(const uint8_t* data, size_t size, size_t& position)
{
    // Reused per thread so repeated reads need not allocate; the result is copied out at the end.
    thread_local std::string text;
    text.clear();
    text.reserve(size);

    size_t offset = position;
    size_t resumeAt = 0;
    bool jumped = false;
    // Right after a pointer the byte at the target is a label length, never
    // another pointer; so every jump reads a label, and the label limit bounds
    // the walk.
    bool atPointerTarget = false;
    size_t labels = 0;
    bool full = false;

    for (;;)
    {
        if (offset >= size)
            return std::nullopt;
        const uint8_t length = data[offset];

        if (length >= pointerMark && !atPointerTarget)
        {
            if (offset + 1 >= size)
                return std::nullopt;
            // For example, C0 0C points to offset 12, the first byte after the header.
            const size_t target = (static_cast<size_t>(length & 0x3F) << 8) | data[offset + 1];
            if (target >= size)
                return std::nullopt;
            // Only the first pointer sets the resume point: after any chain of jumps, position
            // lands 2 bytes past that pointer.
            if (!jumped)
            {
                resumeAt = offset + 2;
                jumped = true;
            }
            offset = target;
            atPointerTarget = true;
            continue;
        }

        if (length == 0)
        {
            if (offset > maxNameOffset)
                return std::nullopt;
            position = jumped ? resumeAt : offset + 1;
            break;
        }

        atPointerTarget = false;
        // Labels count across jumps, so a pointer loop that reads one label per jump ends at the
        // 128th label at the latest.
        if (++labels > maxNameLabels)
            return std::nullopt;
        if (offset >= maxNameOffset || offset + length + 1 > size)
            return std::nullopt;

        // Once the text is full the walk goes on, checking labels and finding the end, but keeps
        // no more bytes. With size 20 and 15 bytes kept, a 6-byte label leaves space 5: 7 do not
        // fit, so 5 label bytes are appended without a dot.
        if (!full)
        {
            const char* label = reinterpret_cast<const char*>(data + offset + 1);
            const size_t space = size - text.size();
            if (static_cast<size_t>(length) + 1 <= space)
            {
                text.append(label, length);
                text.push_back('.');
            }
            else
            {
                text.append(label, std::min<size_t>(length, space));
                full = true;
            }
        }
        offset += static_cast<size_t>(length) + 1;
    }

    // A label holding a zero byte ends the text there.
    return std::string(text.c_str());
}

// TXT data is a run of length-prefixed key=value strings. A string running past end stops the read
// with what came before. Empty strings, keys holding bytes outside printable ASCII and strings
// starting with '=' are skipped. Without '=' the value is empty; a repeated key keeps its last
// value.
DnsTxtData readTxt(const uint8_t* data, size_t end)
{
    DnsTxtData txt;
    size_t offset = 0;
    while (offset < end)
    {
        const size_t length = data[offset++];
        if (length > end - offset)
            break;
        const uint8_t* string = data + offset;
        offset += length;
        if (length == 0)
            continue;

        size_t equals = length;
        bool printable = true;
        for (size_t i = 0; i < length; ++i)
        {
            if (string[i] == '=')
            {
                equals = i;
                break;
            }
            if (string[i] < 0x20 || string[i] > 0x7E)
            {
                printable = false;
                break;
            }
        }
        if (!printable || equals == 0)
            continue;

        std::string key(reinterpret_cast<const char*>(string), equals);
        std::string value;
        if (equals < length)
            value.assign(reinterpret_cast<const char*>(string + equals + 1), length - equals - 1);
        txt.values[std::move(key)] = std::move(value);
    }
    return txt;
}

} // namespace

std::vector<uint8_t> encodeDnsMessage(const DnsMessage& message)
{
    // Checked before writing because write16 would keep only the low 16 bits of the count.
    if (message.questions.size() > std::numeric_limits<uint16_t>::max())
        throw std::invalid_argument("DNS message has more than 65535 questions");

    std::vector<uint8_t> out;
    out.reserve(headerSize + 64 * message.questions.size());
    write16(out, message.id);
    write16(out, message.flags);
    write16(out, message.questions.size());
    write16(out, 0);
    write16(out, 0);
    write16(out, 0);
    for (const auto& question : message.questions)
    {
        writeName(out, question.name);
        write16(out, question.type);
        write16(out, question.questionClass);
    }
    return out;
}

std::string readDnsName(const uint8_t* data, size_t size, size_t& position)
{
    auto name = readName(data, size, position);
    return name ? std::move(*name) : std::string();
}

bool readDnsRecord(const uint8_t* data, size_t size, size_t& position, DnsRecord& record)
{
    // Works on a copy, so position moves only when the whole record reads.
    size_t offset = position;
    auto name = readName(data, size, offset);
    if (!name)
        return false;
    if (size - offset < recordFixedSize)
        return false;

    const uint16_t type = read16(data + offset);
    const uint16_t recordClass = read16(data + offset + 2);
    const uint32_t ttl = read32(data + offset + 4);
    const uint16_t dataLength = read16(data + offset + 8);
    offset += recordFixedSize;
    // Ensures all dataLength bytes of record data lie inside the message before any type is
    // parsed.
    if (size - offset < dataLength)
        return false;

    const uint8_t* rdata = data + offset;
    DnsRecordData value;
    switch (type)
    {
        case dnsTypeA:
            // An A record of any other length still reads, with a default-constructed address.
            if (dataLength == 4)
                value = asio::ip::address_v4({rdata[0], rdata[1], rdata[2], rdata[3]});
            else
                value = asio::ip::address_v4();
            break;
        case dnsTypePtr:
        {
            // The name is read against the whole message, not just the record data, so pointers to
            // earlier names resolve; a failed read gives an empty string.
            size_t at = offset;
            value = dataLength >= 2 ? readDnsName(data, size, at) : std::string();
            break;
        }
        case dnsTypeTxt:
            value = readTxt(rdata, dataLength);
            break;
        case dnsTypeAaaa:
        {
            asio::ip::address_v6::bytes_type bytes{};
            // Other lengths leave the bytes zero.
            if (dataLength == bytes.size())
                std::copy(rdata, rdata + bytes.size(), bytes.begin());
            value = asio::ip::address_v6(bytes);
            break;
        }
        case dnsTypeSrv:
        {
            DnsSrvData srv;
            // Priority, weight and port take 6 bytes; the target name follows and, as with PTR,
            // may point anywhere in the message.
            if (dataLength >= 8)
            {
                srv.priority = read16(rdata);
                srv.weight = read16(rdata + 2);
                srv.port = read16(rdata + 4);
                size_t at = offset + 6;
                srv.target = readDnsName(data, size, at);
            }
            value = std::move(srv);
            break;
        }
        // Other types keep default data but are still returned with their type and data length.
        default:
            break;
    }

    record.name = std::move(*name);
    record.type = type;
    record.recordClass = recordClass;
    record.ttl = ttl;
    record.dataLength = dataLength;
    record.data = std::move(value);
    // Position follows dataLength, not what the nested reads consumed, so a name inside the data
    // never shifts the next record.
    position = offset + dataLength;
    return true;
}

std::optional<DnsMessage> decodeDnsMessage(const std::vector<uint8_t>& bytes)
{
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    if (size < headerSize)
        return std::nullopt;

    DnsMessage message;
    message.id = read16(data);
    message.flags = read16(data + 2);
    const uint16_t questionCount = read16(data + 4);
    const uint16_t answerCount = read16(data + 6);
    const uint16_t authorityCount = read16(data + 8);
    const uint16_t additionalCount = read16(data + 10);
    size_t offset = headerSize;

    for (uint16_t i = 0; i < questionCount; ++i)
    {
        if (size - offset < minQuestionSize)
            return std::nullopt;
        auto name = readName(data, size, offset);
        // A question named by the root alone fails the whole message, as does any unreadable one.
        if (!name || name->empty())
            return std::nullopt;
        if (size - offset < 4)
            return std::nullopt;
        // Type and class are skipped, not kept.
        offset += 4;
    }

    for (uint16_t i = 0; i < answerCount; ++i)
    {
        DnsRecord record;
        if (size - offset < minRecordSize || !readDnsRecord(data, size, offset, record))
            return std::nullopt;
        message.records.push_back(std::move(record));
    }

    // Authority records are read only to reach the additional section; an unreadable one ends
    // decoding with the answers read so far.
    for (uint16_t i = 0; i < authorityCount; ++i)
    {
        DnsRecord record;
        if (size - offset < minRecordSize || !readDnsRecord(data, size, offset, record))
            return message;
    }

    for (uint16_t i = 0; i < additionalCount; ++i)
    {
        DnsRecord record;
        if (size - offset < minRecordSize || !readDnsRecord(data, size, offset, record))
            return message;
        message.records.push_back(std::move(record));
    }
    return message;
}

} // namespace Corvane
