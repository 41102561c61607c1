/*
 * Runs a simulated interface's network presence on loopback and checks it against real peers. The
 * program's device manager should store the announced records in its database. A test AppleMIDI
 * peer opens a configuration session and sends discovery requests. A multicast listener should
 * hear the goodbye. Replies that arrive over the network are compared with what a separate
 * simulator writes straight to its wire for the same request. Most checks poll with eventually(),
 * since every peer works on its own threads.
 */
#include "device/sysex/SXSessionInfo.h"
#include "device/sysex/SysEx1Message.h"
#include "device/transport/mdns/DnsCodec.h"
#include "device/transport/rtpmidi/RtpMidiDeviceManager.h"
#include "tools/sim/SimFraming.h"
#include "tools/sim/SimNetworkPresence.h"
#include "tools/sim/SimulatedInterface.h"

#include "support/AppleMidiUdpPeer.h"
#include "support/MdnsLoopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane;
using namespace std::chrono_literals;

namespace
{

// Long enough for a loaded machine; a working run takes milliseconds.
constexpr auto sessionDeadline = 10s;
constexpr auto replyDeadline = 5s;
constexpr auto recordDeadline = 10s;
constexpr auto pollStep = 20ms;

// Checks the condition every pollStep until it holds or the deadline passes. After the deadline it
// checks once more, so a condition that came true during the last sleep still counts.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(pollStep);
    }
    return true;
}

// Tests share the computer, so each presence takes ports nobody holds; only
// the end-to-end test needs the real configuration port (startOnFreeLoopbackAddress).
Sim::SimNetworkSettings testSettings(int generation, const MdnsGroup& group)
{
    // Loopback is used for both the address and the multicast interface, because the presence
    // refuses anything else (see RefusesSettingsThatLeaveLoopback).
    Sim::SimNetworkSettings settings;
    settings.generation = generation;
    settings.address = "127.0.0.1";
    settings.configPort = 0;
    settings.sessionPort = 0;
    settings.group = group;
    settings.multicastInterface = MdnsTest::loopbackInterface;
    return settings;
}

// The device manager's discovery requests of both generations (transaction id 1).
std::vector<uint8_t> gen1Discovery()
{
    SysEx1Message message;
    message.transactionId = 1;
    message.command = 0x4001;
    return Sim::rawBytes(message.toMidiMessage());
}

std::vector<uint8_t> gen2Discovery()
{
    SXSessionInfo message;
    message.sessionId = static_cast<uint32_t>(makeAppSessionId());
    message.transactionId = 1;
    message.opcode = 0x01;
    message.dataType = 0x01;
    setSessionParm1(message, 512);
    return Sim::rawBytes(message.toMidiMessage());
}

// What an interface with the simulator's defaults sends for one request,
// taken straight from its wire, to compare with what arrives over the network.
std::vector<std::vector<uint8_t>> directReplies(const std::vector<uint8_t>& request, std::size_t expected)
{
    // A separate simulator with default state, never put on the network, gives the reference
    // bytes.
    Sim::SimulatedInterface reference;
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> replies;
    // The wire callback may run on the simulator's own thread, hence the lock around replies.
    reference.setWire([&](const std::vector<uint8_t>& bytes) {
        std::lock_guard<std::mutex> guard(mutex);
        replies.push_back(bytes);
    });
    reference.receive(request);
    eventually(
        [&] {
            std::lock_guard<std::mutex> guard(mutex);
            return replies.size() >= expected;
        },
        replyDeadline);
    // The wire is detached before returning because the callback holds mutex and replies by
    // reference, and both end here. If the deadline passed, fewer replies than expected are
    // returned.
    reference.setWire(nullptr);
    return replies;
}

std::string hostRow(RtpMidiDeviceManager& manager, const std::string& name, const char* column)
{
    SQLite::Statement query(manager.getDatabase().connection(),
                            std::string("select ") + column + " from DnsRecordsA where name = ?");
    query.bind(1, name);
    return query.executeStep() ? query.getColumn(0).getText() : std::string("<none>");
}

bool hostFresh(RtpMidiDeviceManager& manager, const std::string& name)
{
    // A host is fresh when its row's timestamp is within the last kRecordFreshSeconds seconds, by
    // the database's clock.
    SQLite::Statement query(manager.getDatabase().connection(),
                            "select 1 from DnsRecordsA where name = ? and timestamp > datetime('now', '-" +
                                std::to_string(kRecordFreshSeconds) + " seconds')");
    query.bind(1, name);
    return query.executeStep();
}

