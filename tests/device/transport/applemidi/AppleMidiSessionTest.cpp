/*
 * Drives the RTP-MIDI session engine step by step against one peer, using a fake clock and fake
 * control and data connections, and records every callback as a text line. Tests feed datagrams
 * with receive and advance time with step, which calls service. They read what the engine sent
 * with takeSent and what it reported with takeEvents. Together they pin down the invitation
 * handshake on both ports, retries and timeouts, clock synchronisation, receiver feedback,
 * sequence-gap errors, handling of strangers and malformed datagrams, and how outgoing MIDI is
 * packed.
 */
#include "device/transport/applemidi/AppleMidiSession.h"
#include "device/transport/applemidi/RtpMidiPayload.h"

#include "support/AppleMidiFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace appleMidi;
using appleMidiTest::be16;
using appleMidiTest::be32;
using appleMidiTest::FakeClock;
using appleMidiTest::FakeConnection;
using appleMidiTest::hex;
using appleMidiTest::toHex;

namespace
{

// The peer's control port is 5004 and its data port the next one, as the fake connections below
// are set up.
const IpAddress peer{192, 168, 1, 20};
constexpr uint16_t peerControlPort = 5004;
constexpr uint32_t ownSsrc = 0x0B;
constexpr uint32_t remoteSsrc = 0x12345678;

// Wrappers that return the codec's output as a vector, ready to feed to the fakes or to compare
// with what the engine sent.
std::vector<uint8_t> invitation(ControlCommand command, uint32_t token, uint32_t ssrc, const std::string& name = "Rack")
{
    std::vector<uint8_t> out;
    appendInvitationPacket(out, command, token, ssrc, name);
    return out;
}

std::vector<uint8_t> endSession(uint32_t ssrc)
{
    std::vector<uint8_t> out;
    appendEndSessionPacket(out, ssrc);
    return out;
}

std::vector<uint8_t> sync(uint32_t ssrc, uint8_t count, std::array<uint64_t, 3> timestamps)
{
    std::vector<uint8_t> out;
    appendSyncPacket(out, ssrc, count, timestamps);
    return out;
}

// The RTP header timestamp is always 0 here; only the sequence and SSRC vary.
std::vector<uint8_t> midiPacket(uint16_t sequence, uint32_t ssrc, const std::string& commands)
{
    std::vector<uint8_t> out;
    appendRtpMidiPacket(out, {sequence, 0, ssrc}, hex(commands));
    return out;
}

// A CK is exactly 36 bytes, with its count at byte 8 after the signature, command and SSRC.
bool isSync(const std::vector<uint8_t>& b, int count)
{
    return b.size() == 36 && b[2] == 'C' && b[3] == 'K' && b[8] == count;
}

// One engine with a fake clock, fake connections to the peer at
// 192.168.1.20:5004/5005, and every callback written down as a line.
class EngineUnderTest
{
public:
    // startMs is taken after begin, so ticks() counts from the engine's start. With invite, the
    // peer becomes the outgoing participant in slot 0.
    explicit EngineUnderTest(bool invite = true)
        : engine(ownSsrc, "Desk", control, data, clock, callbacks())
    {
        engine.begin();
        startMs = clock.ms;
        if (invite)
            engine.addOutgoingParticipant(peer, peerControlPort);
    }

    void step(uint64_t ms = 0)
    {
        clock.ms += ms;
        engine.service();
    }

    // Ten ticks per fake millisecond since begin, matching the timestamps the engine puts in CK
    // packets.
    uint64_t ticks() const { return (clock.ms - startMs) * 10; }
    uint32_t token() const { return engine.participant(0).initiatorToken; }
    // Returns the recorded lines and empties the list, so each check sees only new events.
    std::vector<std::string> takeEvents() { return std::exchange(events, {}); }

