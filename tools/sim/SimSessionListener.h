#pragma once

#include "device/transport/applemidi/AppleMidiClock.h"
#include "device/transport/applemidi/AppleMidiPortType.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Corvane::Sim
{

// The interface's side of AppleMIDI on one port pair (control port, data
// port = control + 1): it accepts the sessions that hosts open to it, as a
// network MIDI interface does, and carries MIDI both ways. Each inviting
// host (address, control port) gets an AppleMIDI session engine of its own.
//
// No socket and no thread: the owner hands it every datagram received on
// the pair, polls it, sends the datagrams it asks for (from the socket of
// the given type) and serialises every call.
class SimSessionListener
{
public:
    using SendDatagram =
        std::function<void(const std::string& address, uint16_t port, PortType from, const std::vector<uint8_t>& bytes)>;

    struct Callbacks
    {
        SendDatagram sendDatagram;
        // One whole MIDI message received in any session (a long System
        // Exclusive message reassembled from its segments).
        std::function<void(const std::vector<uint8_t>&)> onMidiReceived;
        // The number of established sessions changed.
        std::function<void(std::size_t established)> onSessionsChanged;
    };

    // Hosts beyond maxSessions are refused (NO), as a full interface does.
    SimSessionListener(std::string sessionName, Callbacks callbacks, std::size_t maxSessions,
                       appleMidi::Clock& clock = appleMidi::DefaultPlatform::instance());
    ~SimSessionListener();

    SimSessionListener(const SimSessionListener&) = delete;
    SimSessionListener& operator=(const SimSessionListener&) = delete;

    // One datagram from (address, port) on the control or data port. Bad
    // datagrams are logged and dropped; nothing is thrown.
    void receiveDatagram(const std::string& address, uint16_t port, PortType type, const uint8_t* data,
                         std::size_t size);
    // Synchronisation, time-outs and feedback of every session.
    void poll();
    // Sends one MIDI message into every established session; returns how
    // many sessions it went to.
    std::size_t sendMidi(const std::vector<uint8_t>& message);
    // Ends every session (BY to each host) and forgets them.
    void endAll();

    std::size_t sessionCount() const { return peers.size(); }
    std::size_t establishedCount() const;

private:
    struct Peer;
    using PeerKey = std::pair<std::string, uint16_t>; // address, control port

    Peer* peerFor(const std::string& address, uint16_t controlPort, const uint8_t* data, std::size_t size);
    void refuse(const std::string& address, uint16_t port, PortType type, const uint8_t* data, std::size_t size);
    void service(const PeerKey& key);
    void reportIfChanged();

    std::string name;
    Callbacks callbacks;
    std::size_t maxSessions;
    appleMidi::Clock& clock;
    uint32_t ssrc;
    std::map<PeerKey, std::unique_ptr<Peer>> peers;
    std::size_t lastReported = 0;
};

} // namespace Corvane::Sim