bool goodbyeOf(const std::vector<uint8_t>& datagram, const std::string& host)
{
    // A goodbye is a decodable, non-empty message in which every record has TTL 0 and at least one
    // record names the host.
    const auto message = decodeDnsMessage(datagram);
    if (!message || message->records.empty())
        return false;
    bool namesHost = false;
    for (const auto& record : message->records)
    {
        if (record.ttl != 0)
            return false;
        namesHost = namesHost || record.name == host;
    }
    return namesHost;
}

} // namespace

TEST(SimNetworkPresence, AnnouncesRecordsThatFillTheManagersTablesAndAgesThemWhenItStops)
{
    SKIP_WITHOUT_LOOPBACK_MULTICAST();
    const auto group = MdnsTest::loopbackGroup();
    Sim::SimulatedInterface sim;
    // Model text and serial make up the instance name: Box, a space, then 0x2A written as eight
    // hex digits, 0000002A.
    sim.withState([](Sim::SimState& s) {
        s.modelText = "Box";
        s.serialNo = 0x2A;
    });
    auto settings = testSettings(2, group);
    settings.address = "127.0.0.7"; // only named in the A record here: sessions are not part of this test
    Sim::SimNetworkPresence presence(sim, settings);
    RtpMidiDeviceManager manager(MdnsTest::loopbackSettings(group));
    manager.start();
    presence.start();
    const auto records = presence.records();
    EXPECT_EQ(records.instanceName, "Box 0000002A");
    // The host name is the address with its dots turned into hyphens, between sim- and .local.
    EXPECT_EQ(records.hostName, "sim-127-0-0-7.local.");

    // Waits for a session row marked corv = 1 with a port, and for the host's A row. Waiting for
    // the A row too keeps the checks below from racing its insert.
    ASSERT_TRUE(eventually(
        [&] {
            SQLite::Statement query(manager.getDatabase().connection(),
                                    "select 1 from RemoteRtpMidiSession where name = ? and corv = 1 and port is not null");
            query.bind(1, records.instanceFullName());
            // The A record comes last in the answer, so it is stored last.
            return query.executeStep() && hostRow(manager, records.hostName, "address") != "<none>";
        },
        recordDeadline));
    EXPECT_EQ(hostRow(manager, records.hostName, "address"), "127.0.0.7");
    EXPECT_TRUE(hostFresh(manager, records.hostName));
    SQLite::Statement session(manager.getDatabase().connection(),
                              "select target, port, f, s, corv from RemoteRtpMidiSession where name = ?");
    session.bind(1, records.instanceFullName());
    ASSERT_TRUE(session.executeStep());
    EXPECT_EQ(session.getColumn(0).getString(), records.hostName);
    // sessionPort was 0 in the settings, so the stored port must be the one the system gave the
    // presence.
    EXPECT_EQ(session.getColumn(1).getInt(), presence.sessionPort());
    EXPECT_EQ(session.getColumn(2).getString(), "Box");
    EXPECT_EQ(session.getColumn(3).getString(), "0000002A");
    EXPECT_EQ(session.getColumn(4).getInt(), 1);

    // The program's own query is answered, not only the announcement heard.
    EXPECT_TRUE(eventually([&] { return presence.queriesAnswered() > 0; }, recordDeadline));

    // Goodbye makes the host stale at once; coming back makes it fresh again.
    presence.stop();
    // Freshness is lost through the goodbye's TTL of zero, not through waiting out
    // kRecordFreshSeconds; the restart then announces again.
    ASSERT_TRUE(eventually([&] { return !hostFresh(manager, records.hostName); }, recordDeadline));
    presence.start();
    EXPECT_TRUE(eventually([&] { return hostFresh(manager, records.hostName); }, recordDeadline));
}

class SimNetworkPresenceGeneration : public ::testing::TestWithParam<int>
{
};

