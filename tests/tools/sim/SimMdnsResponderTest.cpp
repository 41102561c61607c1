/*
 * Checks the simulator's multicast DNS responder from outside. Its announcement and goodbye are
 * decoded with the program's own DNS codec and compared field by field. Queries are built by hand
 * as raw datagrams; each must get either no answer or exactly the announcement bytes. Record sets
 * that DNS cannot encode must be refused when the responder is constructed.
 */
#include "device/transport/mdns/DnsCodec.h"
#include "tools/sim/SimMdnsResponder.h"

#include "support/Hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Corvane;
using namespace Corvane::Sim;

namespace
{

// Records whose names and text fit DNS limits; the refusal test changes one field at a time from
// here.
SimServiceRecords studioRecords()
{
    SimServiceRecords records;
    records.instanceName = "Studio";
    records.hostName = "h.local.";
    records.address = "127.0.0.2";
    records.sessionPort = 5004;
    records.text = {{"f", "Box"}, {"s", "00012345"}};
    return records;
}

// A query with one question (name as DNS labels in hex, then type and class).
std::vector<uint8_t> query(const std::string& question, const std::string& flags = "00 00")
{
    // The header is id 0, the given flags, one question, and no answer, authority or additional
    // records; the question follows it.
    return hex("00 00 " + flags + " 00 01 00 00 00 00 00 00 " + question);
}

const std::string serviceName = "0B 5F 61 70 70 6C 65 2D 6D 69 64 69 04 5F 75 64 70 05 6C 6F 63 61 6C 00";
// The instance name is one length-prefixed label in front of the service name.
const std::string studioName = "06 53 74 75 64 69 6F " + serviceName;
const std::string hostName = "01 68 05 6C 6F 63 61 6C 00";

} // namespace

TEST(SimMdnsResponder, AnnouncementReadsAsTheRecordsTheManagerStores)
{
    const SimMdnsResponder responder(studioRecords());
    const auto bytes = responder.announcement();
    // Response, authoritative; no questions, one answer, three additional records.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12), hex("00 00 84 00 00 00 00 01 00 00 00 03"));

    const auto message = decodeDnsMessage(bytes);
    ASSERT_TRUE(message.has_value());
    ASSERT_EQ(message->records.size(), 4u);
    const auto& ptr = message->records[0];
    EXPECT_EQ(ptr.name, "_apple-midi._udp.local.");
    EXPECT_EQ(ptr.type, dnsTypePtr);
    EXPECT_EQ(std::get<std::string>(ptr.data), "Studio._apple-midi._udp.local.");

    const auto& srv = message->records[1];
    EXPECT_EQ(srv.name, "Studio._apple-midi._udp.local.");
    EXPECT_EQ(srv.type, dnsTypeSrv);
    EXPECT_EQ(srv.recordClass, 0x8001); // cache flush: the interface owns these records
    EXPECT_EQ(std::get<DnsSrvData>(srv.data).port, 5004);
    EXPECT_EQ(std::get<DnsSrvData>(srv.data).target, "h.local.");

    const auto& txt = message->records[2];
    EXPECT_EQ(txt.name, "Studio._apple-midi._udp.local.");
    EXPECT_EQ(std::get<DnsTxtData>(txt.data).values,
              (std::unordered_map<std::string, std::string>{{"f", "Box"}, {"s", "00012345"}}));

    const auto& a = message->records[3];
    EXPECT_EQ(a.name, "h.local.");
    EXPECT_EQ(a.dataLength, 4);
    EXPECT_EQ(std::get<asio::ip::address_v4>(a.data).to_string(), "127.0.0.2");

    // Every record carries TTL 120. Below, the A record is the last 23 bytes: 9 for the host name,
    // 2 for the type, 2 for the class, 4 for the TTL, 2 for the length and 4 for the address.
    for (const auto& record : message->records)
        EXPECT_EQ(record.ttl, 120u);
    // The A record as it travels: name, type 1, class IN with cache flush, TTL 120, 4 bytes.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 23, bytes.end()),
              hex(hostName + " 00 01 80 01 00 00 00 78 00 04 7F 00 00 02"));
}

TEST(SimMdnsResponder, GoodbyeCarriesTheSameRecordsWithTtlZero)
{
    const SimMdnsResponder responder(studioRecords());
    const auto goodbye = decodeDnsMessage(responder.goodbye());
    const auto hello = decodeDnsMessage(responder.announcement());
    ASSERT_TRUE(goodbye && hello);
    ASSERT_EQ(goodbye->records.size(), hello->records.size());
    // Only names, types and TTLs are compared; a TTL of zero tells listeners to drop each record
    // at once.
    for (std::size_t i = 0; i < goodbye->records.size(); ++i)
    {
        EXPECT_EQ(goodbye->records[i].name, hello->records[i].name);
        EXPECT_EQ(goodbye->records[i].type, hello->records[i].type);
        EXPECT_EQ(goodbye->records[i].ttl, 0u);
    }
}

