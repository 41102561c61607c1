/*
 * Tests the simulated session listener by feeding it AppleMIDI control and RTP-MIDI datagrams
 * built with the library's packet writers, then parsing what it sends back. A Rig records every
 * outgoing datagram, each delivered MIDI message and each session-count change through the
 * listener's callbacks, and drives time with a fake clock. As the first test shows, a host counts
 * as established only after the same SSRC has been accepted on the control port and then on the
 * data port, so each test invites on both. The tests cover acceptance, SysEx joined across
 * packets, refusals that must leave the one session untouched, ending every session, and timeout
 * after silence.
 */
#include "device/transport/applemidi/AppleMidiControlPacket.h"
#include "device/transport/applemidi/RtpMidiPayload.h"
#include "tools/sim/SimSessionListener.h"

#include "support/Hex.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

using namespace Corvane;
using appleMidi::ControlCommand;

namespace
{

// now() reports ten times ms, so tests move time by adding to ms, as the timeout test does with
// 62000.
class FakeClock final : public appleMidi::Clock
{
public:
    uint64_t now() override { return ms * 10; }
    uint64_t ms = 1000;
};

// One recorded sendDatagram call: destination host and port, the local port type it leaves from,
// and the bytes.
struct Datagram
{
    std::string to;
    uint16_t port;
    PortType from;
    std::vector<uint8_t> bytes;
};

// A listener that allows one session, with everything it sends and hands on recorded.
struct Rig
{
    Rig()
    {
        Sim::SimSessionListener::Callbacks callbacks;
        // The lambdas capture this, so a Rig must stay where it was built; if it were moved, the
        // records would go to the old object.
        callbacks.sendDatagram = [this](const std::string& to, uint16_t port, PortType from,
                                        const std::vector<uint8_t>& bytes) { sent.push_back({to, port, from, bytes}); };
        callbacks.onMidiReceived = [this](const std::vector<uint8_t>& m) { midi.push_back(m); };
        callbacks.onSessionsChanged = [this](std::size_t n) { changes.push_back(n); };
        listener = std::make_unique<Sim::SimSessionListener>("Sim Box", callbacks, 1, clock);
    }

    void receive(const std::string& host, uint16_t port, PortType type, const std::vector<uint8_t>& bytes)
    {
        listener->receiveDatagram(host, port, type, bytes.data(), bytes.size());
    }

    // The command of the last datagram sent, or nothing.
    std::optional<ControlCommand> lastCommand() const
    {
        if (sent.empty())
            return std::nullopt;
        // Only the last datagram is parsed; an RTP-MIDI packet or bytes that fail to parse give
        // nothing rather than a failure.
        const auto parsed = appleMidi::parseControlPacket(sent.back().bytes);
        if (parsed.status != appleMidi::ControlParseStatus::Ok)
            return std::nullopt;
        return parsed.packet.command;
    }

    FakeClock clock;
    std::vector<Datagram> sent;
    std::vector<std::vector<uint8_t>> midi;
    std::vector<std::size_t> changes;
    std::unique_ptr<Sim::SimSessionListener> listener;
};

// The same invitation bytes serve both ports, since the host sends one on control and one on data
// with the same SSRC and token.
std::vector<uint8_t> invitation(uint32_t ssrc, uint32_t token = 7)
{
    std::vector<uint8_t> out;
    appleMidi::appendInvitationPacket(out, ControlCommand::Invitation, token, ssrc, "Host");
    return out;
}

// Header fields are sequence, 0 and ssrc in that order; commands are the MIDI bytes the packet
// carries.
std::vector<uint8_t> rtpMidi(uint32_t ssrc, uint16_t sequence, const std::vector<uint8_t>& commands)
{
    std::vector<uint8_t> out;
    appleMidi::appendRtpMidiPacket(out, appleMidi::RtpHeader{sequence, 0, ssrc}, commands);
    return out;
}

// SSRC of the one accepted host; every stranger in these tests uses 0x999 instead.
constexpr uint32_t hostSsrc = 0x11223344;

} // namespace