TEST_P(SimNetworkPresenceGeneration, AnswersDiscoveryOfItsGenerationOnlyOverAnAppleMidiSession)
{
    const int generation = GetParam();
    Sim::SimulatedInterface sim;
    const auto group = MdnsTest::loopbackGroup();
    Sim::SimNetworkPresence presence(sim, testSettings(generation, group));
    presence.start();

    appleMidiTest::AppleMidiUdpPeer host;
    host.start("test host", presence.configPort());
    // Both sides must see the session before anything is sent: the peer through its connected
    // count, the presence through its count of configuration sessions.
    ASSERT_TRUE(host.waitUntil([&] { return host.connected > 0; }, sessionDeadline));
    ASSERT_TRUE(presence.waitForConfigSessions(1, sessionDeadline));

    // Both requests, as the device manager sends them; the one of the other
    // generation first, so that an answer to it would arrive first too.
    const auto own = generation == 1 ? gen1Discovery() : gen2Discovery();
    const auto other = generation == 1 ? gen2Discovery() : gen1Discovery();
    ASSERT_TRUE(host.send(other));
    ASSERT_TRUE(host.send(own));

    // The expected bytes come from a reference simulator, so the comparison holds whatever
    // defaults the simulator has.
    const auto expected = directReplies(own, 1);
    ASSERT_EQ(expected.size(), 1u);
    ASSERT_TRUE(host.waitUntil([&] { return !host.received.empty(); }, replyDeadline));
    host.waitUntil([&] { return host.received.size() > 1; }, 200ms); // a wrong second reply would come now
    std::vector<std::vector<uint8_t>> received;
    // The lambda copies the list and returns true through the comma operator, so with a zero
    // deadline it runs once, under the peer's lock.
    host.waitUntil([&] { return received = host.received, true; }, 0ms); // read under the peer's lock
    EXPECT_EQ(received, expected);
    // Both requests reached the simulator in the order sent, so the other generation's request was
    // heard and left unanswered, not lost.
    EXPECT_EQ(sim.requestsReceived(), (std::vector<std::vector<uint8_t>>{other, own}));
    const SysExMessage reply(juce::MidiMessage(received.at(0).data(), static_cast<int>(received.at(0).size())));
    EXPECT_EQ(reply.protocol, generation);
    EXPECT_EQ(reply.transactionId, 1u);
}

INSTANTIATE_TEST_SUITE_P(Generations, SimNetworkPresenceGeneration, ::testing::Values(1, 2));

TEST(SimNetworkPresence, TakesALongSysExWholeFromItsSegments)
{
    Sim::SimulatedInterface sim;
    const auto group = MdnsTest::loopbackGroup();
    Sim::SimNetworkPresence presence(sim, testSettings(2, group));
    presence.start();
    appleMidiTest::AppleMidiUdpPeer host;
    host.start("test host", presence.configPort());
    ASSERT_TRUE(presence.waitForConfigSessions(1, sessionDeadline));

    // The 5000 data bytes of i % 0x80 all stay below 0x80, so none can be read as a status byte.
    // The whole 5002-byte message must reach the simulator as one request, although it travels in
    // segments.
    std::vector<uint8_t> longMessage{0xF0};
    for (int i = 0; i < 5000; ++i)
        longMessage.push_back(static_cast<uint8_t>(i % 0x80));
    longMessage.push_back(0xF7);
    ASSERT_TRUE(host.send(longMessage));
    ASSERT_TRUE(eventually([&] { return sim.requestCount() > 0; }, replyDeadline));
    EXPECT_EQ(sim.requestsReceived(), (std::vector<std::vector<uint8_t>>{longMessage}));
}

TEST(SimNetworkPresence, StopEndsSessionsAndSaysGoodbyeAndStartServesAgainOnTheSamePorts)
{
    SKIP_WITHOUT_LOOPBACK_MULTICAST();
    const auto group = MdnsTest::loopbackGroup();
    MdnsTest::Responder listener(group); // hears everything said on the group
    Sim::SimulatedInterface sim;
    Sim::SimNetworkPresence presence(sim, testSettings(2, group));
    presence.start();
    // Kept to check that a restart binds the same configuration port.
    const uint16_t port = presence.configPort();
    const auto host = presence.records().hostName;

    auto first = std::make_unique<appleMidiTest::AppleMidiUdpPeer>();
    first->start("first host", port);
    ASSERT_TRUE(first->waitUntil([&] { return first->connected > 0; }, sessionDeadline));

    presence.stop();
    EXPECT_FALSE(presence.isRunning());
    EXPECT_EQ(presence.configSessions(), 0u);
    // stop() must end the session from the presence's side, so the peer sees a disconnect, and the
    // listener must hear a goodbye that names the host.
    EXPECT_TRUE(first->waitUntil([&] { return first->disconnected > 0; }, sessionDeadline));
    EXPECT_TRUE(listener.waitForDatagram([&](const std::vector<uint8_t>& d) { return goodbyeOf(d, host); }));
    presence.stop(); // a second stop does nothing
    first.reset();

    presence.start();
    EXPECT_EQ(presence.configPort(), port);
    appleMidiTest::AppleMidiUdpPeer second;
    second.start("second host", port);
    ASSERT_TRUE(second.waitUntil([&] { return second.connected > 0; }, sessionDeadline));
    ASSERT_TRUE(second.send(gen2Discovery()));
    // One reply to a discovery request shows that the restarted presence serves requests, not only
    // accepts sessions.
    EXPECT_TRUE(second.waitUntil([&] { return second.received.size() == 1; }, replyDeadline));
}

