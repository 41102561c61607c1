/*
 * Tests the mDNS packet codec through its free functions. It checks exact encoding of the standard
 * query, refusal of names that cannot be encoded, decoding of a compressed announcement,
 * single-name reads with readDnsName, and how malformed packets are rejected or partly accepted.
 * Packets are built from hex text with fromHex or with PacketBuilder. Tables of cases carry a
 * label that is printed on failure.
 */
#include "device/transport/mdns/DnsCodec.h"

#include "support/DnsTestPackets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace Corvane;
using DnsTest::fromHex;
using DnsTest::PacketBuilder;

namespace
{

// One answer from an interface: PTR answer, then SRV, TXT and A as additional
// records, with the names compressed the way responders do.
const std::vector<uint8_t> announcement = fromHex(
    "0000 8400 0000 0001 0000 0003"
    // 12: PTR _apple-midi._udp.local. -> Studio.<12>
    "0B 5F6170706C652D6D696469 04 5F756470 05 6C6F63616C 00 000C 0001 00001194 0009"
    "06 53747564696F C00C"
    // 55: SRV <46> priority 0 weight 0 port 5010 target host.<29>
    "C02E 0021 8001 00000078 000D 0000 0000 1392 04 686F7374 C01D"
    // 80: TXT <46> "f=1" "s=ab"
    "C02E 0010 8001 00001194 0009 03 663D31 04 733D6162"
    // 101: A <73> 192.168.1.23
    "C049 0001 8001 00000078 0004 C0A80117");

// One readDnsName call: read from bytes at start, then compare the returned text and the moved
// position.
struct NameCase
{
    const char* what;
    std::vector<uint8_t> bytes;
    // Offset handed to readDnsName. On failure the position must still equal it.
    size_t start;
    std::optional<std::string> text; // nullopt: the name fails
    size_t end;                      // position after a successful read
};

// Builds count one-letter labels and a terminating zero. For example, 127 labels take 127 × 2 + 1
// = 255 bytes, which is the expected end position; 128 labels take 257 bytes and must fail.
std::vector<uint8_t> labelsThenEnd(size_t count)
{
    PacketBuilder packet;
    for (size_t i = 0; i < count; ++i)
        packet.labels("a");
    return packet.u8(0).build();
}

// Puts the name "b." at offset 0, fills with 0xEE up to padding bytes, and appends tail at offset
// padding. A C000 pointer in the tail therefore jumps back to "b.". The padding must be at least
// 3, or resize would cut the name off.
std::vector<uint8_t> padded(size_t padding, const std::vector<uint8_t>& tail)
{
    std::vector<uint8_t> bytes = fromHex("01 62 00"); // "b." at offset 0, target of tail pointers
    bytes.resize(padding, 0xEE);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// After the jump, the 193 'z' bytes and the final zero make up one label. The expected position is
// 2, just past the two pointer bytes, because a read that follows a pointer stops there.
std::vector<uint8_t> pointerAtPointer()
{
    // 0: pointer to 2; 2: a pointer-looking byte 0xC1, read as a 193-byte label.
    std::vector<uint8_t> bytes = fromHex("C002 C1");
    bytes.insert(bytes.end(), 193, 'z');
    bytes.push_back(0);
    return bytes;
}

std::string repeat(const std::string& part, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += part;
    return text;
}

} // namespace

// The exact bytes: a header with one question, then the PTR question for the service name in class
// IN, the same name the announcement carries.
TEST(DnsCodecTest, QueryEncodesToTheFortyBytesOfTheStandardQuery)
{
    EXPECT_EQ(encodeDnsMessage(mdnsQuery),
              fromHex("0000 0000 0001 0000 0000 0000"
                      "0B 5F6170706C652D6D696469 04 5F756470 05 6C6F63616C 00 000C 0001"));
}

TEST(DnsCodecTest, EncoderRefusesNamesNoPacketCanCarry)
{
    // A 64-byte label is one byte over the 63 a length byte may announce, and "a..local." holds an
    // empty label; both must throw instead of producing a packet.
    for (const std::string& name : {std::string(64, 'x') + ".local.", std::string("a..local.")})
    {
        DnsMessage message;
        message.questions.push_back({name, dnsTypePtr, dnsClassIn});
        EXPECT_THROW(encodeDnsMessage(message), std::invalid_argument) << name;
    }
}

TEST(DnsCodecTest, DecodesCompressedPtrSrvTxtAndA)
{
    const auto message = decodeDnsMessage(announcement);
    ASSERT_TRUE(message);
    // One answer and three additional records come back as one list of four, in packet order.
    EXPECT_EQ(message->flags, 0x8400);
    EXPECT_TRUE(message->questions.empty());
    ASSERT_EQ(message->records.size(), 4u);

    const auto& ptr = message->records[0];
    EXPECT_EQ(ptr.name, "_apple-midi._udp.local.");
    EXPECT_EQ(ptr.type, dnsTypePtr);
    EXPECT_EQ(ptr.recordClass, 1);
    EXPECT_EQ(ptr.ttl, 4500u);
    EXPECT_EQ(std::get<std::string>(ptr.data), "Studio._apple-midi._udp.local.");

    const auto& srv = message->records[1];
    EXPECT_EQ(srv.name, "Studio._apple-midi._udp.local.");
    // The class is kept raw, so the mDNS cache-flush bit stays visible to the caller next to class
    // IN.
    EXPECT_EQ(srv.recordClass, 0x8001) << "the cache-flush bit stays";
    EXPECT_EQ(srv.dataLength, 13);
    EXPECT_EQ(std::get<DnsSrvData>(srv.data).port, 5010);
    EXPECT_EQ(std::get<DnsSrvData>(srv.data).target, "host.local.");

    const auto& txt = std::get<DnsTxtData>(message->records[2].data).values;
    EXPECT_EQ(txt, (std::unordered_map<std::string, std::string>{{"f", "1"}, {"s", "ab"}}));

    const auto& a = message->records[3];
    EXPECT_EQ(a.name, "host.local.");
    EXPECT_EQ(a.ttl, 120u);
    EXPECT_EQ(std::get<asio::ip::address_v4>(a.data).to_string(), "192.168.1.23");
}

TEST(DnsCodecTest, NamesAreReadWithinTheirBounds)
{
    // The 2047/2048/2049 cases mark an offset bound: a label may start at 2047 but not at 2048,
    // and the root byte is accepted at 2048 but not at 2049. The zero-byte case shows the text
    // ending at the zero inside the label, with no dot, while the position still moves past the
    // whole name to 5.
    const std::vector<NameCase> cases = {
        {"plain", fromHex("01 61 01 62 00"), 0, "a.b.", 5},
        {"root", fromHex("00"), 0, "", 1},
        {"pointer to a name ending in a pointer", fromHex("01 61 00 01 62 C000 C003"), 7, "b.a.", 9},
        {"pointer straight at a pointer reads its first byte as a length", pointerAtPointer(), 0,
         std::string(193, 'z') + ".", 2},
        {"pointer target equal to the size", fromHex("01 61 C004"), 0, std::nullopt, 0},
        {"pointer missing its second byte", fromHex("01 61 C0"), 0, std::nullopt, 0},
        {"label past the end", fromHex("05 61 62"), 0, std::nullopt, 0},
        {"no terminating zero", fromHex("01 61"), 0, std::nullopt, 0},
        {"compression loop", fromHex("01 61 C000"), 0, std::nullopt, 0},
        {"label with a zero byte ends the text", fromHex("03 61 00 62 00"), 0, "a", 5},
        {"127 labels", labelsThenEnd(127), 0, repeat("a.", 127), 255},
        {"128 labels", labelsThenEnd(128), 0, std::nullopt, 0},
        {"label at offset 2047", padded(2047, fromHex("01 61 C000")), 2047, "a.b.", 2051},
        {"label at offset 2048", padded(2048, fromHex("01 61 C000")), 2048, std::nullopt, 0},
        {"end at offset 2048", padded(2048, fromHex("00")), 2048, "", 2049},
        {"end at offset 2049", padded(2049, fromHex("00")), 2049, std::nullopt, 0},
        {"start past the end", fromHex("00"), 1, std::nullopt, 0},
    };
    for (const auto& c : cases)
    {
        // position is passed by reference and moves only on success.
        size_t position = c.start;
        const std::string text = readDnsName(c.bytes.data(), c.bytes.size(), position);
        if (c.text)
        {
            EXPECT_EQ(text, *c.text) << c.what;
            EXPECT_EQ(position, c.end) << c.what;
        }
        else
        {
            EXPECT_EQ(text, "") << c.what;
            EXPECT_EQ(position, c.start) << c.what << ": a failed read does not move";
        }
    }
}

TEST(DnsCodecTest, HostilePacketsAreRejected)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each packet claims more than it holds, or uses a name that is empty, loops or points outside
    // the packet; decodeDnsMessage must return an empty optional for all of them.
    const std::vector<Case> cases = {
        {"11 bytes", fromHex("0000 8400 0000 0001 0000 00")},
        {"question count larger than the packet", fromHex("0000 0000 FFFF 0000 0000 0000 01 61 00 000C 0001")},
        {"root question name", fromHex("0000 0000 0001 0000 0000 0000 00 000C 0001")},
        {"question without type and class", fromHex("0000 0000 0001 0000 0000 0000 01 61 00 000C")},
        {"answer count larger than the packet", fromHex("0000 8400 0000 0005 0000 0000 01 61 00 0001 0001 00000078 "
                                                        "0004 0A000001")},
        {"answer data longer than the packet", fromHex("0000 8400 0000 0001 0000 0000 01 61 00 0001 0001 00000078 "
                                                       "0010 0A000001")},
        {"answer cut inside its fixed fields", fromHex("0000 8400 0000 0001 0000 0000 01 61 00 0001 0001 0000")},
        {"answer name in a compression loop", fromHex("0000 8400 0000 0001 0000 0000 01 61 C00C 0001 0001 00000078 "
                                                      "0004 0A000001")},
        {"answer name pointing past the end", fromHex("0000 8400 0000 0001 0000 0000 C0FF 0001 0001 00000078 0004 "
                                                      "0A000001")},
    };
    // The bytes print as a message; only the absence of a decoded message is checked.
    for (const auto& c : cases)
        EXPECT_FALSE(decodeDnsMessage(c.bytes)) << c.what;
}

