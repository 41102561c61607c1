#pragma once

#include "device/transport/applemidi/AppleMidiClock.h"
#include "device/transport/applemidi/AppleMidiConnection.h"
#include "device/transport/applemidi/AppleMidiControlPacket.h"
#include "device/transport/applemidi/RtpMidiPayload.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace appleMidi
{

// Fixed values of the session protocol as this engine uses it. Times in ms.
struct RtpMidiSettings
{
    static constexpr size_t maxParticipants = 2;
    static constexpr uint32_t clockRate = 10000; // RTP-MIDI ticks per second
    static constexpr int64_t invitationInterval = 1000;
    static constexpr int invitationsPerPhase = 5;
    static constexpr int64_t earlySyncInterval = 500;   // before cycles 1 and 2
    static constexpr int64_t middleSyncInterval = 1500; // before cycles 3 to 7
    static constexpr int64_t lateSyncInterval = 1000;   // before every later cycle
    static constexpr int lastCountedSyncCycle = 7;
    static constexpr int64_t syncReplyDeadline = 1000;
    static constexpr int syncAttemptsPerCycle = 6;
    static constexpr int64_t incomingSilenceLimit = 61000;
    static constexpr int64_t feedbackDelay = 1000;
    // The longest datagram the engine reads; the rest of a longer one is
    // dropped. Our owners receive into 8192-byte buffers.
    static constexpr size_t maxDatagramSize = 8192;
};

// What the engine reports through onError (the value argument in brackets
// in each comment).
enum class Exception : int
{
    BadControlPacket = 2,      // a control datagram that is no valid control packet (0)
    BadDataPacket = 3,         // a data datagram that is neither RTP-MIDI nor control, or is malformed (0)
    SessionFull = 4,           // an invitation refused, the table is full (0)
    UnknownSsrc = 8,           // data, IN on the data port, CK or RS from an SSRC no participant has (that SSRC)
    IncomingSyncLost = 9,      // an incoming participant was silent too long (0)
    SyncUnanswered = 10,       // the sixth CK0 of a cycle went unanswered (0)
    InvitationUnanswered = 11, // the fifth IN of a phase went unanswered (0)
    FeedbackAhead = 12,        // an RS acknowledged more than was sent (sendSequence - acknowledged)
    PacketsLost = 13,          // a gap in received sequence numbers (received - last - 1)
};

enum class ParticipantOrigin : uint8_t
{
    Incoming = 0, // it invited us
    Outgoing = 1, // we invite it
};

enum class ParticipantState : uint8_t
{
    Fresh = 0,
    ControlInviteSent = 1,
    ControlAgreed = 2,
    DataInviteSent = 3,
    DataAgreed = 4,
    Established = 5,
};

struct Participant
{
    ParticipantOrigin origin = ParticipantOrigin::Outgoing;
    uint32_t ssrc = 0;
    IpAddress address{};
    uint16_t controlPort = 0; // its data port is controlPort + 1
    bool feedbackPending = false;
    int64_t feedbackPendingSince = 0;
    uint16_t sendSequence = 0;
    uint16_t lastReceivedSequence = 0;
    bool firstPacketExpected = true;
    int64_t lastSyncExchange = 0;
    uint8_t invitationAttempts = 0;
    uint32_t initiatorToken = 0;
    int64_t lastSent = 0;
    ParticipantState state = ParticipantState::Fresh;
    uint8_t syncCycles = 0;
    uint8_t syncAttempts = 0;
    bool awaitingSyncReply = false;
    // onParticipantConnected was called for it, so its end is reported too.
    bool connectedReported = false;
    std::string name;
};

struct SessionCallbacks
{
    std::function<void(const uint32_t& ssrc, const char* name)> onParticipantConnected;
    std::function<void(const uint32_t& ssrc)> onParticipantDisconnected;
    std::function<void(const uint32_t& ssrc)> onCommandStart;
    std::function<void(const uint32_t& ssrc, uint8_t byte)> onCommandByte;
    std::function<void(const uint32_t& ssrc)> onCommandEnd;
    // One call per whole command instead of the three above (which are then
    // not called): the running status it was sent under (0 when it carries
    // its own) and its bytes.
    std::function<void(const uint32_t& ssrc, uint8_t runningStatus, std::span<const uint8_t> bytes)> onCommand;
    std::function<void(const uint32_t& ssrc, const Exception& code, int value)> onError;
};

enum class SessionPort
{
    Control,
    Data,
};

// The AppleMIDI session protocol (invitation, clock synchronisation, receiver
// feedback, end of session) and the RTP-MIDI data it carries, for one remote
// session reached through a control and a data connection.
//
// The engine owns no socket, timer or thread: its owner queues received
// datagrams in the two connections, calls service() for every datagram and
// on a poll timer, and sends what the engine writes into the connections.
// Only the peer of the connections is heard: a datagram whose source is not
// the connection's destination is dropped unread. Not thread-safe; the owner
// serialises every call. Exceptions of the connections and callbacks
// propagate to the caller.
class AppleMIDISession
{
public:
    AppleMIDISession(uint32_t ssrc, std::string_view localName, Connection& control, Connection& data, Clock& clock,
                     SessionCallbacks callbacks);

    // Starts the RTP-MIDI clock. Call once before the first service().
    void begin();

    // Enters a remote session that the engine invites; its first IN goes out
    // at the next service(). False when the table is full.
    bool addOutgoingParticipant(const IpAddress& address, uint16_t controlPort);

    // One step: invitations, one datagram from each connection, receiver
    // feedback, synchronisation and time-outs.
    void service();

    // Sends one MIDI message to every participant, whatever its state. A
    // message longer than one packet allows is sent as System Exclusive
    // segments. False, and nothing sent, for an empty message or one that is
    // too long and not a complete System Exclusive message.
    bool sendMidi(std::span<const uint8_t> message);

    // Sends BY to the participant, then reports its end when it was connected
    // or was ours to invite. Does not remove it.
    void sendEndSession(size_t index);
    void removeParticipant(size_t index);

    size_t participantCount() const { return participants.size(); }
    const Participant& participant(size_t index) const { return participants.at(index); }
    uint32_t ssrc() const { return ownSsrc; }
    const std::string& localName() const { return name; }

    // Ticks of the 10 kHz RTP-MIDI clock since begin(), from a fresh reading.
    uint64_t clockTicks() const;

private:
    int64_t readMs() const;
    void invitationPass();
    void feedbackPass();
    void syncPass();
    void readInput(Connection& connection, SessionPort port);
    void handleDatagram(std::span<const uint8_t> bytes, SessionPort port);
    void handleDataPacket(std::span<const uint8_t> bytes, size_t& consumed, bool& ok);
    void handleControl(const ControlPacket& packet, SessionPort port);
    void handleInvitation(const ControlPacket& packet, SessionPort port);
    void handleSync(size_t index, const ControlPacket& packet);
    void sendSyncRequest(size_t index);
    void reportConnected(size_t index);
    void endAndRemove(size_t index);
    void report(Exception code, int value, uint32_t ssrc);
    int findBySsrc(uint32_t ssrc) const;
    int findByToken(uint32_t token) const;

    // Writes one packet through a connection to (address, port), which must
    // be the connection's destination.
    template <typename Fill>
    void writePacket(Connection& connection, const IpAddress& address, uint16_t port, Fill&& fill);

    uint32_t ownSsrc;
    std::string name;
    Connection& control;
    Connection& data;
    Clock& clock;
    SessionCallbacks callbacks;
    int64_t now = 0;
    int64_t clockStartMs = 0;
    std::vector<Participant> participants;
    std::array<uint8_t, RtpMidiSettings::maxDatagramSize> input{};
    std::array<uint8_t, 1000> discard{};
    // The commands of the packet being handled, kept from its one walk.
    std::vector<RtpMidiCommand> packetCommands;
};

} // namespace appleMidi