    // Invitation answered on both ports; returns with the session
    // established and the data-port IN sent at clock.ms - 2.
    void establish()
    {
        // The steps follow the handshake. The first sends the control IN, and the control OK is
        // handled a step later. The data IN goes out at the following step, the data OK is handled
        // next, and connected is reported one step after that.
        step();
        control.receive(invitation(ControlCommand::Accept, token(), remoteSsrc));
        step(1);
        step(0);
        data.receive(invitation(ControlCommand::Accept, token(), remoteSsrc));
        step(1);
        step(1);
        // An ASSERT inside a void helper only leaves establish. The failure is still recorded, but
        // the caller carries on.
        ASSERT_EQ(takeEvents(), std::vector<std::string>{"connected 12345678 Rack"});
        ASSERT_EQ(engine.participant(0).state, ParticipantState::Established);
        // Drops what was sent so far, so tests see only traffic after establishment.
        control.takeSent();
        data.takeSent();
    }

    FakeClock clock;
    FakeConnection control{peer, peerControlPort};
    FakeConnection data{peer, peerControlPort + 1};
    std::vector<std::string> events;
    std::vector<uint8_t> command;
    AppleMIDISession engine;
    uint64_t startMs = 0;

private:
    SessionCallbacks callbacks()
    {
        SessionCallbacks c;
        // be32 prints the SSRC as eight hex digits, so lines read like "connected 12345678 Rack".
        c.onParticipantConnected = [this](const uint32_t& ssrc, const char* name) {
            events.push_back("connected " + be32(ssrc) + " " + name);
        };
        c.onParticipantDisconnected = [this](const uint32_t& ssrc) { events.push_back("disconnected " + be32(ssrc)); };
        // The byte callbacks build one command between start and end, and the end logs it as hex.
        c.onCommandStart = [this](const uint32_t&) { command.clear(); };
        c.onCommandByte = [this](const uint32_t&, uint8_t b) { command.push_back(b); };
        c.onCommandEnd = [this](const uint32_t&) { events.push_back("midi " + toHex(command)); };
        // Each error becomes "error <code> <value>", and tests compare these lines exactly.
        c.onError = [this](const uint32_t&, const Exception& code, int value) {
            events.push_back("error " + std::to_string(static_cast<int>(code)) + " " + std::to_string(value));
        };
        return c;
    }
};

} // namespace

TEST(AppleMidiSessionTest, InvitationAcceptedOnBothPortsEstablishesTheSession)
{
    EngineUnderTest t;
    t.step();
    // The IN carries the engine's token, its SSRC 0x0B and the name "Desk".
    const std::string in = "FFFF494E 00000002" + be32(t.token()) + "0000000B 4465736B 00";
    EXPECT_EQ(t.control.takeSent(), std::vector<std::vector<uint8_t>>{hex(in)});
    EXPECT_TRUE(t.data.takeSent().empty());

    t.control.receive(invitation(ControlCommand::Accept, t.token(), remoteSsrc));
    // The OK is handled in this step: the control side is agreed, but nothing has gone to the data
    // port yet.
    t.step(1);
    EXPECT_EQ(t.engine.participant(0).state, ParticipantState::ControlAgreed);
    t.step(0);
    EXPECT_EQ(t.data.takeSent(), std::vector<std::vector<uint8_t>>{hex(in)}) << "data-port IN at the next step";
    // invitationAttempts starts again at 1 for the data-port phase.
    EXPECT_EQ(t.engine.participant(0).invitationAttempts, 1) << "counted afresh";

    t.data.receive(invitation(ControlCommand::Accept, t.token(), remoteSsrc));
    t.step(1);
    // The data OK is handled in this step, but connected is only reported at the next one.
    EXPECT_TRUE(t.takeEvents().empty()) << "connected at the next step, not at once";
    t.step(1);
    EXPECT_EQ(t.takeEvents(), std::vector<std::string>{"connected 12345678 Rack"});

    // The first CK0 follows more than 500 ms after the data-port IN.
    t.step(498);
    // The data IN went out two steps earlier, so after 498 more ms it is exactly 500 ms old and no
    // CK is due. One more ms makes 501 and the CK0 appears.
    EXPECT_TRUE(t.data.takeSent().empty());
    t.step(1);
    // The first timestamp is the engine's tick count when it sends, in the low 32 bits of a 64-bit
    // field; the other two are zero.
    const std::string ck0 = "FFFF434B 0000000B 00 000000 00000000" + be32(static_cast<uint32_t>(t.ticks()))
                            + "0000000000000000 0000000000000000";
    EXPECT_EQ(t.data.takeSent(), std::vector<std::vector<uint8_t>>{hex(ck0)});
}

