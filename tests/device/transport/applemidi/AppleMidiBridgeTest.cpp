/*
 * Exercises the bridge that wraps an RTP-MIDI session behind four callbacks and an injected clock,
 * without sockets. A Recorder captures everything a bridge sends and reports. LinkedBridges wires
 * two bridges through an in-memory queue that delivers only when pump runs, so each sending call
 * returns before its peer reacts. tick advances the shared fake clock, polls both bridges and then
 * pumps. Further tests cover argument checks, IPv4 parsing, which sender a bridge listens to, the
 * goodbye sent on destruction, and how a UdpConnection keeps unread borrowed datagrams.
 */
#include "device/transport/applemidi/AppleMidiBridge.h"
#include "device/transport/applemidi/UdpConnection.h"

#include "device/sysex/CorvaneConfig.h"
#include "support/AppleMidiFakes.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <span>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using Corvane::AppleMidiBridge;
using Corvane::PortType;
using appleMidiTest::FakeClock;
using appleMidiTest::hex;

namespace
{

// One recorded sendDatagram call: destination, port, port kind and bytes.
struct Sent
{
    std::string address;
    uint16_t port;
    PortType type;
    std::vector<uint8_t> bytes;
};

// The four callbacks of one bridge, written down.
struct Recorder
{
    // Builds CreateArgs whose callbacks append to this recorder, so the recorder must outlive
    // every bridge created from them. Tests then change single fields to probe create.
    AppleMidiBridge::CreateArgs args(const std::string& name, const std::string& address, uint16_t port)
    {
        AppleMidiBridge::CreateArgs a;
        a.sessionName = name;
        a.remoteAddress = address;
        a.remotePort = port;
        a.onMidiReceived = [this](const std::vector<uint8_t>& m) { midi.push_back(m); };
        a.sendDatagram = [this](std::string to, uint16_t p, PortType t, const std::vector<uint8_t>& b) {
            sent.push_back({std::move(to), p, t, b});
        };
        a.onConnected = [this] { ++connected; };
        a.onDisconnected = [this] { ++disconnected; };
        return a;
    }

    std::vector<Sent> sent;
    std::vector<std::vector<uint8_t>> midi;
    // Counts of onConnected and onDisconnected calls. The tests expect at most one of each per
    // session.
    int connected = 0;
    int disconnected = 0;
};

// Builds a SysEx of the given size: F0, then 7-bit data bytes from a position pattern, then F7.
// Size 2 gives just F0 F7, and callers pass 2 or more.
std::vector<uint8_t> sysEx(size_t size)
{
    std::vector<uint8_t> m(size);
    m.front() = 0xF0;
    for (size_t i = 1; i + 1 < size; ++i)
        m[i] = static_cast<uint8_t>((i * 31 + i / 100) & 0x7F);
    m.back() = 0xF7;
    return m;
}

// Two bridges on 127.0.0.1 (ports 5000/5001 and 6000/6001) joined by an
// in-memory network and one fake clock. Datagrams are delivered after the
// call that sent them returns, as a socket would.
class LinkedBridges
{
public:
    // Each bridge uses its base port for control and base + 1 for data. link derives the sending
    // port the same way.
    static constexpr uint16_t portA = 5000;
    static constexpr uint16_t portB = 6000;

    // A gets B's port as its remote and B gets A's, so each invites the other. Both share the one
    // clock.
    LinkedBridges()
    {
        a = AppleMidiBridge::create(link(recA, "Desk A", portB, portA), clock);
        b = AppleMidiBridge::create(link(recB, "Desk B", portA, portB), clock);
    }

    // The bridges say goodbye into the wire, so they go first.
    ~LinkedBridges()
    {
        // Members are destroyed in reverse order of declaration, so wire would go before a and b.
        // Resetting the bridges here lets their goodbye datagrams land in a queue that still
        // exists.
        a.reset();
        b.reset();
    }

    void pump()
    {
        while (!wire.empty())
        {
            // The datagram is moved out and popped before delivery, because delivery may push
            // replies onto wire; the loop then settles the whole exchange. The destination port is
            // rounded down to its thousand to pick the bridge: 5001 gives 5000, so both of A's
            // ports reach A, and everything else goes to B.
            auto d = std::move(wire.front());
            wire.pop_front();
            // A hears by address text, B by octets (as a session hands on a
            // socket's endpoint); the bytes go as soon as the call returns.
            if (d.toPort - d.toPort % 1000 == portA)
            {
                // Datagrams addressed to a bridge that has been reset are dropped.
                if (a)
                    a->receiveDatagram("127.0.0.1", d.fromPort, d.type, d.bytes.data(), d.bytes.size());
            }
            else if (b)
            {
                // B is fed octets through receiveDatagramFrom, so the same traffic covers both
                // receive entry points.
                b->receiveDatagramFrom({127, 0, 0, 1}, d.fromPort, d.type, d.bytes.data(), d.bytes.size());
            }
        }
    }

