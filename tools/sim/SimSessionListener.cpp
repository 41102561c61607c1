/*
 * Routes each datagram from a host to that host's Peer, keyed by address and control port, and
 * opens a Peer only for an invitation from an unknown host while there is room; any other
 * invitation gets a reject. Each Peer's two UdpConnections queue inbound bytes, its session engine
 * drains them in service, and everything the engine sends leaves through the owner's sendDatagram
 * callback. A Peer whose engine has no participants left is erased after servicing.
 * reportIfChanged calls onSessionsChanged only when the established count moves. The owner must
 * serialise all calls.
 */
#include "tools/sim/SimSessionListener.h"

#include "device/sysex/Logger.h"
#include "device/transport/applemidi/AppleMidiControlPacket.h"
#include "device/transport/applemidi/AppleMidiRandom.h"
#include "device/transport/applemidi/AppleMidiSession.h"
#include "device/transport/applemidi/RtpMidiSysExReassembler.h"
#include "device/transport/applemidi/UdpConnection.h"

#include <limits>
#include <span>

namespace Corvane::Sim
{

// One host's session: its engine with the two connections that lead to the
// host's control and data ports.
struct SimSessionListener::Peer
{
    // Members are built in declaration order, so control and data exist before engine takes
    // references to them. Every session gets the listener's one ssrc and name. The data connection
    // points at controlPort + 1.
    Peer(SimSessionListener& owner, const std::string& address, uint16_t controlPort)
        : owner(owner),
          control(parseIpv4Octets(address), controlPort, PortType::Control, sender()),
          data(parseIpv4Octets(address), static_cast<uint16_t>(controlPort + 1), PortType::Data, sender()),
          engine(owner.ssrc, owner.name, control, data, owner.clock, engineCallbacks())
    {
        // An exception from begin leaves the constructor, so peerFor's catch drops the invitation
        // and no Peer is stored.
        engine.begin();
    }

    // Capturing this is sound because each Peer lives behind a unique_ptr in the map and is never
    // relocated.
    UdpConnection::SendFunction sender()
    {
        return [this](const std::string& to, uint16_t port, PortType type, const std::vector<uint8_t>& bytes) {
            owner.callbacks.sendDatagram(to, port, type, bytes);
        };
    }

    appleMidi::SessionCallbacks engineCallbacks()
    {
        appleMidi::SessionCallbacks result;
        // established is the flag that establishedCount and sendMidi read; a null peer name is
        // logged as an empty string.
        result.onParticipantConnected = [this](const uint32_t& peerSsrc, const char* peerName) {
            established = true;
            defaultLogger.with("host", control.remoteAddressText())
                .with("ssrc", peerSsrc)
                .with("name", std::string(peerName ? peerName : ""))
                .infoLine("simulated interface: session established");
        };
        result.onParticipantDisconnected = [this](const uint32_t& peerSsrc) {
            established = false;
            defaultLogger.with("host", control.remoteAddressText())
                .with("ssrc", peerSsrc)
                .infoLine("simulated interface: session ended");
        };
        // Command bytes are collected from start to end; on end the reassembler joins System
        // Exclusive segments, and only a whole message is passed on, and only when onMidiReceived
        // is set.
        result.onCommandStart = [this](const uint32_t&) { command.clear(); };
        result.onCommandByte = [this](const uint32_t&, uint8_t byte) { command.push_back(byte); };
        result.onCommandEnd = [this](const uint32_t&) {
            using Result = appleMidi::RtpMidiSysExReassembler::Result;
            if (reassembler.push(command, message) == Result::Message && owner.callbacks.onMidiReceived)
                owner.callbacks.onMidiReceived(message);
        };
        // Engine errors are only logged; they do not end the session.
        result.onError = [this](const uint32_t&, const appleMidi::Exception& code, int value) {
            logf(LogLevel::DEBUG, "simulated interface: session with {}:{} reported {} ({})",
                 control.remoteAddressText(), control.destinationPort(), static_cast<int>(code), value);
        };
        return result;
    }