TEST(AppleMidiSessionTest, UnansweredInvitationGivesUpAfterFiveTries)
{
    EngineUnderTest t;
    std::vector<std::string> timeline;
    // Steps 1 ms at a time for 7 s, recording the command and time of each control datagram.
    for (uint64_t ms = 0; ms <= 7000; ++ms)
    {
        t.step(ms == 0 ? 0 : 1);
        for (const auto& p : t.control.takeSent())
            timeline.push_back(std::to_string(ms) + " " + std::string(p.begin() + 2, p.begin() + 4));
    }
    // Retries go out 1001 ms apart, once more than 1000 ms have passed. After five INs, the next
    // due time sends BY instead.
    const std::vector<std::string> expected = {"0 IN", "1001 IN", "2002 IN", "3003 IN", "4004 IN", "5005 BY"};
    EXPECT_EQ(timeline, expected);
    // The disconnect names SSRC 0 because no peer ever answered with one; the engine reports error
    // 11 first.
    EXPECT_EQ(t.takeEvents(), (std::vector<std::string>{"error 11 0", "disconnected 00000000"}));
    EXPECT_EQ(t.engine.participantCount(), 0u);
    EXPECT_TRUE(t.data.takeSent().empty());
}

TEST(AppleMidiSessionTest, RefusedInvitation)
{
    EngineUnderTest t;
    t.step();
    // A NO to the control-port IN names nobody we know yet: the invitations go on.
    t.control.receive(invitation(ControlCommand::Reject, t.token(), remoteSsrc));
    t.step(1);
    EXPECT_EQ(t.engine.participantCount(), 1u);
    // The retry still goes out, making one IN at the start and one after 1001 ms.
    t.step(1001);
    EXPECT_EQ(t.control.takeSent().size(), 2u);

    // A NO to the data-port IN ends the attempt, and the owner hears of it.
    t.control.receive(invitation(ControlCommand::Accept, t.token(), remoteSsrc));
    t.step(1);
    t.step(0);
    // The data-port NO removes the participant and reports the SSRC learnt from the earlier
    // control OK.
    t.data.receive(invitation(ControlCommand::Reject, t.token(), remoteSsrc));
    t.step(1);
    EXPECT_EQ(t.engine.participantCount(), 0u);
    EXPECT_EQ(t.takeEvents(), std::vector<std::string>{"disconnected 12345678"});
    t.data.takeSent();
    // Five more retry intervals send nothing on either port.
    for (int i = 0; i < 5; ++i)
        t.step(1001);
    EXPECT_TRUE(t.control.takeSent().empty());
    EXPECT_TRUE(t.data.takeSent().empty());
}

TEST(AppleMidiSessionTest, ClockSynchronisationOfAllThreeCounts)
{
    EngineUnderTest t;
    t.establish();
    // 501 ms after establish is 503 ms after the data IN, past the first sync time.
    t.step(501);
    auto sent = t.data.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(isSync(sent[0], 0));
    const uint64_t ts1 = t.ticks();
    // Stays set until the peer answers with count 1.
    EXPECT_TRUE(t.engine.participant(0).awaitingSyncReply);

    // Count 1 from the peer: we answer with count 2 and our third timestamp.
    t.data.receive(sync(remoteSsrc, 1, {ts1, 777, 0}));
    t.step(3);
    // The reply keeps the peer's two timestamps and adds ours, taken at the step that handles it,
    // as the third.
    EXPECT_EQ(t.data.takeSent(), std::vector<std::vector<uint8_t>>{sync(ownSsrc, 2, {ts1, 777, t.ticks()})});
    EXPECT_FALSE(t.engine.participant(0).awaitingSyncReply);

    // Count 0 from the peer: we answer with count 1 and our second timestamp.
    t.data.receive(sync(remoteSsrc, 0, {5, 0, 0}));
    t.step(2);
    // A count 0 from the peer starts its own exchange. Our reply carries its timestamp and ours as
    // the second.
    EXPECT_EQ(t.data.takeSent(), std::vector<std::vector<uint8_t>>{sync(ownSsrc, 1, {5, t.ticks(), 0})});

    // Count 2 ends the exchange: nothing to send.
    t.data.receive(sync(remoteSsrc, 2, {5, 6, 7}));
    t.step(1);
    EXPECT_TRUE(t.data.takeSent().empty());

    // A CK from an SSRC without a session is reported, not answered.
    t.data.receive(sync(0x99, 0, {5, 0, 0}));
    t.step(1);
    EXPECT_TRUE(t.data.takeSent().empty());
    // 153 is the stranger's SSRC, 0x99, in decimal.
    EXPECT_EQ(t.takeEvents(), std::vector<std::string>{"error 8 153"});
}