    void tick(uint64_t ms)
    {
        // Both bridges see the advanced time before either is polled, and what they send is
        // delivered only after both polls.
        clock.ms += ms;
        if (a)
            a->poll();
        if (b)
            b->poll();
        pump();
    }

    FakeClock clock;
    Recorder recA, recB;
    std::unique_ptr<AppleMidiBridge> a, b;

private:
    struct InFlight
    {
        uint16_t fromPort;
        uint16_t toPort;
        PortType type;
        std::vector<uint8_t> bytes;
    };

    AppleMidiBridge::CreateArgs link(Recorder& rec, const std::string& name, uint16_t remote, uint16_t local)
    {
        auto args = rec.args(name, "127.0.0.1", remote);
        // Replaces the recorder's sendDatagram so each datagram is both recorded and queued. The
        // captured rec reference stays valid because recA and recB are members.
        args.sendDatagram = [this, &rec, local](std::string to, uint16_t port, PortType type,
                                                const std::vector<uint8_t>& bytes) {
            rec.sent.push_back({to, port, type, bytes});
            // The source port follows the datagram kind: data leaves from local + 1 and control
            // from local, as from two separate sockets.
            const uint16_t from = static_cast<uint16_t>(type == PortType::Data ? local + 1 : local);
            wire.push_back({from, port, type, bytes});
        };
        return args;
    }

    // Datagrams in send order. FIFO delivery keeps each bridge's control and data traffic in the
    // order it was written.
    std::deque<InFlight> wire;
};

} // namespace