TEST(SimNetworkPresence, RefusesSettingsThatLeaveLoopback)
{
    Sim::SimulatedInterface sim;
    const auto group = MdnsTest::loopbackGroup();
    const auto with = [&](auto change) {
        auto settings = testSettings(2, group);
        change(settings);
        return settings;
    };
    // Refused: an address outside loopback, the any-address as multicast interface, a unicast
    // group address, generation 3, and configuration port 65535.
    const Sim::SimNetworkSettings bad[] = {
        with([](Sim::SimNetworkSettings& s) { s.address = "192.168.1.20"; }),
        with([](Sim::SimNetworkSettings& s) { s.multicastInterface = "0.0.0.0"; }),
        with([](Sim::SimNetworkSettings& s) { s.group.address = "127.0.0.1"; }),
        with([](Sim::SimNetworkSettings& s) { s.generation = 3; }),
        with([](Sim::SimNetworkSettings& s) { s.configPort = 65535; }),
    };
    for (const auto& settings : bad)
        EXPECT_THROW(Sim::SimNetworkPresence(sim, settings), std::invalid_argument) << settings.address;
    EXPECT_EQ(Sim::nextLoopbackAddress("127.0.0.255", 2), "127.0.1.1");
    EXPECT_THROW(Sim::nextLoopbackAddress("127.255.255.254", 2), std::invalid_argument);
}

TEST(SimNetworkPresence, StartsOnAnAddressOfItsOwnWithTheStandardPorts)
{
    Sim::SimulatedInterface a;
    Sim::SimulatedInterface b;
    const auto group = MdnsTest::loopbackGroup();
    auto settings = testSettings(2, group);
    settings.configPort = 5002;
    settings.sessionPort = 5004;
    // Each call takes a loopback address not yet in use, so two presences can both have the
    // standard ports.
    auto first = Sim::SimNetworkPresence::startOnFreeLoopbackAddress(a, settings);
    auto second = Sim::SimNetworkPresence::startOnFreeLoopbackAddress(b, settings);
    EXPECT_NE(first->settings().address, second->settings().address);
    EXPECT_EQ(first->configPort(), 5002);
    EXPECT_EQ(second->sessionPort(), 5004);
    EXPECT_EQ(first->records().address, first->settings().address);
    EXPECT_EQ(first->records().hostName.rfind("sim-127-", 0), 0u);

    // The same address and ports again cannot be had.
    auto clash = settings;
    clash.address = first->settings().address;
    Sim::SimulatedInterface c;
    // Construction succeeds; the clash shows only when start() binds, which throws and leaves the
    // presence stopped.
    Sim::SimNetworkPresence third(c, clash);
    EXPECT_THROW(third.start(), std::runtime_error);
    EXPECT_FALSE(third.isRunning());
}

TEST(SimNetworkPresence, AGroupPortThatIsTakenIsBlamedAtOnceAndNotRetriedOnOtherAddresses)
{
    // Held without SO_REUSEADDR: no member of a group can bind its port.
    asio::io_context io;
    // Port 0 gives a system-chosen port, and this socket holds it for the whole test.
    asio::ip::udp::socket taken(io, asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0));
    const MdnsGroup group{"224.0.0.251", taken.local_endpoint().port()};
    Sim::SimulatedInterface sim;
    auto settings = testSettings(2, group);
    settings.configPort = 5002;
    settings.sessionPort = 5004;
    try
    {
        // The failure must come as GroupUnavailable and name the group, not a loopback address,
        // since another address cannot free the group's port.
        Sim::SimNetworkPresence::startOnFreeLoopbackAddress(sim, settings, 3);
        ADD_FAILURE() << "started on a group whose port is taken";
    }
    catch (const Sim::SimNetworkPresence::GroupUnavailable& e)
    {
        const std::string text = e.what();
        EXPECT_NE(text.find("cannot join multicast DNS group 224.0.0.251:" + std::to_string(group.port)),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("loopback address"), std::string::npos) << "the address is not to blame: " << text;
    }
}