TEST(AppleMidiSessionTest, SynchronisationCyclesThenGivesUpWhenUnanswered)
{
    EngineUnderTest t;
    t.establish();
    // Gaps are measured from the data-port IN, two steps before establish returns.
    uint64_t last = t.clock.ms - 2; // the data-port IN
    std::vector<uint64_t> gaps;
    while (gaps.size() < 9)
    {
        t.step(1);
        for (const auto& p : t.data.takeSent())
        {
            // Our count-2 reply to the CK1 fed below is skipped; only our own CK0 starts a gap.
            if (isSync(p, 2))
                continue; // our answer to the peer's CK1
            ASSERT_TRUE(isSync(p, 0));
            gaps.push_back(t.clock.ms - last);
            last = t.clock.ms;
            // Answering each CK0 at once with count 1 keeps the cycle going, as a live peer would.
            t.data.receive(sync(remoteSsrc, 1, {1, 2, 0}));
        }
    }
    // Two cycles 501 ms apart, then five 1501 ms apart, then 1001 ms. Each gap is one step past a
    // whole 500, 1500 or 1000 ms, the same strict "more than" seen for the first CK0.
    EXPECT_EQ(gaps, (std::vector<uint64_t>{501, 501, 1501, 1501, 1501, 1501, 1501, 1001, 1001}));

    // From now on the peer is silent: six CK0, then the session ends.
    t.step(1);
    t.data.takeSent();
    t.takeEvents();
    int requests = 0;
    // Bounded at 10 s, so a session that never gives up still ends the loop.
    for (int ms = 0; ms < 10000 && t.engine.participantCount() > 0; ++ms)
    {
        t.step(1);
        for (const auto& p : t.data.takeSent())
            requests += isSync(p, 0) ? 1 : 0;
    }
    // Six unanswered CK0 in a row end the session with error 10 and a BY on the control port.
    EXPECT_EQ(requests, 6);
    EXPECT_EQ(t.takeEvents(), (std::vector<std::string>{"error 10 0", "disconnected 12345678"}));
    EXPECT_EQ(t.control.takeSent(), std::vector<std::vector<uint8_t>>{endSession(ownSsrc)});
}