TEST(SimMdnsResponder, AnswersOnlyQuestionsAboutItself)
{
    const SimMdnsResponder responder(studioRecords());
    struct Case
    {
        const char* what;
        std::vector<uint8_t> datagram;
        bool answered;
    };
    // Name matching ignores letter case, and the unicast-response bit on the class does not stop
    // an answer. No answer is given for AAAA, other services, other classes, responses, inverse
    // queries, or datagrams shorter than their header claims; eleven bytes is one short of the
    // 12-byte header.
    const Case cases[] = {
        {"the program's query", encodeDnsMessage(mdnsQuery), true},
        {"service, type ANY", query(serviceName + " 00 FF 00 01"), true},
        {"service in capitals, unicast-response bit", query("0B 5F 41 50 50 4C 45 2D 4D 49 44 49 04 5F 55 44 50 05 4C 4F 43 41 4C 00 00 0C 80 01"), true},
        {"instance SRV", query(studioName + " 00 21 00 01"), true},
        {"instance TXT", query(studioName + " 00 10 00 01"), true},
        {"host A", query(hostName + " 00 01 00 01"), true},
        {"host AAAA", query(hostName + " 00 1C 00 01"), false},
        {"another service", query("05 5F 68 74 74 70 04 5F 74 63 70 05 6C 6F 63 61 6C 00 00 0C 00 01"), false},
        {"service, class CHAOS", query(serviceName + " 00 0C 00 03"), false},
        {"a response naming the service", query(serviceName + " 00 0C 00 01", "84 00"), false},
        {"an inverse query", query(serviceName + " 00 0C 00 01", "08 00"), false},
        {"question cut short", query(serviceName + " 00 0C"), false},
        {"question count beyond the bytes", hex("00 00 00 00 00 02 00 00 00 00 00 00"), false},
        {"eleven bytes", hex("00 00 00 00 00 01 00 00 00 00 00"), false},
        {"second question, its name compressed",
         hex("00 00 00 00 00 02 00 00 00 00 00 00 " + serviceName + " 00 1C 00 01 C0 0C 00 0C 00 01"), true},
    };
    // In the last case the first question asks for AAAA and goes unanswered. The second question
    // names the service through the pointer C0 0C, that is, offset 12, where the first name starts
    // after the header. Following that pointer is what gets it answered.
    for (const auto& c : cases)
    {
        const auto answer = responder.answerTo(c.datagram);
        EXPECT_EQ(answer.has_value(), c.answered) << c.what;
        if (answer)
        {
            EXPECT_EQ(*answer, responder.announcement()) << c.what;
        }
    }
}

TEST(SimMdnsResponder, RefusesRecordsThatDnsCannotCarry)
{
    // Builds a record set that differs from studioRecords() in one field.
    const auto with = [](auto change) {
        auto records = studioRecords();
        change(records);
        return records;
    };
    // Refused: a dot inside the instance label; an empty or 64-character label; a host name
    // without its closing dot or with an empty label; a three-part address; an empty text key; and
    // a text string of 2 + 254 = 256 bytes, more than a length byte can count.
    const SimServiceRecords bad[] = {
        with([](SimServiceRecords& r) { r.instanceName = "Studio.A"; }),
        with([](SimServiceRecords& r) { r.instanceName = ""; }),
        with([](SimServiceRecords& r) { r.instanceName = std::string(64, 'x'); }),
        with([](SimServiceRecords& r) { r.hostName = "h.local"; }),
        with([](SimServiceRecords& r) { r.hostName = "h..local."; }),
        with([](SimServiceRecords& r) { r.address = "10.0.0"; }),
        with([](SimServiceRecords& r) { r.text = {{"", "x"}}; }),
        with([](SimServiceRecords& r) { r.text = {{"f", std::string(254, 'x')}}; }),
    };
    for (const auto& records : bad)
        EXPECT_THROW(SimMdnsResponder{records}, std::invalid_argument) << records.instanceName << " " << records.hostName;
    // 63 characters is the longest label DNS allows, so it is accepted.
    EXPECT_NO_THROW(SimMdnsResponder{with([](SimServiceRecords& r) { r.instanceName = std::string(63, 'x'); })});
}