TEST(DnsCodecTest, AuthorityRecordsAreSkippedAndABadAdditionalRecordEndsTheMessage)
{
    auto a = [](const char* owner, std::vector<uint8_t> address) {
        return PacketBuilder().record(owner, dnsTypeA, 120, address).build();
    };
    // One answer, two authority and two additional records are declared. The last additional
    // record announces 9 data bytes but carries 2.
    const auto packet = PacketBuilder()
                            .header(0, 0x8400, 0, 1, 2, 2)
                            .raw(a("an.", {10, 0, 0, 1}))
                            .raw(a("ns1.", {10, 0, 0, 2}))
                            .raw(a("ns2.", {10, 0, 0, 3}))
                            .raw(a("ar.", {10, 0, 0, 4}))
                            .raw(fromHex("01 62 00 0001 0001 00000078 0009 0A00")) // cut short
                            .build();
    const auto message = decodeDnsMessage(packet);
    ASSERT_TRUE(message);
    // The authority records are read past but not kept, and the cut-short additional record ends
    // decoding without losing what came before it.
    ASSERT_EQ(message->records.size(), 2u);
    EXPECT_EQ(message->records[0].name, "an.");
    EXPECT_EQ(message->records[1].name, "ar.");
}

TEST(DnsCodecTest, RecordDataOfTheWrongLengthGivesEmptyValuesAndKeepsThePosition)
{
    // A with RDLENGTH 5, SRV with RDLENGTH 7, then a good A that must still be found.
    const auto packet = PacketBuilder()
                            .header(0, 0x8400, 0, 3, 0, 0)
                            .record("a.", dnsTypeA, 120, {10, 0, 0, 1, 9})
                            .record("s.", dnsTypeSrv, 120, {0, 0, 0, 0, 0x13, 0x92, 0})
                            .record("b.", dnsTypeA, 120, {10, 0, 0, 2})
                            .build();
    // The record data length is used to step to the next record, even when the A or SRV data
    // cannot be read at that length. That is why the third record still decodes as 10.0.0.2.
    const auto message = decodeDnsMessage(packet);
    ASSERT_TRUE(message);
    ASSERT_EQ(message->records.size(), 3u);
    // An A record of 5 bytes gives the zero address, and its dataLength still reports 5.
    EXPECT_EQ(std::get<asio::ip::address_v4>(message->records[0].data).to_string(), "0.0.0.0");
    EXPECT_EQ(message->records[0].dataLength, 5);
    EXPECT_EQ(std::get<DnsSrvData>(message->records[1].data).port, 0);
    EXPECT_EQ(std::get<DnsSrvData>(message->records[1].data).target, "");
    EXPECT_EQ(std::get<asio::ip::address_v4>(message->records[2].data).to_string(), "10.0.0.2");
}

