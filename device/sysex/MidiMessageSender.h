#pragma once

#include <cstdint>
#include <vector>

namespace Corvane
{

// Sink of one whole outgoing SysEx message (F0 to F7). It is the network
// transport of a device: the device manager hands one to a device that it
// reaches over an RTP-MIDI configuration session. The transceiver's send
// thread calls send and relies on it returning at once, without a result and
// without an exception; implementations move the bytes into their own queues.
class MidiMessageSender
{
public:
    virtual ~MidiMessageSender() = default;
    virtual void send(std::vector<uint8_t> bytes) = 0;
};

} // namespace Corvane