TEST(AppleMidiSessionTest, ReceiverFeedbackAndSequenceGaps)
{
    EngineUnderTest t;
    t.establish();
    struct Packet
    {
        uint16_t sequence;
        std::vector<std::string> events;
    };
    // Sequence 10 sets the start. 14 after 11 reports 2 missing (12 and 13). 65535 after 14
    // reports 65535 − 15 = 65520 missing. 0 after 65535 wraps with no error. The MIDI is delivered
    // every time.
    const Packet packets[] = {
        {10, {"midi 90 3C 40"}},
        {11, {"midi 90 3C 40"}},
        {14, {"error 13 2", "midi 90 3C 40"}},
        {65535, {"error 13 65520", "midi 90 3C 40"}},
        {0, {"midi 90 3C 40"}},
    };
    for (const auto& p : packets)
    {
        t.data.receive(midiPacket(p.sequence, remoteSsrc, "903C40"));
        t.step(100);
        EXPECT_EQ(t.takeEvents(), p.events) << p.sequence;
    }
    // The first of these packets arrived 400 ms ago: the RS waits until more
    // than 1000 ms have passed, then acknowledges the last one.
    t.control.takeSent();
    // Each packet was handled after a 100 ms step, so the first is now 400 ms old. Another 600 ms
    // makes it exactly 1000 ms old, which is not yet enough for an RS.
    t.step(600);
    EXPECT_TRUE(t.control.takeSent().empty());
    t.step(1);
    // The RS acknowledges sequence 0, the last packet received.
    EXPECT_EQ(t.control.takeSent(), std::vector<std::vector<uint8_t>>{hex("FFFF5253 0000000B 0000 0000")});
    t.step(2000);
    // No new packet arrived since the RS, so 2000 more ms send nothing.
    EXPECT_TRUE(t.control.takeSent().empty()) << "nothing new to acknowledge";
}

