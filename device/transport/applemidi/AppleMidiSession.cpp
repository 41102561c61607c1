/*
 * Runs the AppleMIDI session protocol for a list of participants over two Connections, control and
 * data, where the data port is always the control port plus one. The owner calls begin() once to
 * fix the clock origin, adds outgoing participants, then calls service() repeatedly. Each step
 * sends due invitations, reads at most one datagram from each connection (data first), sends due
 * receiver feedback and drives clock synchronisation. An outgoing participant goes from the
 * control invitation through the data invitation to Established; incoming ones are accepted as
 * their invitations arrive. Every packet goes out through writePacket, and received MIDI reaches
 * the owner through SessionCallbacks.
 */
#include "device/transport/applemidi/AppleMidiSession.h"

#include "device/sysex/Logger.h"
#include "device/transport/applemidi/AppleMidiRandom.h"
#include "device/transport/applemidi/RtpMidiPayload.h"

#include <algorithm>
#include <stdexcept>

namespace appleMidi
{

namespace
{

using Settings = RtpMidiSettings;

// Hands every command of a packet to the engine's three command callbacks,
// with the running status put back in front so that each call carries a
// whole MIDI message.
class CallbackVisitor final : public RtpMidiCommandVisitor
{
public:
    // Holds a reference to the callbacks, so it must not outlive the call that creates it;
    // handleDataPacket keeps its visitor on the stack.
    CallbackVisitor(const SessionCallbacks& callbacks, uint32_t ssrc) : callbacks(callbacks), ssrc(ssrc) {}

