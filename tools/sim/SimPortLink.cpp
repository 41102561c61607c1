/*
 * Connects a simulated interface to a virtual port of the in-memory backend. Bytes the host sends
 * on the port are wrapped as juce::MidiMessage and sent through the simulator's own output port.
 * The simulator's parsed SysEx replies reach Replies, which turns them back into wire bytes with
 * wireBytesOf and delivers them on the port.
 */
#include "tools/sim/SimPortLink.h"

#include "device/sysex/ManufacturerPrefix.h"
#include "device/sysex/SysEx1Message.h"
#include "device/sysex/SysExCodec.h"

namespace Corvane::Sim
{

// The simulator hands its replies parsed, as it would to a device; this
// turns them back into bytes on the port.
class SimPortLink::Replies : public SysExMessageHandler
{
public:
    // The port is held weakly, so once it has been pulled out, lock fails and replies are dropped
    // rather than keeping the port alive.
    explicit Replies(std::weak_ptr<InMemoryMidiPortBackend::VirtualPort> port) : port(std::move(port)) {}

    void handleSysExMessage(const SysExMessage& message) override
    {
        const auto bytes = wireBytesOf(message);
        // Messages of neither generation encode to no bytes and are skipped.
        if (auto target = port.lock(); target && !bytes.empty())
            target->deliver(bytes);
    }

private:
    std::weak_ptr<InMemoryMidiPortBackend::VirtualPort> port;
};

SimPortLink::SimPortLink(SimulatedInterface& sim, std::shared_ptr<InMemoryMidiPortBackend::VirtualPort> port)
    : virtualPort(std::move(port)), replies(std::make_shared<Replies>(virtualPort))
{
    // The simulator's own output port forwards through its inlet, which
    // closes when the simulator goes.
    auto toSim = sim.makeOutputPort();
    virtualPort->setReceiver([toSim](const std::vector<uint8_t>& bytes) {
        toSim->sendMessageNow(juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size())));
    });
    sim.attach(replies);
}

SimPortLink::~SimPortLink()
{
    // Clearing the receiver drops the lambda and its toSim port, so host bytes stop reaching the
    // simulator once the link is gone.
    virtualPort->setReceiver({});
}

namespace
{

class DeafResponder : public SimResponder
{
public:
    explicit DeafResponder(int protocol) : protocol(protocol) {}
    bool accepts(const SimRequest& request, const SimState&) const override
    {
        return request.parsed.protocol == protocol;
    }
    std::vector<juce::MidiMessage> respond(const SimRequest&, SimState&) override { return {}; }
    std::vector<juce::MidiMessage> respondWithError(const SimRequest&, SimState&, uint8_t) override { return {}; }

private:
    const int protocol;
};

} // namespace

void speakOnlyGeneration(SimulatedInterface& sim, int protocol)
{
    // Installs a responder for the opposite generation that accepts its requests and returns no
    // replies; for example, protocol 2 installs one for SysExProtocol1.
    sim.addResponder(std::make_unique<DeafResponder>(protocol == SysExProtocol1 ? SysExProtocol2 : SysExProtocol1));
}

std::vector<uint8_t> wireBytesOf(const SysExMessage& message)
{
    std::vector<uint8_t> out;
    if (message.protocol == SysExProtocol1)
    {
        const auto midi = SysEx1Message(message).toMidiMessage();
        const auto* raw = midi.getRawData();
        return {raw, raw + midi.getRawDataSize()};
    }
    if (message.protocol != SysExProtocol2)
        return out;
    // The second-generation frame around the body exactly as it was parsed.
    out.push_back(0xF0);
    // The frame is built apart from out, so the leading F0 is never part of what computeChecksum
    // sees.
    std::vector<uint8_t> frame;
    writePrefix(frame, sysEx2Prefix);
    write7BitValue(frame, message.productId, 2);
    write7BitValue(frame, message.serialNo, 5);
    write7BitValue(frame, message.sessionId, 4);
    write7BitValue(frame, message.transactionId, 4);
    write7BitValue(frame, message.data.size(), 2);
    writeBytes(frame, message.data);
    writeRawValue(frame, static_cast<uint64_t>(computeChecksum(frame, static_cast<int>(sysEx2Prefix.size()))), 1);
    out.insert(out.end(), frame.begin(), frame.end());
    out.push_back(0xF7);
    return out;
}

} // namespace Corvane::Sim