TEST(AppleMidiSessionTest, OneCallPerCommandWhenTheOwnerAsksForIt)
{
    // With onCommand set the byte callbacks are not used: each command comes
    // whole, a running-status one with its status beside it.
    std::vector<std::string> calls;
    SessionCallbacks callbacks;
    // Set, but expected never to fire, since onCommand takes precedence.
    callbacks.onCommandByte = [&](const uint32_t&, uint8_t) { calls.push_back("byte"); };
    callbacks.onCommand = [&](const uint32_t&, uint8_t runningStatus, std::span<const uint8_t> bytes) {
        calls.push_back(toHex(std::vector<uint8_t>{runningStatus}) + " | "
                        + toHex(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    };
    FakeConnection control{peer, peerControlPort};
    FakeConnection data{peer, peerControlPort + 1};
    FakeClock clock;
    AppleMIDISession engine(ownSsrc, "Desk", control, data, clock, callbacks);
    engine.begin();
    engine.addOutgoingParticipant(peer, peerControlPort);
    engine.service();
    const uint32_t token = engine.participant(0).initiatorToken;
    control.receive(invitation(ControlCommand::Accept, token, remoteSsrc));
    engine.service();
    engine.service();
    data.receive(invitation(ControlCommand::Accept, token, remoteSsrc));
    engine.service();
    engine.service();
    ASSERT_EQ(engine.participant(0).state, ParticipantState::Established);

    // Three commands separated by 00 delta bytes. The second, 3E 40, relies on running status 90
    // from the first.
    data.receive(midiPacket(1, remoteSsrc, "903C40 00 3E40 00 F0010203F7"));
    engine.service();
    // A command with its own status reports running status 00. The SysEx comes whole, with both
    // framing bytes.
    EXPECT_EQ(calls, (std::vector<std::string>{"00 | 90 3C 40", "90 | 3E 40", "00 | F0 01 02 03 F7"}));
}

TEST(AppleMidiSessionTest, EndOfSessionFromEitherSide)
{
    {
        EngineUnderTest t;
        t.establish();
        // A BY with an SSRC that no participant has is ignored without any event.
        t.control.receive(endSession(0x4242));
        t.step(1);
        EXPECT_TRUE(t.takeEvents().empty()) << "BY from a stranger";
        t.control.receive(endSession(remoteSsrc));
        t.step(1);
        EXPECT_EQ(t.takeEvents(), std::vector<std::string>{"disconnected 12345678"});
        EXPECT_EQ(t.engine.participantCount(), 0u);
    }
    {
        EngineUnderTest t;
        t.establish();
        // Ending from our side takes two calls. sendEndSession writes the BY with our SSRC, and
        // removeParticipant frees the slot and reports the disconnect.
        t.engine.sendEndSession(0);
        t.engine.removeParticipant(0);
        EXPECT_EQ(t.control.takeSent(), std::vector<std::vector<uint8_t>>{hex("FFFF4259 00000002 00000000 0000000B")});
        EXPECT_EQ(t.takeEvents(), std::vector<std::string>{"disconnected 12345678"});
    }
}

TEST(AppleMidiSessionTest, AcceptsAnInvitationAndDropsItWhenSilent)
{
    EngineUnderTest t(false);
    t.control.receive(invitation(ControlCommand::Invitation, 0x22, remoteSsrc, "Laptop"));
    t.step();
    // The OK echoes the peer's token 0x22 with our SSRC and name, and the participant is recorded
    // as incoming.
    EXPECT_EQ(t.control.takeSent(), std::vector<std::vector<uint8_t>>{hex("FFFF4F4B 00000002 00000022 0000000B 4465736B 00")});
    ASSERT_EQ(t.engine.participantCount(), 1u);
    EXPECT_EQ(t.engine.participant(0).origin, ParticipantOrigin::Incoming);

    t.data.receive(invitation(ControlCommand::Invitation, 0x22, remoteSsrc, "Laptop"));
    // For an incoming session, connected is reported in the same step that answers the data-port
    // IN.
    t.step(1);
    EXPECT_EQ(t.data.takeSent(), std::vector<std::vector<uint8_t>>{hex("FFFF4F4B 00000002 00000022 0000000B 4465736B 00")});
    EXPECT_EQ(t.takeEvents(), std::vector<std::string>{"connected 12345678 Laptop"});

    // The peer's clock synchronisation keeps it; 61 s of silence end it.
    t.step(60000);
    // A CK0 after 60 s resets the silence timer. 61000 ms after it is handled the session remains,
    // and one more ms ends it with error 9 and a BY.
    t.data.receive(sync(remoteSsrc, 0, {1, 0, 0}));
    t.step(1);
    t.step(61000);
    EXPECT_EQ(t.engine.participantCount(), 1u);
    t.step(1);
    EXPECT_EQ(t.engine.participantCount(), 0u);
    EXPECT_EQ(t.takeEvents(), (std::vector<std::string>{"error 9 0", "disconnected 12345678"}));
    EXPECT_EQ(t.control.takeSent(), std::vector<std::vector<uint8_t>>{endSession(ownSsrc)});
}

TEST(AppleMidiSessionTest, StrayInvitationsCannotHoldTheTable)
{
    EngineUnderTest t(false);
    // Three incoming invitations from different SSRCs, none followed up on the data port.
    t.control.receive(invitation(ControlCommand::Invitation, 2, 0xA));
    t.control.receive(invitation(ControlCommand::Invitation, 4, 0xC));
    t.control.receive(invitation(ControlCommand::Invitation, 6, 0xD));
    t.step();
    t.step();
    t.step();
    auto sent = t.control.takeSent();
    ASSERT_EQ(sent.size(), 3u);
    // Only two half-open incoming participants are kept. The third gets a NO with its token, and
    // error 4 is reported.
    EXPECT_EQ(sent[2], hex("FFFF4E4F 00000002 00000006 0000000B 4465736B 00")) << "third is refused";
    EXPECT_EQ(t.takeEvents(), std::vector<std::string>{"error 4 0"});

    // A repeated invitation from a known SSRC is answered again (its first OK
    // may have been lost) and takes no second slot.
    t.control.receive(invitation(ControlCommand::Invitation, 2, 0xA));
    t.step(1);
    EXPECT_EQ(t.control.takeSent(), std::vector<std::vector<uint8_t>>{hex("FFFF4F4B 00000002 00000002 0000000B 4465736B 00")});
    EXPECT_EQ(t.engine.participantCount(), 2u);

    // Never completed on the data port and silent: both go, unreported.
    t.step(61001);
    // After more than 61000 ms of silence both half-open slots are freed, with error 9 for each.
    // No disconnect is reported, since neither ever connected.
    EXPECT_EQ(t.engine.participantCount(), 0u);
    EXPECT_EQ(t.takeEvents(), (std::vector<std::string>{"error 9 0", "error 9 0"}));
}

TEST(AppleMidiSessionTest, SimultaneousInvitationsMakeOneSession)
{
    EngineUnderTest t;
    t.step();
    t.control.takeSent();
    // The peer invites us before it answers our invitation.
    t.control.receive(invitation(ControlCommand::Invitation, 0x50, remoteSsrc));
    // The engine answers the peer's IN with OK while its own invitation is still pending, and adds
    // no second participant.
    t.step(1);
    EXPECT_EQ(t.control.takeSent(), std::vector<std::vector<uint8_t>>{invitation(ControlCommand::Accept, 0x50, ownSsrc, "Desk")});
    EXPECT_EQ(t.engine.participantCount(), 1u);

    t.control.receive(invitation(ControlCommand::Accept, t.token(), remoteSsrc));
    t.step(1);
    t.step(0);
    // Both the peer's data-port IN and its data-port OK are handled, and only one connected event
    // follows.
    t.data.receive(invitation(ControlCommand::Invitation, 0x50, remoteSsrc));
    t.step(1);
    t.data.receive(invitation(ControlCommand::Accept, t.token(), remoteSsrc));
    t.step(1);
    t.step(1);
    EXPECT_EQ(t.takeEvents(), std::vector<std::string>{"connected 12345678 Rack"});
    EXPECT_EQ(t.engine.participantCount(), 1u);
    EXPECT_EQ(t.engine.participant(0).state, ParticipantState::Established);
}

TEST(AppleMidiSessionTest, IgnoresStrangers)
{
    EngineUnderTest t;
    t.establish();
    const IpAddress other{192, 168, 1, 99};
    // BY, IN and MIDI from another host, a BY from the peer's address on another port, and MIDI
    // from the peer's control port to the data connection must all be dropped without a reply.
    t.control.receiveFrom(other, peerControlPort, endSession(remoteSsrc));
    t.control.receiveFrom(peer, 6000, endSession(remoteSsrc));
    t.control.receiveFrom(other, peerControlPort, invitation(ControlCommand::Invitation, 8, 0x77));
    t.data.receiveFrom(other, peerControlPort + 1, midiPacket(1, remoteSsrc, "903C40"));
    t.data.receiveFrom(peer, peerControlPort, midiPacket(1, remoteSsrc, "903C40"));
    for (int i = 0; i < 4; ++i)
        t.step(1);
    EXPECT_TRUE(t.takeEvents().empty());
    EXPECT_TRUE(t.control.takeSent().empty());
    EXPECT_EQ(t.engine.participantCount(), 1u);
    // Still false, so none of the stray MIDI counted as received.
    EXPECT_FALSE(t.engine.participant(0).feedbackPending);

    // The peer's address and port, but no session with that SSRC.
    t.data.receive(midiPacket(1, 0x4321, "903C40"));
    t.step(1);
    // 17185 is 0x4321, the unknown SSRC, in decimal, reported with the same code 8 as the unknown
    // CK earlier.
    EXPECT_EQ(t.takeEvents(), std::vector<std::string>{"error 8 17185"});
}

TEST(AppleMidiSessionTest, HostileDatagramsLeaveTheSessionIntact)
{
    EngineUnderTest t;
    t.establish();
    // An RTP header with sequence 1, timestamp 0 and the peer's SSRC; the cases append payloads to
    // it.
    const std::string rtpHeader = "8061 0001 00000000" + be32(remoteSsrc);
    struct Case
    {
        const char* what;
        bool dataPort;
        std::vector<uint8_t> bytes;
        std::vector<std::string> events;
    };
    // Malformed control datagrams report error 2 and malformed data datagrams error 3. A journal
    // with nonsense counts is ignored, while the command before it is still delivered.
    std::vector<Case> cases = {
        {"truncated control header", false, hex("FFFF49"), {"error 2 0"}},
        {"wrong signature", false, hex("FFFE494E 00000002 00000002 12345678 00"), {"error 2 0"}},
        {"unknown command", false, hex("FFFF5A5A 00000002 00000002 12345678"), {"error 2 0"}},
        {"wrong version BY", false, hex("FFFF4259 00000009 00000000 12345678"), {"error 2 0"}},
        {"CK with count 200", true, hex("FFFF434B 12345678 C8 000000" + std::string(48, '0')), {"error 3 0"}},
        {"RTP header only", true, hex(rtpHeader), {"error 3 0"}},
        {"section length past the datagram", true, hex(rtpHeader + "8FFF 903C40"), {"error 3 0"}},
        {"command longer than its section", true, hex(rtpHeader + "02 903C40"), {"error 3 0"}},
        {"journal with huge counts", true, hex(rtpHeader + "43 903C40 FF FFFF FFFF"), {"midi 90 3C 40"}},
        {"random bytes", true, hex("13 37 C0 FF EE 00 11 22 33 44 55 66 77 88"), {"error 3 0"}},
        {"long random datagram", true, std::vector<uint8_t>(9000, 0xA5), {"error 3 0"}},
    };
    uint16_t sequence = 1;
    for (auto& c : cases)
    {
        const bool wellFormed = c.events == std::vector<std::string>{"midi 90 3C 40"};
        // RTP-looking cases get the next sequence number so no gap error mixes in. The good packet
        // after each case expects no gap, so a rejected packet must not use up a sequence number.
        if (isRtpMidiPacket(c.bytes))
        {
            c.bytes[2] = static_cast<uint8_t>(sequence >> 8);
            c.bytes[3] = static_cast<uint8_t>(sequence);
            if (wellFormed)
                ++sequence;
        }
        (c.dataPort ? t.data : t.control).receive(c.bytes);
        t.step(1);
        EXPECT_EQ(t.takeEvents(), c.events) << c.what;
        // Still established, and the next good packet gets through.
        t.data.receive(midiPacket(sequence++, remoteSsrc, "C005"));
        t.step(1);
        EXPECT_EQ(t.takeEvents(), std::vector<std::string>{"midi C0 05"}) << c.what;
        ASSERT_EQ(t.engine.participantCount(), 1u) << c.what;
    }
}

TEST(AppleMidiSessionTest, SendsMidiAsOnePacketOrAsSegments)
{
    {
        // With no participant, sendMidi still returns true but sends nothing.
        EngineUnderTest alone(false);
        EXPECT_TRUE(alone.engine.sendMidi(hex("903C40")));
        EXPECT_TRUE(alone.data.takeSent().empty());
    }
    EngineUnderTest t;
    // sendSequence is read before the first send; the packet uses the next value.
    const uint16_t start = t.engine.participant(0).sendSequence;
    // Before the session is established the packet still goes to the data port.
    EXPECT_TRUE(t.engine.sendMidi(hex("903C40")));
    auto sent = t.data.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    // Header with the next sequence, timestamp 0 and our SSRC, then a length byte of 3 and the
    // command.
    EXPECT_EQ(toHex(sent[0]), toHex(hex("8061" + be16(static_cast<uint16_t>(start + 1)) + "00000000 0000000B 03 903C40")));

    std::vector<uint8_t> longSysEx(5000, 0x11);
    longSysEx.front() = 0xF0;
    longSysEx.back() = 0xF7;
    // The 5000-byte SysEx goes out as two packets with consecutive sequences. The first segment
    // begins and ends with F0, and the second begins and ends with F7.
    EXPECT_TRUE(t.engine.sendMidi(longSysEx));
    sent = t.data.takeSent();
    ASSERT_EQ(sent.size(), 2u);
    for (size_t i = 0; i < sent.size(); ++i)
    {
        const auto packet = parseRtpMidiPacket(sent[i]);
        ASSERT_EQ(packet.status, RtpMidiParseStatus::Ok);
        EXPECT_EQ(packet.header.sequence, static_cast<uint16_t>(start + 2 + i));
        EXPECT_EQ(packet.commands.front(), i == 0 ? 0xF0 : 0xF7);
        EXPECT_EQ(packet.commands.back(), i == 0 ? 0xF0 : 0xF7);
    }

    // Empty input, and 5000 data bytes with no status, return false and send nothing.
    EXPECT_FALSE(t.engine.sendMidi({}));
    EXPECT_FALSE(t.engine.sendMidi(std::vector<uint8_t>(5000, 0x11)));
    EXPECT_TRUE(t.data.takeSent().empty());
}