    SimSessionListener& owner;
    UdpConnection control;
    UdpConnection data;
    appleMidi::AppleMIDISession engine;
    appleMidi::RtpMidiSysExReassembler reassembler;
    std::vector<uint8_t> command;
    std::vector<uint8_t> message;
    bool established = false;
};

SimSessionListener::SimSessionListener(std::string sessionName, Callbacks callbacks, std::size_t maxSessions,
                                       appleMidi::Clock& clock)
    : name(std::move(sessionName)),
      callbacks(std::move(callbacks)),
      maxSessions(maxSessions),
      clock(clock),
      ssrc(static_cast<uint32_t>(appleMidi::random(1, std::numeric_limits<int>::max())))
{
    if (!this->callbacks.sendDatagram)
        throw std::invalid_argument("simulated session listener needs a way to send datagrams");
}

SimSessionListener::~SimSessionListener()
{
    endAll();
}

std::size_t SimSessionListener::establishedCount() const
{
    std::size_t count = 0;
    for (const auto& [key, peer] : peers)
        count += peer->established ? 1 : 0;
    return count;
}

void SimSessionListener::receiveDatagram(const std::string& address, uint16_t port, PortType type,
                                         const uint8_t* bytes, std::size_t size)
{
    // Null or empty datagrams are dropped before any lookup.
    if (bytes == nullptr || size == 0)
        return;
    // A host's data port is its control port + 1; both lead to one session.
    const uint16_t controlPort = type == PortType::Control ? port : static_cast<uint16_t>(port - 1);
    // For port 0 the subtraction above would wrap to 65535, so such a data datagram is dropped.
    if (type == PortType::Data && port == 0)
        return;
    auto found = peers.find(PeerKey{address, controlPort});
    Peer* peer = found == peers.end() ? nullptr : found->second.get();
    if (peer == nullptr)
    {
        // Data-port traffic never opens a session; refuse answers it only when it parses as an
        // invitation.
        if (type == PortType::Data)
        {
            refuse(address, port, type, bytes, size);
            return;
        }
        peer = peerFor(address, controlPort, bytes, size);
        if (peer == nullptr)
            return;
    }
    (type == PortType::Control ? peer->control : peer->data).enqueue(address, port, bytes, size);
    service(PeerKey{address, controlPort});
}

SimSessionListener::Peer* SimSessionListener::peerFor(const std::string& address, uint16_t controlPort,
                                                      const uint8_t* bytes, std::size_t size)
{
    // Only an invitation opens a session; anything else from a stranger
    // (a late BY, a stray CK) belongs to no session of ours.
    const auto parsed = appleMidi::parseControlPacket(std::span<const uint8_t>(bytes, size));
    if (parsed.status != appleMidi::ControlParseStatus::Ok ||
        parsed.packet.command != appleMidi::ControlCommand::Invitation)
        return nullptr;
    // The capacity check comes after the invitation check, so a full listener still ignores
    // non-invitations from strangers.
    if (peers.size() >= maxSessions)
    {
        refuse(address, controlPort, PortType::Control, bytes, size);
        return nullptr;
    }
    try
    {
        auto peer = std::make_unique<Peer>(*this, address, controlPort);
        Peer* raw = peer.get();
        peers.emplace(PeerKey{address, controlPort}, std::move(peer));
        // The raw pointer stays valid after the move because the map owns the same heap object.
        return raw;
    }
    catch (const std::exception& e)
    {
        defaultLogger.with("host", address).with("error", e.what()).warnLine("simulated interface: invitation dropped");
        return nullptr;
    }
}

void SimSessionListener::refuse(const std::string& address, uint16_t port, PortType type, const uint8_t* bytes,
                                std::size_t size)
{
    const auto parsed = appleMidi::parseControlPacket(std::span<const uint8_t>(bytes, size));
    // Only invitations are answered; any other packet gets no reply.
    if (parsed.status != appleMidi::ControlParseStatus::Ok ||
        parsed.packet.command != appleMidi::ControlCommand::Invitation)
        return;
    // The host learns at once that it has no session here, instead of
    // waiting for its invitations to run out.
    std::vector<uint8_t> reject;
    // The reject carries the invitation's token so the host can match it to its request.
    appleMidi::appendInvitationPacket(reject, appleMidi::ControlCommand::Reject, parsed.packet.token, ssrc, name);
    // The reject leaves from the socket type and to the port the invitation came on.
    callbacks.sendDatagram(address, port, type, reject);
}

void SimSessionListener::service(const PeerKey& key)
{
    auto found = peers.find(key);
    if (found == peers.end())
        return;
    try
    {
        found->second->engine.service();
    }
    catch (const std::exception& e)
    {
        // A host that breaks the protocol (it invites from a data port other
        // than its control port + 1, say) loses its session; the others go on.
        defaultLogger.with("host", key.first).with("port", key.second).with("error", e.what())
            .warnLine("simulated interface: session dropped after an error");
        // Removing participant 0 leaves the engine empty, so the check below erases this Peer.
        found->second->engine.removeParticipant(0);
    }
    // A session whose host said goodbye, or fell silent, is over.
    if (found->second->engine.participantCount() == 0)
        peers.erase(found);
    // Called on every service; the callback still fires only on a real change.
    reportIfChanged();
}

void SimSessionListener::poll()
{
    // Keys are copied first because service may erase the entry being visited, which would
    // invalidate a map iterator.
    std::vector<PeerKey> keys;
    for (const auto& [key, peer] : peers)
        keys.push_back(key);
    for (const auto& key : keys)
        service(key);
}

std::size_t SimSessionListener::sendMidi(const std::vector<uint8_t>& midi)
{
    std::size_t sent = 0;
    for (auto& [key, peer] : peers)
    {
        // Only sessions marked established get MIDI; a session whose send throws is logged and the
        // rest are still tried.
        if (!peer->established)
            continue;
        try
        {
            if (peer->engine.sendMidi(midi))
                ++sent;
        }
        catch (const std::exception& e)
        {
            defaultLogger.with("host", key.first).with("error", e.what()).warnLine("simulated interface: reply not sent");
        }
    }
    return sent;
}

void SimSessionListener::endAll()
{
    for (auto& [key, peer] : peers)
    {
        // Each pass sends BY and then removes the participant even when the send threw, so the
        // loop always ends.
        while (peer->engine.participantCount() > 0)
        {
            try
            {
                peer->engine.sendEndSession(0);
            }
            catch (const std::exception& e)
            {
                defaultLogger.with("host", key.first).with("error", e.what())
                    .warnLine("simulated interface: goodbye not sent");
            }
            peer->engine.removeParticipant(0);
        }
    }
    peers.clear();
    // After clear the count is zero, so a listener that had established sessions reports 0, also
    // from the destructor.
    reportIfChanged();
}

void SimSessionListener::reportIfChanged()
{
    const std::size_t now = establishedCount();
    // lastReported starts at zero, so the first report comes with the first established session.
    if (now == lastReported)
        return;
    lastReported = now;
    if (callbacks.onSessionsChanged)
        callbacks.onSessionsChanged(now);
}

} // namespace Corvane::Sim
