/*
 * Tests the mDNS transport against real sockets on the loopback interface: an interface-flag
 * filter, and an MdnsConnection that joins a multicast group, sends a query and hands each decoded
 * datagram to its registered listeners. Most tests build an MdnsTest::Responder on a fresh
 * loopback group, run the connection on an IoThread, and wait on a RecordingListener for the
 * expected number of messages before checking their records. Tests that need loopback multicast
 * skip themselves when the host lacks it. The failed-open test does not skip, since a connection
 * that never opens needs no traffic. Each test that starts an IoThread stops it at the end.
 */
#include "support/IoThread.h"
#include "device/transport/mdns/MdnsConnection.h"
#include "device/transport/mdns/MdnsInterfaces.h"

#include "support/DnsTestPackets.h"
#include "support/MdnsLoopback.h"

#include <gtest/gtest.h>

#include <net/if.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace Corvane;
using namespace std::chrono_literals;
using DnsTest::PacketBuilder;

namespace Corvane
{
// Reaches the connection's socket member so a test can act on it directly, here to cancel its
// pending receive.
struct MdnsConnectionTestAccess
{
    static asio::ip::udp::socket& socket(MdnsConnection& connection) { return connection.socket; }
};
} // namespace Corvane

namespace
{

// Builds a response datagram holding one PTR answer for the _apple-midi._udp.local. service that
// points at the given instance name; tests read that name back with ptrTarget to tell messages
// apart.
std::vector<uint8_t> announcementOf(const std::string& instance)
{
    return PacketBuilder()
        .header(0, 0x8400, 0, 1, 0, 0)
        .record("_apple-midi._udp.local.", dnsTypePtr, 4500, PacketBuilder::nameData(instance), 1)
        .build();
}

// Returns the name held by the first record's data. It throws if the message has no records or if
// that data is not a string, so call it only on announcements.
std::string ptrTarget(const DnsMessage& message)
{
    return std::get<std::string>(message.records.at(0).data);
}

} // namespace