TEST(SimSessionListener, AcceptsAHostsSessionAndCarriesMidiBothWays)
{
    Rig rig;
    rig.receive("127.0.0.1", 15004, PortType::Control, invitation(hostSsrc));
    ASSERT_EQ(rig.lastCommand(), ControlCommand::Accept);
    EXPECT_EQ(rig.sent.back().to, "127.0.0.1");
    EXPECT_EQ(rig.sent.back().port, 15004);
    EXPECT_EQ(rig.sent.back().from, PortType::Control);
    EXPECT_EQ(rig.listener->establishedCount(), 0u); // only the control port agreed so far

    // The data-port invitation with the same SSRC completes the session, so the count becomes 1
    // and a change is reported.
    rig.receive("127.0.0.1", 15005, PortType::Data, invitation(hostSsrc));
    ASSERT_EQ(rig.lastCommand(), ControlCommand::Accept);
    EXPECT_EQ(rig.sent.back().port, 15005);
    EXPECT_EQ(rig.sent.back().from, PortType::Data);
    EXPECT_EQ(rig.listener->establishedCount(), 1u);
    // Acceptance on the control port alone reported nothing, so 1 is the only entry.
    EXPECT_EQ(rig.changes, (std::vector<std::size_t>{1}));

    // A SysEx message in two segments arrives whole.
    rig.receive("127.0.0.1", 15005, PortType::Data, rtpMidi(hostSsrc, 1, hex("F0 01 02 F0")));
    rig.receive("127.0.0.1", 15005, PortType::Data, rtpMidi(hostSsrc, 2, hex("F7 03 F7")));
    EXPECT_EQ(rig.midi, (std::vector<std::vector<uint8_t>>{hex("F0 01 02 03 F7")}));

    // Cleared so the check that exactly one datagram went out counts only what sendMidi sends.
    rig.sent.clear();
    // sendMidi returns how many sessions it sent to; the one packet goes to the host's data port,
    // not its control port.
    EXPECT_EQ(rig.listener->sendMidi(hex("F0 05 F7")), 1u);
    ASSERT_EQ(rig.sent.size(), 1u);
    EXPECT_EQ(rig.sent[0].port, 15005);
    const auto packet = appleMidi::parseRtpMidiPacket(rig.sent[0].bytes);
    ASSERT_EQ(packet.status, appleMidi::RtpMidiParseStatus::Ok);
    EXPECT_EQ(std::vector<uint8_t>(packet.commands.begin(), packet.commands.end()), hex("F0 05 F7"));

    // The host leaves: the session is gone.
    std::vector<uint8_t> bye;
    appleMidi::appendEndSessionPacket(bye, hostSsrc);
    // The goodbye comes on the control port; afterwards no session is left, the change list ends
    // in 0, and sendMidi reaches nobody.
    rig.receive("127.0.0.1", 15004, PortType::Control, bye);
    EXPECT_EQ(rig.listener->sessionCount(), 0u);
    EXPECT_EQ(rig.changes, (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(rig.listener->sendMidi(hex("F0 05 F7")), 0u);
}

TEST(SimSessionListener, RefusesWhatOpensNoSessionOfItsOwn)
{
    Rig rig;
    rig.receive("127.0.0.1", 15004, PortType::Control, invitation(hostSsrc));
    rig.receive("127.0.0.1", 15005, PortType::Data, invitation(hostSsrc));
    // The one slot is taken first, so each case can check that the session survives.
    ASSERT_EQ(rig.listener->establishedCount(), 1u);

    struct Case
    {
        const char* what;
        std::string host;
        uint16_t port;
        PortType type;
        std::vector<uint8_t> bytes;
        std::optional<ControlCommand> answer;
    };
    std::vector<uint8_t> strangerBye;
    appleMidi::appendEndSessionPacket(strangerBye, 0x999);
    // A null answer means the listener must send nothing at all; otherwise exactly one reply of
    // that command is expected.
    const Case cases[] = {
        {"a second host while the one session is taken", "127.0.0.9", 15004, PortType::Control, invitation(0x999),
         ControlCommand::Reject},
        {"a data-port invitation with no control session", "127.0.0.9", 15007, PortType::Data, invitation(0x999),
         ControlCommand::Reject},
        {"a goodbye from a stranger", "127.0.0.9", 15004, PortType::Control, strangerBye, std::nullopt},
        {"MIDI from a stranger", "127.0.0.9", 15005, PortType::Data, rtpMidi(0x999, 1, hex("F0 01 F7")), std::nullopt},
        {"garbage on the control port", "127.0.0.9", 15004, PortType::Control, hex("FF FF 49"), std::nullopt},
        {"garbage from the host", "127.0.0.1", 15004, PortType::Control, hex("00 01 02"), std::nullopt},
        {"data from port 0", "127.0.0.9", 0, PortType::Data, invitation(0x999), std::nullopt},
    };
    for (const auto& c : cases)
    {
        // Cleared per case so sent holds only this case's reply.
        rig.sent.clear();
        rig.receive(c.host, c.port, c.type, c.bytes);
        if (c.answer)
        {
            ASSERT_EQ(rig.sent.size(), 1u) << c.what;
            EXPECT_EQ(rig.lastCommand(), c.answer) << c.what;
            // A reply goes back to the host and port the request came from.
            EXPECT_EQ(rig.sent.back().to, c.host) << c.what;
            EXPECT_EQ(rig.sent.back().port, c.port) << c.what;
        }
        else
        {
            EXPECT_TRUE(rig.sent.empty()) << c.what;
        }
        // No case, not even garbage from the host itself, may end the session or deliver MIDI.
        EXPECT_EQ(rig.listener->establishedCount(), 1u) << c.what;
        EXPECT_TRUE(rig.midi.empty()) << c.what;
    }
}

TEST(SimSessionListener, EndAllSaysGoodbyeToEveryHostAndASilentHostTimesOut)
{
    Rig rig;
    rig.receive("127.0.0.1", 15004, PortType::Control, invitation(hostSsrc));
    rig.receive("127.0.0.1", 15005, PortType::Data, invitation(hostSsrc));
    rig.sent.clear();
    // endAll sends EndSession to the host's control port 15004 and drops every session.
    rig.listener->endAll();
    EXPECT_EQ(rig.lastCommand(), ControlCommand::EndSession);
    EXPECT_EQ(rig.sent.back().port, 15004);
    EXPECT_EQ(rig.listener->sessionCount(), 0u);

    // A host that stops synchronising is let go, so its slot frees up.
    rig.receive("127.0.0.1", 15004, PortType::Control, invitation(hostSsrc));
    rig.receive("127.0.0.1", 15005, PortType::Data, invitation(hostSsrc));
    ASSERT_EQ(rig.listener->sessionCount(), 1u);
    // The fake clock jumps 62000 ticks with no traffic from the host; the next poll must drop its
    // session.
    rig.clock.ms += 62000;
    rig.listener->poll();
    EXPECT_EQ(rig.listener->sessionCount(), 0u);
    // A different host invites on control and is accepted, which shows the slot was freed.
    rig.receive("127.0.0.9", 15004, PortType::Control, invitation(0x999));
    EXPECT_EQ(rig.lastCommand(), ControlCommand::Accept);
}