    // When onCommand is set, it alone gets the command. Otherwise the message is streamed: start,
    // then each byte, then end. With running status S and bytes {a, b}, onCommandByte sees S, a,
    // b; a running status of 0 is not sent.
    void command(uint8_t runningStatus, std::span<const uint8_t> bytes) override
    {
        if (callbacks.onCommand)
        {
            callbacks.onCommand(ssrc, runningStatus, bytes);
            return;
        }
        if (callbacks.onCommandStart)
            callbacks.onCommandStart(ssrc);
        if (callbacks.onCommandByte)
        {
            if (runningStatus != 0)
                callbacks.onCommandByte(ssrc, runningStatus);
            for (const uint8_t b : bytes)
                callbacks.onCommandByte(ssrc, b);
        }
        if (callbacks.onCommandEnd)
            callbacks.onCommandEnd(ssrc);
    }

private:
    const SessionCallbacks& callbacks;
    uint32_t ssrc;
};

std::string addressText(const IpAddress& a)
{
    return fmt::format("{}.{}.{}.{}", a[0], a[1], a[2], a[3]);
}

} // namespace

AppleMIDISession::AppleMIDISession(uint32_t ssrc, std::string_view localName, Connection& control, Connection& data,
                                   Clock& clock, SessionCallbacks callbacks)
    : ownSsrc(ssrc),
      name(localName.substr(0, std::min(localName.size(), sessionNameLength))),
      control(control),
      data(data),
      clock(clock),
      callbacks(std::move(callbacks))
{
    // Both paths that add a participant refuse once maxParticipants is reached, so push_back never
    // reallocates and the participant references held in the handlers stay valid.
    participants.reserve(Settings::maxParticipants);
}

int64_t AppleMIDISession::readMs() const
{
    // Clock units are 100 µs, so dividing by 10 gives milliseconds; a reading of 12345 becomes
    // 1234 ms.
    return static_cast<int64_t>(clock.now() / 10);
}

void AppleMIDISession::begin()
{
    // clockTicks counts from this reading, so begin() must run before any timestamp is sent.
    clockStartMs = readMs();
    now = clockStartMs;
}

uint64_t AppleMIDISession::clockTicks() const
{
    // Clamped at 0 so that a reading from before begin() gives 0 ticks rather than a wrapped
    // unsigned value. The result is elapsed milliseconds scaled to Settings::clockRate ticks per
    // second.
    const int64_t elapsed = std::max<int64_t>(0, readMs() - clockStartMs);
    return static_cast<uint64_t>(elapsed) * Settings::clockRate / 1000;
}

bool AppleMIDISession::addOutgoingParticipant(const IpAddress& address, uint16_t controlPort)
{
    if (participants.size() >= Settings::maxParticipants)
        return false;
    now = readMs();
    Participant p;
    p.origin = ParticipantOrigin::Outgoing;
    p.address = address;
    p.controlPort = controlPort;
    // Random, non-zero starting sequence number; sendMidi increments it before every packet.
    p.sendSequence = static_cast<uint16_t>(random(1, 65535));
    p.lastSyncExchange = now;
    // Twice a value from 1 to 2147483647, so the token is always even and lies between 2 and
    // 4294967294.
    p.initiatorToken = 2u * static_cast<uint32_t>(random(1, 2147483647));
    // Just over one interval ago, so the first IN goes out at the next step
    // even when that step comes within the same millisecond.
    p.lastSent = now - Settings::invitationInterval - 1;
    participants.push_back(std::move(p));
    return true;
}

void AppleMIDISession::service()
{
    // Every pass of this step compares against this one reading.
    now = readMs();
    invitationPass();
    // Each readInput handles at most one datagram, so a backlog takes several steps to drain.
    readInput(data, SessionPort::Data);
    readInput(control, SessionPort::Control);
    feedbackPass();
    syncPass();
}

template <typename Fill>
void AppleMIDISession::writePacket(Connection& connection, const IpAddress& address, uint16_t port, Fill&& fill)
{
    // Throws std::runtime_error when asked to send anywhere other than the connection's fixed
    // peer. The buffer is cleared first so that no bytes from an earlier packet go along.
    if (address != connection.destinationAddress() || port != connection.destinationPort())
        throw std::runtime_error("unexpected ip address/port");
    auto& out = connection.outputBuffer();
    out.clear();
    fill(out);
    connection.sendBuffered();
}

void AppleMIDISession::report(Exception code, int value, uint32_t ssrc)
{
    if (callbacks.onError)
        callbacks.onError(ssrc, code, value);
}

int AppleMIDISession::findBySsrc(uint32_t ssrc) const
{
    // 0 is the SSRC of an invited participant that has not answered yet; it
    // identifies nobody.
    if (ssrc == 0)
        return -1;
    for (size_t i = 0; i < participants.size(); ++i)
        if (participants[i].ssrc == ssrc)
            return static_cast<int>(i);
    return -1;
}

int AppleMIDISession::findByToken(uint32_t token) const
{
    // Only outgoing participants carry a token of ours. OK answers are matched by token because
    // the peer's SSRC is not known until that OK arrives.
    for (size_t i = 0; i < participants.size(); ++i)
        if (participants[i].origin == ParticipantOrigin::Outgoing && participants[i].initiatorToken == token)
            return static_cast<int>(i);
    return -1;
}

void AppleMIDISession::reportConnected(size_t index)
{
    auto& p = participants[index];
    p.connectedReported = true;
    // SSRC and name are copied before the callback runs, so the callback gets values that do not
    // depend on the participant list.
    const uint32_t ssrc = p.ssrc;
    const std::string peerName = p.name;
    if (callbacks.onParticipantConnected)
        callbacks.onParticipantConnected(ssrc, peerName.c_str());
}

void AppleMIDISession::sendEndSession(size_t index)
{
    // A copy, so the packet address and the fields the callback uses stay readable whatever the
    // callback does to the list.
    const Participant p = participants.at(index);
    writePacket(control, p.address, p.controlPort, [&](auto& out) { appendEndSessionPacket(out, ownSsrc); });
    // An incoming invitation that never became a session was never reported,
    // so its end is not either: the owner's session did not change.
    if ((p.origin == ParticipantOrigin::Outgoing || p.connectedReported) && callbacks.onParticipantDisconnected)
        callbacks.onParticipantDisconnected(p.ssrc);
}

void AppleMIDISession::removeParticipant(size_t index)
{
    // An index past the end is ignored.
    if (index < participants.size())
        participants.erase(participants.begin() + static_cast<std::ptrdiff_t>(index));
}

void AppleMIDISession::endAndRemove(size_t index)
{
    sendEndSession(index);
    removeParticipant(index);
}

void AppleMIDISession::invitationPass()
{
    for (size_t i = 0; i < participants.size();)
    {
        auto& p = participants[i];
        // Incoming participants and established ones need no invitations.
        if (p.origin != ParticipantOrigin::Outgoing || p.state == ParticipantState::Established)
        {
            ++i;
            continue;
        }
        // The data-port OK sets DataAgreed in handleControl; the connected report is made here, at
        // the next step.
        if (p.state == ParticipantState::DataAgreed)
        {
            p.state = ParticipantState::Established;
            reportConnected(i);
            ++i;
            continue;
        }
        // Because lastSent is set back by interval + 1 when a participant is added or its control
        // OK arrives, this is true on the very next step.
        if (now - p.lastSent > Settings::invitationInterval)
        {
            // invitationAttempts restarts at 0 when the control OK arrives, so each phase gets
            // invitationsPerPhase tries.
            if (p.invitationAttempts < Settings::invitationsPerPhase)
            {
                p.lastSent = now;
                ++p.invitationAttempts;
                // Until the control OK, invitations go to the control port; after it, they go to
                // the data port at controlPort + 1 with the same token.
                const bool controlPhase =
                    p.state == ParticipantState::Fresh || p.state == ParticipantState::ControlInviteSent;
                auto fill = [&](auto& out) {
                    appendInvitationPacket(out, ControlCommand::Invitation, p.initiatorToken, ownSsrc, name);
                };
                if (controlPhase)
                {
                    writePacket(control, p.address, p.controlPort, fill);
                    p.state = ParticipantState::ControlInviteSent;
                }
                else
                {
                    writePacket(data, p.address, static_cast<uint16_t>(p.controlPort + 1), fill);
                    p.state = ParticipantState::DataInviteSent;
                }
            }
            else
            {
                // Out of tries in either phase: the error is reported, a BY goes to the control
                // port, and onParticipantDisconnected fires because the participant is outgoing.
                report(Exception::InvitationUnanswered, 0, ownSsrc);
                endAndRemove(i);
                // No ++i here, because the erase has moved the next participant into slot i.
                continue;
            }
        }
        ++i;
    }
}

void AppleMIDISession::feedbackPass()
{
    for (auto& p : participants)
    {
        // Feedback is sent only for participants with a known SSRC, and only once more than
        // feedbackDelay has passed since the first packet that has not been acknowledged yet.
        if (p.ssrc == 0 || !p.feedbackPending || now - p.feedbackPendingSince <= Settings::feedbackDelay)
            continue;
        writePacket(control, p.address, p.controlPort,
                    [&](auto& out) { appendReceiverFeedbackPacket(out, ownSsrc, p.lastReceivedSequence); });
        // Cleared, so the next data packet starts a new delay.
        p.feedbackPending = false;
    }
}

void AppleMIDISession::sendSyncRequest(size_t index)
{
    auto& p = participants[index];
    // A request carries only our time, in slot 0; count 0 asks the peer to answer with count 1.
    const std::array<uint64_t, 3> timestamps{clockTicks(), 0, 0};
    writePacket(data, p.address, static_cast<uint16_t>(p.controlPort + 1),
                [&](auto& out) { appendSyncPacket(out, ownSsrc, 0, timestamps); });
    p.awaitingSyncReply = true;
    ++p.syncAttempts;
    // lastSent times both the reply deadline and the next sync interval in syncPass.
    p.lastSent = now;
}

void AppleMIDISession::syncPass()
{
    for (size_t i = 0; i < participants.size();)
    {
        auto& p = participants[i];
        if (p.origin == ParticipantOrigin::Incoming)
        {
            // Every incoming participant, established or not, must show signs
            // of life; a stray or dead one cannot hold its slot for ever.
            if (now - p.lastSyncExchange > Settings::incomingSilenceLimit)
            {
                report(Exception::IncomingSyncLost, 0, ownSsrc);
                endAndRemove(i);
                continue;
            }
            ++i;
            continue;
        }
        // Outgoing participants are synchronised only once they are established and their SSRC is
        // known.
        if (p.state != ParticipantState::Established || p.ssrc == 0)
        {
            ++i;
            continue;
        }
        if (p.awaitingSyncReply)
        {
            // Each missed deadline resends the request. Once syncAttemptsPerCycle requests of one
            // cycle have gone unanswered, the participant is ended and removed.
            if (now - p.lastSent > Settings::syncReplyDeadline)
            {
                if (p.syncAttempts >= Settings::syncAttemptsPerCycle)
                {
                    report(Exception::SyncUnanswered, 0, ownSsrc);
                    endAndRemove(i);
                    continue;
                }
                sendSyncRequest(i);
            }
        }
        else
        {
            // The interval depends on completed cycles: cycles 0 and 1 use the early interval, 2
            // to 6 the middle one, and later cycles the late one. syncCycles stops growing at
            // lastCountedSyncCycle.
            const int64_t interval = p.syncCycles <= 1   ? Settings::earlySyncInterval
                                     : p.syncCycles <= 6 ? Settings::middleSyncInterval
                                                         : Settings::lateSyncInterval;
            if (now - p.lastSent > interval)
            {
                if (p.syncCycles < Settings::lastCountedSyncCycle)
                    ++p.syncCycles;
                // The attempt count is per cycle; the first request of a new cycle makes it 1.
                p.syncAttempts = 0;
                sendSyncRequest(i);
            }
        }
        ++i;
    }
}

void AppleMIDISession::readInput(Connection& connection, SessionPort port)
{
    // This call also drops the datagram that an earlier step fully read, so it must come before
    // any read.
    if (connection.nextDatagramSize() == 0)
        return;
    const IpAddress source = connection.remoteIP();
    const uint16_t sourcePort = connection.remotePort();
    // Only datagrams from the connection's fixed peer are handled; any other datagram is drained
    // and logged.
    const bool fromPeer = source == connection.destinationAddress() && sourcePort == connection.destinationPort();

    std::span<const uint8_t> bytes;
    // The bytes are read in place when the connection can do that; otherwise up to input.size()
    // bytes are copied into the member buffer, and a longer datagram is cut there.
    if (fromPeer && !connection.readInPlace(input.size(), bytes))
        bytes = std::span<const uint8_t>(
            input.data(), connection.readBytes(input.data(), std::min(connection.available(), input.size())));
    // Whatever is left (all of a stranger's datagram, or the tail of one
    // longer than any packet we read) is dropped, so the next step moves on.
    while (connection.available() > 0)
        if (connection.readBytes(discard.data(), discard.size()) == 0)
            break;

    if (!fromPeer)
    {
        Corvane::logf(LogLevel::DEBUG, "AppleMIDI: dropped a datagram from {}:{}, not the session's peer",
                      addressText(source), sourcePort);
        return;
    }
    handleDatagram(bytes, port);
}

void AppleMIDISession::handleDatagram(std::span<const uint8_t> bytes, SessionPort port)
{
    // The error reported for unreadable bytes depends on the port they arrived on.
    const Exception bad = port == SessionPort::Data ? Exception::BadDataPacket : Exception::BadControlPacket;
    size_t pos = 0;
    // A datagram may hold several packets back to back; pos advances by what each one consumed. On
    // the data port, RTP-MIDI is tried first, and anything else is read as a control packet.
    while (pos < bytes.size())
    {
        const auto rest = bytes.subspan(pos);
        if (port == SessionPort::Data && isRtpMidiPacket(rest))
        {
            size_t consumed = 0;
            bool ok = false;
            // ok stays false and consumed stays 0 when the RTP-MIDI packet cannot be parsed.
            handleDataPacket(rest, consumed, ok);
            if (!ok)
            {
                report(bad, 0, ownSsrc);
                return;
            }
            pos += consumed;
            continue;
        }
        const auto parsed = parseControlPacket(rest);
        if (parsed.status != ControlParseStatus::Ok)
        {
            // A datagram is one packet (or several whole ones); what cannot be
            // read is dropped with the rest of the datagram.
            report(bad, 0, ownSsrc);
            return;
        }
        handleControl(parsed.packet, port);
        pos += parsed.consumed;
    }
}

void AppleMIDISession::handleDataPacket(std::span<const uint8_t> bytes, size_t& consumed, bool& ok)
{
    // packetCommands is a member buffer that is reused, so each packet's commands replace the
    // previous ones.
    const RtpMidiPacket packet = parseRtpMidiPacket(bytes, packetCommands);
    if (packet.status != RtpMidiParseStatus::Ok)
        return;
    ok = true;
    consumed = packet.size;

    const int index = findBySsrc(packet.header.ssrc);
    if (index < 0)
    {
        // MIDI from someone we have no session with is not ours to deliver.
        report(Exception::UnknownSsrc, static_cast<int>(packet.header.ssrc), ownSsrc);
        return;
    }
    auto& p = participants[static_cast<size_t>(index)];
    // Feedback timing starts at the first packet that has not been acknowledged; packets arriving
    // before feedbackPass sends do not move it.
    if (!p.feedbackPending)
    {
        p.feedbackPendingSince = now;
        p.feedbackPending = true;
    }
    const uint16_t sequence = packet.header.sequence;
    const uint16_t last = p.lastReceivedSequence;
    const bool first = p.firstPacketExpected;
    p.firstPacketExpected = false;
    p.lastReceivedSequence = sequence;
    const uint32_t peerSsrc = p.ssrc;
    // Sequence arithmetic wraps at 16 bits: after last = 65535, the expected value is 0, so
    // sequence 2 reports 2 packets lost (0 and 1).
    if (!first && sequence != static_cast<uint16_t>(last + 1))
        report(Exception::PacketsLost, static_cast<uint16_t>(sequence - last - 1), ownSsrc);

    CallbackVisitor visitor(callbacks, peerSsrc);
    // Commands go to the owner in the order they appear in the packet.
    for (const auto& command : packetCommands)
        visitor.command(command.runningStatus, command.bytes);
}

void AppleMIDISession::handleControl(const ControlPacket& packet, SessionPort port)
{
    switch (packet.command)
    {
        case ControlCommand::Invitation:
            handleInvitation(packet, port);
            return;
        case ControlCommand::Accept:
        {
            const int index = findByToken(packet.token);
            if (index < 0)
                return;
            auto& p = participants[static_cast<size_t>(index)];
            // Only the answer to the invitation under way moves a participant
            // on; a late or repeated OK cannot restart an established session.
            if (port == SessionPort::Control && p.state == ParticipantState::ControlInviteSent)
            {
                // The control OK gives us the peer's SSRC and name. Setting lastSent back makes
                // the data-port IN go out at the next step, with a fresh count of attempts.
                p.ssrc = packet.ssrc;
                p.name = packet.name;
                p.invitationAttempts = 0;
                p.lastSent = now - Settings::invitationInterval - 1;
                p.state = ParticipantState::ControlAgreed;
            }
            else if (port == SessionPort::Data && p.state == ParticipantState::DataInviteSent)
            {
                // The connected report follows in invitationPass at the next step.
                p.state = ParticipantState::DataAgreed;
            }
            return;
        }
        case ControlCommand::Reject:
        case ControlCommand::EndSession:
        {
            const int index = findBySsrc(packet.ssrc);
            if (index < 0)
                return;
            const auto& p = participants[static_cast<size_t>(index)];
            const uint32_t ssrc = p.ssrc;
            // A refused invitation of ours ends the session as surely as a BY,
            // so the owner hears of both.
            const bool reportable = p.origin == ParticipantOrigin::Outgoing || p.connectedReported;
            // Removed before the callback, so the owner sees a list without this participant. The
            // SSRC and reportable flag were copied because the erase invalidates p.
            removeParticipant(static_cast<size_t>(index));
            if (reportable && callbacks.onParticipantDisconnected)
                callbacks.onParticipantDisconnected(ssrc);
            return;
        }
        case ControlCommand::Sync:
        {
            const int index = findBySsrc(packet.ssrc);
            if (index < 0)
            {
                report(Exception::UnknownSsrc, static_cast<int>(packet.ssrc), ownSsrc);
                return;
            }
            handleSync(static_cast<size_t>(index), packet);
            return;
        }
        case ControlCommand::ReceiverFeedback:
        {
            const int index = findBySsrc(packet.ssrc);
            if (index < 0)
            {
                report(Exception::UnknownSsrc, static_cast<int>(packet.ssrc), ownSsrc);
                return;
            }
            const auto& p = participants[static_cast<size_t>(index)];
            // The comparison is a plain 16-bit one. If we have sent up to 10 and the peer
            // acknowledges 12, the value reported is -2.
            if (p.sendSequence < packet.sequence)
                report(Exception::FeedbackAhead, static_cast<int>(p.sendSequence) - packet.sequence, p.ssrc);
            return;
        }
        case ControlCommand::ReceiverLimit:
            // Receiver limits are parsed but have no effect.
            return;
    }
}

void AppleMIDISession::handleInvitation(const ControlPacket& packet, SessionPort port)
{
    if (packet.ssrc == ownSsrc)
        return; // our own invitation looped back
    // The answer goes to the datagram's source. readInput passes on only datagrams from the
    // connection's peer, so writePacket's destination check passes.
    auto answer = [&](Connection& connection, ControlCommand command) {
        writePacket(connection, connection.remoteIP(), connection.remotePort(),
                    [&](auto& out) { appendInvitationPacket(out, command, packet.token, ownSsrc, name); });
    };

    if (port == SessionPort::Data)
    {
        const int index = findBySsrc(packet.ssrc);
        if (index < 0)
        {
            // A data-port invitation from an SSRC with no control-port session is refused.
            answer(data, ControlCommand::Reject);
            report(Exception::UnknownSsrc, static_cast<int>(packet.ssrc), ownSsrc);
            return;
        }
        auto& p = participants[static_cast<size_t>(index)];
        writePacket(data, p.address, static_cast<uint16_t>(p.controlPort + 1), [&](auto& out) {
            appendInvitationPacket(out, ControlCommand::Accept, packet.token, ownSsrc, name);
        });
        // A data-port invitation counts as a sign of life for syncPass's silence limit.
        p.lastSyncExchange = now;
        if (p.state != ParticipantState::Established)
        {
            // The peer's own invitation is complete: the session stands,
            // whichever side invited first. An invitation of ours still under
            // way is not needed any more.
            p.state = ParticipantState::Established;
            reportConnected(static_cast<size_t>(index));
        }
        return;
    }

    // Control port. A peer we know is answered again: our first OK may have
    // been lost, and it would otherwise give up on us.
    int index = findBySsrc(packet.ssrc);
    if (index < 0)
    {
        // The peer we are inviting invites us at the same time: one session,
        // one participant.
        for (size_t i = 0; i < participants.size(); ++i)
        {
            auto& p = participants[i];
            // Only an outgoing participant still waiting for its control OK (SSRC 0) at the same
            // address and control port is merged with the invitation. It takes the peer's SSRC, so
            // the data-port IN that follows finds it.
            if (p.origin == ParticipantOrigin::Outgoing && p.ssrc == 0 && p.address == control.remoteIP()
                && p.controlPort == control.remotePort())
            {
                p.ssrc = packet.ssrc;
                p.name = packet.name;
                index = static_cast<int>(i);
                break;
            }
        }
    }
    if (index >= 0)
    {
        // A peer we already know is answered OK again without any change to its state.
        answer(control, ControlCommand::Accept);
        return;
    }
    // Same limit as addOutgoingParticipant.
    if (participants.size() >= Settings::maxParticipants)
    {
        answer(control, ControlCommand::Reject);
        report(Exception::SessionFull, 0, ownSsrc);
        return;
    }
    // New incoming participant. It stays in its initial state until the peer's data-port
    // invitation marks it Established and reports it.
    Participant p;
    p.origin = ParticipantOrigin::Incoming;
    p.ssrc = packet.ssrc;
    p.address = control.remoteIP();
    p.controlPort = control.remotePort();
    p.sendSequence = static_cast<uint16_t>(random(1, 65535));
    p.lastSyncExchange = now;
    p.name = packet.name;
    participants.push_back(std::move(p));
    answer(control, ControlCommand::Accept);
}

void AppleMIDISession::handleSync(size_t index, const ControlPacket& packet)
{
    auto& p = participants[index];
    // Any sync packet counts as a sign of life for the incoming silence limit.
    p.lastSyncExchange = now;
    auto timestamps = packet.timestamps;
    const auto address = p.address;
    const auto port = static_cast<uint16_t>(p.controlPort + 1);
    // Three-way exchange. Count 0: we answer with count 1 and our time in slot 1. Count 1 answers
    // our own request: we send count 2 with our time in slot 2 and stop waiting. Count 2 only
    // refreshes lastSyncExchange.
    if (packet.count == 0)
    {
        timestamps[1] = clockTicks();
        writePacket(data, address, port, [&](auto& out) { appendSyncPacket(out, ownSsrc, 1, timestamps); });
    }
    else if (packet.count == 1)
    {
        timestamps[2] = clockTicks();
        writePacket(data, address, port, [&](auto& out) { appendSyncPacket(out, ownSsrc, 2, timestamps); });
        p.awaitingSyncReply = false;
    }
}

bool AppleMIDISession::sendMidi(std::span<const uint8_t> message)
{
    if (message.empty())
        return false;
    // A long System Exclusive message goes as segments, each written
    // straight from the message into its packet.
    size_t segments = 0;
    // A message up to maxCommandSectionLength goes in one packet. A longer one must split into
    // System Exclusive segments, and a segment count of 0 means it cannot be sent.
    if (message.size() > maxCommandSectionLength)
    {
        segments = sysExSegmentCount(message);
        if (segments == 0)
            return false;
    }
    for (auto& p : participants)
    {
        auto sendOne = [&](const auto& commands) {
            // Each packet takes that participant's next sequence number, which wraps from 65535 to
            // 0.
            ++p.sendSequence;
            const RtpHeader header{p.sendSequence, static_cast<uint32_t>(clockTicks()), ownSsrc};
            writePacket(data, p.address, static_cast<uint16_t>(p.controlPort + 1),
                        [&](auto& out) { appendRtpMidiPacket(out, header, commands); });
        };
        // The message goes to each participant in the list, each with its own sequence numbers.
        if (segments == 0)
            sendOne(message);
        else
            for (size_t i = 0; i < segments; ++i)
                sendOne(sysExSegment(message, i));
    }
    return true;
}

} // namespace appleMidi
