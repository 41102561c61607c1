#pragma once

#include "device/transport/applemidi/AppleMidiClock.h"
#include "device/transport/applemidi/AppleMidiConnection.h"
#include "device/transport/applemidi/AppleMidiPortType.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvane
{

// One local AppleMIDI session that invites one remote interface (control
// port remotePort, data port remotePort + 1) and carries MIDI messages to and
// from it. The bridge owns no socket and no thread: its owner hands it every
// received datagram, polls it (every 25 ms), sends the datagrams it asks for
// and serialises every call after create(). Exceptions of the engine and of
// the callbacks reach the caller; the bridge stays usable.
class AppleMidiBridge
{
public:
    struct CreateArgs
    {
        std::string sessionName;   // sent in IN and OK (its first 24 characters)
        std::string remoteAddress; // dotted IPv4 text
        uint16_t remotePort = 0;   // the remote control port
        // Every MIDI message that arrives, one whole message per call (long
        // System Exclusive reassembled from its segments).
        std::function<void(const std::vector<uint8_t>&)> onMidiReceived;
        // Sends one UDP datagram to (address, port) from the owner's socket of the given type.
        std::function<void(std::string, uint16_t, PortType, const std::vector<uint8_t>&)> sendDatagram;
        std::function<void()> onConnected;    // a participant became established
        std::function<void()> onDisconnected; // a participant's session ended (either side)
    };

    // Throws std::runtime_error on bad arguments. The engine reads the steady
    // clock; the second form takes the clock (it must outlive the bridge).
    static std::unique_ptr<AppleMidiBridge> create(const CreateArgs& args);
    static std::unique_ptr<AppleMidiBridge> create(const CreateArgs& args, appleMidi::Clock& clock);

    // Sends one MIDI message to the remote interface; one longer than a
    // packet holds is sent as System Exclusive segments. False when the
    // message cannot be sent (empty, or too long and not System Exclusive).
    virtual bool sendMidi(const std::vector<uint8_t>& message) = 0;
    // Queues one received datagram and runs one step. A datagram from any
    // other address than the remote interface's is dropped.
    virtual bool receiveDatagram(const std::string& address, uint16_t port, PortType type, const uint8_t* data,
                                 size_t size) = 0;
    // One step: invitations, synchronisation, feedback, time-outs and
    // datagrams an earlier step left queued.
    virtual void poll() = 0;
    // Sends BY to every participant; never throws.
    virtual ~AppleMidiBridge() = default;

    // receiveDatagram for an owner that has the sender's address as octets
    // (from its socket's endpoint): no address text is written or read, and
    // the bytes are read where they lie (only what a step leaves unread is
    // copied before this returns).
    virtual bool receiveDatagramFrom(const appleMidi::IpAddress& address, uint16_t port, PortType type,
                                     const uint8_t* data, size_t size) = 0;
};

} // namespace Corvane
