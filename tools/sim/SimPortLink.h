#pragma once

#include "device/transport/manager/MidiPortBackendInMemory.h"
#include "tools/sim/SimulatedInterface.h"

#include <memory>

namespace Corvane::Sim
{

// Puts a simulated interface behind a virtual port of the in-memory port
// backend, so that a device manager finds it as it finds hardware: what the
// host sends on the port reaches the simulator, and the simulator's replies
// arrive, framed, on every input the host has open on the port. Destroy the
// link before the simulator; pulling the port out first is fine.
class SimPortLink
{
public:
    SimPortLink(SimulatedInterface& sim, std::shared_ptr<InMemoryMidiPortBackend::VirtualPort> port);
    ~SimPortLink();

    SimPortLink(const SimPortLink&) = delete;
    SimPortLink& operator=(const SimPortLink&) = delete;

    const std::shared_ptr<InMemoryMidiPortBackend::VirtualPort>& port() const { return virtualPort; }

private:
    class Replies;

    std::shared_ptr<InMemoryMidiPortBackend::VirtualPort> virtualPort;
    std::shared_ptr<Replies> replies;
};

// Makes sim an interface of one protocol generation: requests of the other
// generation go unanswered, as they do on real interfaces.
void speakOnlyGeneration(SimulatedInterface& sim, int protocol);

// The wire form of a parsed message of either generation (F0 .. F7), with
// its data as parsed and a fresh checksum; empty for any other message.
std::vector<uint8_t> wireBytesOf(const SysExMessage& message);

} // namespace Corvane::Sim