TEST(DnsCodecTest, TxtStringsFollowKeyValueRules)
{
    const std::vector<uint8_t> weird = {'k', 0x01, 'y', '=', 'z'};
    // Strings in order: "f=1"; "s" without '=' (empty value); "=x" (empty key); a key holding byte
    // 0x01; then "f=2".
    auto data = PacketBuilder::txtData({"f=1", "s", "=x"});
    data.push_back(static_cast<uint8_t>(weird.size()));
    data.insert(data.end(), weird.begin(), weird.end());
    const auto tail = PacketBuilder::txtData({"f=2"});
    data.insert(data.end(), tail.begin(), tail.end());
    data.push_back(0);                   // empty string: skipped
    data.insert(data.end(), {9, 'a'});   // longer than what is left: reading stops

    const auto packet = PacketBuilder().header(0, 0x8400, 0, 1, 0, 0).record("t.", dnsTypeTxt, 120, data).build();
    const auto message = decodeDnsMessage(packet);
    ASSERT_TRUE(message);
    // The later f replaces the earlier one, and "=x" and the key holding 0x01 leave nothing
    // behind.
    EXPECT_EQ(std::get<DnsTxtData>(message->records[0].data).values,
              (std::unordered_map<std::string, std::string>{{"f", "2"}, {"s", ""}}));
}