TEST(MdnsInterfacesTest, OnlyUpMulticastInterfacesThatAreNotLoopbackOrPointToPointAreUsed)
{
    struct Case
    {
        unsigned flags;
        bool usable;
    };
    // The first row is up, multicast and broadcast and must be accepted; each other row adds
    // loopback or point-to-point, or drops multicast or up, and must be rejected.
    const std::vector<Case> cases = {
        {IFF_UP | IFF_MULTICAST | IFF_BROADCAST, true},
        {IFF_UP | IFF_MULTICAST | IFF_LOOPBACK, false},
        {IFF_UP | IFF_MULTICAST | IFF_POINTOPOINT, false},
        {IFF_UP | IFF_BROADCAST, false},
        {IFF_MULTICAST | IFF_BROADCAST, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isUsableMdnsInterface(c.flags), c.usable) << std::hex << c.flags;
}

TEST(MdnsConnectionTest, SendsTheQueryAndHandsDecodedAnswersToListeners)
{
    SKIP_WITHOUT_LOOPBACK_MULTICAST();
    const auto group = MdnsTest::loopbackGroup();
    MdnsTest::Responder responder(group, {announcementOf("Studio._apple-midi._udp.local.")});
    IoThread io;
    // The connection joins the group on loopback; isOpen must hold before any traffic can be
    // expected.
    auto connection = std::make_unique<MdnsConnection>(io.io, MdnsTest::loopbackInterface, group);
    ASSERT_TRUE(connection->isOpen());
    MdnsTest::RecordingListener listener;
    connection->addListener(&listener);

    connection->sendQuery(mdnsQuery);
    ASSERT_TRUE(responder.waitForQuery()) << "the 40-byte query reaches the group";
    // The connection hears its own query too (no records), then the answer.
    ASSERT_TRUE(listener.waitForCount(2));
    const auto messages = listener.taken();
    EXPECT_TRUE(messages[0].records.empty());
    ASSERT_EQ(messages[1].records.size(), 1u);
    EXPECT_EQ(ptrTarget(messages[1]), "Studio._apple-midi._udp.local.");

    connection->removeListener(&listener);
    // After removal, one more announcement is sent and given 200 ms to arrive. taken() still
    // returns the earlier two, so reading it does not clear them, and the count must stay at two.
    responder.send(announcementOf("Other._apple-midi._udp.local."));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(listener.taken().size(), 2u) << "a removed listener hears nothing more";
    io.stop();
}

TEST(MdnsConnectionTest, AFailedOpenStepLeavesTheConnectionClosed)
{
    // No skip here: every case fails before any multicast traffic, so the test runs on any host.
    const auto group = MdnsTest::loopbackGroup();
    struct Case
    {
        const char* interface;
        MdnsGroup group;
    };
    // The cases fail at successive steps: the interface address does not parse, the group address
    // does not parse, and a parsable group that is not multicast cannot be joined.
    const std::vector<Case> cases = {
        {"not-an-address", group},
        {MdnsTest::loopbackInterface, MdnsGroup{"no-group", group.port}},
        {MdnsTest::loopbackInterface, MdnsGroup{"127.0.0.2", group.port}}, // not a multicast group: join fails
    };
    IoThread io;
    for (const auto& c : cases)
    {
        // Each connection is built and destroyed inside the loop; sendQuery on a closed one must
        // return without throwing.
        MdnsConnection connection(io.io, c.interface, c.group);
        EXPECT_FALSE(connection.isOpen()) << c.interface << " " << c.group.address;
        EXPECT_NO_THROW(connection.sendQuery(mdnsQuery));
    }
    io.stop();
}

TEST(MdnsConnectionTest, HostileDatagramsAndAThrowingListenerDoNotStopReceiving)
{
    SKIP_WITHOUT_LOOPBACK_MULTICAST();
    const auto group = MdnsTest::loopbackGroup();
    MdnsTest::Responder responder(group);
    IoThread io;
    auto connection = std::make_unique<MdnsConnection>(io.io, MdnsTest::loopbackInterface, group);
    ASSERT_TRUE(connection->isOpen());
    MdnsTest::RecordingListener listener;
    // The listener throws only for the First announcement. Second arriving afterwards shows the
    // exception did not end the receive loop.
    listener.onMessage = [](const DnsMessage& message) {
        if (ptrTarget(message) == "First._apple-midi._udp.local.")
            throw std::runtime_error("listener trouble");
    };
    connection->addListener(&listener);

    // Three malformed datagrams go first, the last of them empty; the size check below requires
    // that none of them reaches the listener.
    responder.send(DnsTest::fromHex("0000 8400 0000 0001 0000 00"));                          // 11 bytes
    responder.send(DnsTest::fromHex("0000 8400 0000 0001 0000 0000 01 61 C00C 0001 0001 00000078 0004 0A000001"));
    responder.send({});                                                                       // empty
    responder.send(announcementOf("First._apple-midi._udp.local."));
    responder.send(announcementOf("Second._apple-midi._udp.local."));

    ASSERT_TRUE(listener.waitForCount(2));
    // The extra 100 ms lets any wrongly delivered message arrive before the count is checked.
    std::this_thread::sleep_for(100ms);
    const auto messages = listener.taken();
    ASSERT_EQ(messages.size(), 2u) << "malformed datagrams reach no listener";
    EXPECT_EQ(ptrTarget(messages[1]), "Second._apple-midi._udp.local.");
    io.stop();
}

TEST(MdnsConnectionTest, AReceiveErrorPausesOneConnectionWithoutDeafeningItOrStallingTheOthers)
{
    SKIP_WITHOUT_LOOPBACK_MULTICAST();
    const auto group = MdnsTest::loopbackGroup();
    MdnsTest::Responder responder(group);
    IoThread io;
    // Two connections share one io_context and one group, and the cancel below hits only the
    // first. A stall of the second would show that one connection's pause blocks the shared
    // thread.
    auto failing = std::make_unique<MdnsConnection>(io.io, MdnsTest::loopbackInterface, group);
    auto healthy = std::make_unique<MdnsConnection>(io.io, MdnsTest::loopbackInterface, group);
    MdnsTest::RecordingListener failingListener;
    MdnsTest::RecordingListener healthyListener;
    failing->addListener(&failingListener);
    healthy->addListener(&healthyListener);

    // Make the pending wait of one connection end in an error, on the I/O thread.
    std::promise<void> cancelled;
    // The cancel is posted so it runs on the I/O thread, and the promise holds the test until it
    // has run. Cancelling makes the pending receive complete with an error, which starts the
    // failing connection's pause.
    asio::post(io.io, [&] {
        MdnsConnectionTestAccess::socket(*failing).cancel();
        cancelled.set_value();
    });
    ASSERT_EQ(cancelled.get_future().wait_for(MdnsTest::arrivalDeadline), std::future_status::ready);

    // Timing starts at the send. The healthy connection must deliver within 900 ms, below the 1 s
    // pause, so it passes only if it is not held up by the failed one.
    const auto sent = std::chrono::steady_clock::now();
    responder.send(announcementOf("Studio._apple-midi._udp.local."));
    // The pause after the error is 1 s; the healthy connection must not wait for it.
    ASSERT_TRUE(healthyListener.waitForCount(1, 900ms)) << "the other connection was stalled";
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 900ms);
    // The announcement sent during the pause must still reach the failing connection once the
    // pause ends.
    ASSERT_TRUE(failingListener.waitForCount(1)) << "the failed connection went deaf";

    // A second announcement checks that both connections keep receiving afterwards.
    responder.send(announcementOf("Again._apple-midi._udp.local."));
    EXPECT_TRUE(failingListener.waitForCount(2));
    EXPECT_TRUE(healthyListener.waitForCount(2));
    io.stop();
}

TEST(MdnsLoopbackGroup, ItsPortIsHeldFromTheStartAndOpenOnlyToMembersOfTheGroup)
{
    // Tests running side by side pick their groups at the same time: a port
    // chosen by one must not be had by another until the first is done.
    const auto group = MdnsTest::loopbackGroup();
    asio::io_context io;
    // Binding on the wildcard address and on loopback both cover the group's port. Each must fail
    // with address_in_use, which shows that loopbackGroup already holds it.
    for (const char* address : {"0.0.0.0", "127.0.0.1"})
    {
        asio::ip::udp::socket other(io);
        other.open(asio::ip::udp::v4());
        asio::error_code error;
        other.bind(asio::ip::udp::endpoint(asio::ip::make_address_v4(address), group.port), error);
        EXPECT_EQ(error, asio::error::address_in_use) << "a socket of another test on " << address;
    }
    // The hold must not block a Responder, which joins the group on that same port.
    EXPECT_NO_THROW(MdnsTest::Responder member(group)) << "a member of the group joins it";
}
