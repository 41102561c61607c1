// Hostile network input to a simulated interface: multicast-DNS datagrams to
// its responder, and datagrams from two hosts on the control and data ports
// of its session listener (with clock steps, polls and replies sent into the
// sessions). Optionally one host first opens a session with a well-behaved
// handshake, so that the input reaches a running session.
//
// Input: one mode byte (bit 0: open a session first), then operations, each
// one byte: bits 0-2 choose mDNS datagram, control or data datagram of host
// A, control or data datagram of host B, clock step + poll, or a reply sent
// into every session; bit 3 says the length that follows has two bytes
// (else one).

#include "device/sysex/CorvaneConfig.h"
#include "device/transport/applemidi/AppleMidiControlPacket.h"
#include "tools/sim/SimMdnsResponder.h"
#include "tools/sim/SimSessionListener.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

using Corvane::PortType;

class FuzzClock final : public appleMidi::Clock
{
public:
    uint64_t now() override { return ms * 10; }
    uint64_t ms = 5000;
};

constexpr uint16_t hostPort = 15004;
constexpr uint32_t hostSsrc = 0x12345678;
const std::string hostA = "127.0.0.1";
const std::string hostB = "127.0.0.9";

Corvane::Sim::SimServiceRecords records()
{
    Corvane::Sim::SimServiceRecords r;
    r.instanceName = "Fuzz Box";
    r.hostName = "fuzz.local.";
    r.address = "127.0.0.2";
    r.sessionPort = 5004;
    r.text = {{"f", "Fuzz"}, {"s", "1"}};
    return r;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Hostile input makes log lines; they are not what is tested here.
    CorvaneConfig::setLogCallback([](int, const char*) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const Corvane::Sim::SimMdnsResponder responder(records());
    FuzzClock clock;
    std::size_t sent = 0;
    Corvane::Sim::SimSessionListener::Callbacks callbacks;
    callbacks.sendDatagram = [&](const std::string&, uint16_t, PortType, const std::vector<uint8_t>& bytes) {
        if (bytes.empty())
            __builtin_trap();
        ++sent;
    };
    callbacks.onMidiReceived = [](const std::vector<uint8_t>& message) {
        if (message.empty())
            __builtin_trap();
    };
    Corvane::Sim::SimSessionListener listener("Fuzz Box", callbacks, 1, clock);

    auto receive = [&](const std::string& host, PortType type, const std::vector<uint8_t>& bytes) {
        const uint16_t from = type == PortType::Control ? hostPort : hostPort + 1;
        listener.receiveDatagram(host, from, type, bytes.data(), bytes.size());
    };

    if (data[0] & 1)
    {
        std::vector<uint8_t> invitation;
        appleMidi::appendInvitationPacket(invitation, appleMidi::ControlCommand::Invitation, 42, hostSsrc, "Host");
        receive(hostA, PortType::Control, invitation);
        receive(hostA, PortType::Data, invitation);
        if (listener.establishedCount() != 1)
            __builtin_trap();
    }

    size_t pos = 1;
    while (pos < size)
    {
        const uint8_t op = data[pos++];
        size_t length = 0;
        if (pos < size)
            length = data[pos++];
        if ((op & 8) && pos < size)
            length = (length << 8 | data[pos++]) & 0x1FFF;
        const size_t step = length;
        length = std::min(length, size - pos);
        const std::vector<uint8_t> chunk(data + pos, data + pos + length);
        switch (op & 7)
        {
            case 0: (void)responder.answerTo(chunk); pos += length; break;
            case 1: receive(hostA, PortType::Control, chunk); pos += length; break;
            case 2: receive(hostA, PortType::Data, chunk); pos += length; break;
            case 3: receive(hostB, PortType::Control, chunk); pos += length; break;
            case 4: receive(hostB, PortType::Data, chunk); pos += length; break;
            case 5:
                // Up to 25.5 s a step: enough for every time-out.
                clock.ms += step * 100;
                listener.poll();
                break;
            default: listener.sendMidi(chunk); pos += length; break;
        }
        if (listener.sessionCount() > 1)
            __builtin_trap(); // one session at most was allowed
    }
    listener.endAll();
    if (listener.sessionCount() != 0)
        __builtin_trap();
    return 0;
}