TEST(AppleMidiBridgeTest, CreateRefusesBadArguments)
{
    Recorder rec;
    struct Case
    {
        const char* what;
        void (*change)(AppleMidiBridge::CreateArgs&);
        std::string message;
    };
    // Each row breaks one field of otherwise valid arguments and names the exact message. The
    // first row breaks two fields and expects the name error, so the session name is checked
    // before the port.
    const Case cases[] = {
        {"no name, no port", [](auto& a) { a.sessionName.clear(); a.remotePort = 0; },
         "[AppleMidiBridge::create] missing session name"},
        {"no address", [](auto& a) { a.remoteAddress.clear(); }, "[AppleMidiBridge::create] missing remote ip"},
        {"no port", [](auto& a) { a.remotePort = 0; }, "[AppleMidiBridge::create] missing port"},
        {"no sendDatagram", [](auto& a) { a.sendDatagram = nullptr; }, "[AppleMidiBridge::create] missing callbacks"},
        {"no onMidiReceived", [](auto& a) { a.onMidiReceived = nullptr; }, "[AppleMidiBridge::create] missing callbacks"},
        {"three octets", [](auto& a) { a.remoteAddress = "10.0.0"; }, "bad number of octets for ip address"},
    };
    for (const auto& c : cases)
    {
        // Fresh valid arguments for every row, so only that row's change is in effect.
        auto args = rec.args("Desk", "10.1.2.3", 5004);
        c.change(args);
        try
        {
            AppleMidiBridge::create(args);
            // ADD_FAILURE records the miss but lets the loop go on to the remaining rows.
            ADD_FAILURE() << c.what << ": no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
    // A non-numeric octet throws invalid_argument. That is a logic_error, not a runtime_error, so
    // the catch in the loop would miss it and it needs its own check.
    auto args = rec.args("Desk", "10.1.2.x", 5004);
    EXPECT_THROW(AppleMidiBridge::create(args), std::invalid_argument);
}

TEST(AppleMidiBridgeTest, ReadsIpv4Text)
{
    using Corvane::parseIpv4Octets;
    // An octet above 255 keeps its low 8 bits: 300 is 256 + 44. A trailing dot adds no octet.
    // Three or five octets throw runtime_error, and an empty part between dots throws
    // invalid_argument.
    EXPECT_EQ(parseIpv4Octets("192.168.1.300"), (appleMidi::IpAddress{192, 168, 1, 44}));
    EXPECT_EQ(parseIpv4Octets("10.0.0.1."), (appleMidi::IpAddress{10, 0, 0, 1}));
    EXPECT_THROW(parseIpv4Octets("10.0.0"), std::runtime_error);
    EXPECT_THROW(parseIpv4Octets("1.2.3.4.5"), std::runtime_error);
    EXPECT_THROW(parseIpv4Octets("1..2.3"), std::invalid_argument);
}

TEST(AppleMidiBridgeTest, FirstPollInvitesWithTheNameCutTo24AndConsecutiveSsrcs)
{
    FakeClock clock;
    Recorder first, second;
    // The 30-character name must be cut to 24 in the IN. Both bridges share one clock, and the
    // second bridge's SSRC is expected to be the first's plus one.
    auto a = AppleMidiBridge::create(first.args("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "10.1.2.3", 5004), clock);
    auto b = AppleMidiBridge::create(second.args("Desk", "10.1.2.3", 5004), clock);
    a->poll();
    b->poll();
    ASSERT_EQ(first.sent.size(), 1u);
    const auto& in = first.sent[0];
    EXPECT_EQ(in.address, "10.1.2.3");
    EXPECT_EQ(in.port, 5004);
    EXPECT_EQ(in.type, PortType::Control);
    // 16 header bytes, 24 name bytes and a terminating NUL.
    ASSERT_EQ(in.bytes.size(), 16u + 24 + 1);
    EXPECT_EQ(std::string(in.bytes.begin() + 16, in.bytes.end() - 1), "ABCDEFGHIJKLMNOPQRSTUVWX");
    EXPECT_EQ(in.bytes.back(), 0);

    ASSERT_EQ(second.sent.size(), 1u);
    auto ssrcOf = [](const std::vector<uint8_t>& p) {
        // The SSRC sits big-endian at bytes 12 to 15 of the invitation.
        return static_cast<uint32_t>(p[12]) << 24 | p[13] << 16 | p[14] << 8 | p[15];
    };
    EXPECT_EQ(ssrcOf(second.sent[0].bytes), ssrcOf(in.bytes) + 1);
}

TEST(AppleMidiBridgeTest, HearsOnlyTheRemoteInterface)
{
    FakeClock clock;
    Recorder rec;
    auto bridge = AppleMidiBridge::create(rec.args("Desk", "10.1.2.3", 5004), clock);
    bridge->poll();
    const auto& in = rec.sent.at(0).bytes;
    // A well-formed OK to our invitation, but from another host.
    auto ok = in;
    ok[2] = 'O';
    ok[3] = 'K';
    bridge->receiveDatagram("10.1.2.4", 5004, PortType::Control, ok.data(), ok.size());
    // One more poll, in which the bridge would have sent its data-port IN if it had taken the
    // reply.
    clock.ms += 1;
    bridge->poll();
    EXPECT_EQ(rec.sent.size(), 1u) << "no data-port invitation followed";
    EXPECT_EQ(rec.connected, 0);
}

TEST(AppleMidiBridgeTest, TwoBridgesCarryShortAndLongMessagesBothWays)
{
    LinkedBridges net;
    // Up to ten 1 ms ticks let the invitation exchange finish on both ports. The loop stops once
    // both sides report connected.
    for (int i = 0; i < 10 && (net.recA.connected == 0 || net.recB.connected == 0); ++i)
        net.tick(1);
    ASSERT_EQ(net.recA.connected, 1);
    ASSERT_EQ(net.recB.connected, 1);

    std::vector<std::vector<uint8_t>> messages = {hex("903C40"), hex("C005"), hex("F8")};
    // SysEx sizes run from 2 bytes (just F0 F7) to 10000. Each must arrive whole.
    for (const size_t size : {2, 498, 499, 500, 1000, 4095, 4096, 4097, 8189, 10000})
        messages.push_back(sysEx(size));
    for (const auto& m : messages)
    {
        EXPECT_TRUE(net.a->sendMidi(m));
        EXPECT_TRUE(net.b->sendMidi(m));
        // Each message goes both ways before one pump, so both bridges have traffic in flight at
        // the same time.
        net.pump();
    }
    // What was received must equal what was sent, in order and byte for byte.
    EXPECT_TRUE(net.recA.midi == messages);
    EXPECT_TRUE(net.recB.midi == messages);

    // Time passes with synchronisation and feedback; the session holds.
    for (int i = 0; i < 400; ++i)
        net.tick(25);
    // 400 ticks of 25 ms give ten seconds of fake time with synchronisation running, and neither
    // side may disconnect.
    EXPECT_EQ(net.recA.disconnected, 0);
    EXPECT_EQ(net.recB.disconnected, 0);
}

TEST(AppleMidiBridgeTest, DeletingAnEstablishedBridgeSaysGoodbyeOnce)
{
    std::vector<std::string> lines;
    // The callback captures lines by reference, so it is cleared below before lines goes out of
    // scope.
    CorvaneConfig::setLogCallback([&](int, const char* text) { lines.emplace_back(text); });
    {
        LinkedBridges net;
        for (int i = 0; i < 10; ++i)
            net.tick(1);
        ASSERT_EQ(net.recA.connected, 1);
        // Destroying A must send exactly one datagram, a BY to B's control port, and report A's
        // disconnect at once.
        const size_t before = net.recA.sent.size();
        net.a.reset();
        ASSERT_EQ(net.recA.sent.size(), before + 1);
        const auto& by = net.recA.sent.back();
        EXPECT_EQ(by.port, LinkedBridges::portB);
        EXPECT_EQ(by.type, PortType::Control);
        EXPECT_EQ(std::string(by.bytes.begin() + 2, by.bytes.begin() + 4), "BY");
        EXPECT_EQ(net.recA.disconnected, 1);
        // B hears the BY only when the wire is pumped.
        net.pump();
        EXPECT_EQ(net.recB.disconnected, 1) << "the other side hears the BY";
    }
    CorvaneConfig::setLogCallback(nullptr);
    int goodbyes = 0;
    for (const auto& l : lines)
        goodbyes += l.find("RTP-MIDI session disconnected") != std::string::npos ? 1 : 0;
    // One log line per side: A for its own goodbye, and B for the BY it received. Destroying B
    // afterwards adds none.
    EXPECT_EQ(goodbyes, 2);
}

TEST(AppleMidiBridgeTest, BorrowedDatagramsKeepWhatIsUnreadWhenTheBufferGoes)
{
    // A UdpConnection with a send callback that does nothing, used only for its receive queue.
    Corvane::UdpConnection connection({10, 0, 0, 5}, 5004, PortType::Data,
                                      [](const std::string&, uint16_t, PortType, const std::vector<uint8_t>&) {});
    std::vector<uint8_t> buffer = hex("01 02 03 04 05");
    std::vector<uint8_t> second = hex("AA BB");
    // enqueueBorrowed takes pointers into the caller's buffers. After keepUnread the test
    // overwrites both buffers, yet the reads below must return the original bytes, so the
    // connection must keep its own copy of everything still unread.
    connection.enqueueBorrowed({10, 0, 0, 5}, 5005, buffer.data(), buffer.size());
    connection.enqueueBorrowed({10, 0, 0, 6}, 6000, second.data(), second.size());
    ASSERT_EQ(connection.nextDatagramSize(), 5u);
    std::array<uint8_t, 2> read{};
    // Reading two of the five bytes leaves 03 04 05 unread.
    ASSERT_EQ(connection.readBytes(read.data(), read.size()), 2u);
    connection.keepUnread();
    buffer.assign(buffer.size(), 0xEE); // the owner reuses its buffers
    second.assign(second.size(), 0xEE);

    // The sender of the partly read datagram is still reported until its rest is taken.
    EXPECT_EQ(connection.remoteIP(), (appleMidi::IpAddress{10, 0, 0, 5}));
    EXPECT_EQ(connection.remotePort(), 5005);
    std::span<const uint8_t> rest;
    // A limit larger than what remains returns only the rest of the current datagram, not the next
    // one.
    ASSERT_TRUE(connection.readInPlace(100, rest));
    EXPECT_EQ(std::vector<uint8_t>(rest.begin(), rest.end()), hex("03 04 05"));
    ASSERT_EQ(connection.nextDatagramSize(), 2u);
    EXPECT_EQ(connection.remoteIP(), (appleMidi::IpAddress{10, 0, 0, 6}));
    EXPECT_EQ(connection.available(), 2u);
    ASSERT_TRUE(connection.readInPlace(100, rest));
    EXPECT_EQ(std::vector<uint8_t>(rest.begin(), rest.end()), hex("AA BB"));
    // Zero once both datagrams are consumed.
    EXPECT_EQ(connection.nextDatagramSize(), 0u);
}
