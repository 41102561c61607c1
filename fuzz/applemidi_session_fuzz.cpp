// Drives one AppleMidiBridge (and so the session engine, its UDP connections
// and the SysEx reassembly) with arbitrary datagrams on the control and data
// port, clock steps and outgoing messages. Optionally the session is first
// established with a well-behaved handshake, so that the input reaches the
// states of a running session.
//
// Input: one mode byte (bit 0: establish first), then operations, each one
// byte: bits 0-1 choose control datagram, data datagram, clock step + poll or
// sendMidi; bit 2 says the length that follows has two bytes (else one).

#include "device/sysex/CorvaneConfig.h"
#include "device/transport/applemidi/AppleMidiBridge.h"
#include "device/transport/applemidi/AppleMidiControlPacket.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

class FuzzClock final : public appleMidi::Clock
{
public:
    uint64_t now() override { return ms * 10; }
    uint64_t ms = 5000;
};

constexpr uint16_t remotePort = 5004;
constexpr uint32_t remoteSsrc = 0x12345678;
const std::string remoteAddress = "10.0.0.2";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Hostile input makes debug lines; they are not what is tested here.
    CorvaneConfig::setLogCallback([](int, const char*) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FuzzClock clock;
    std::vector<std::vector<uint8_t>> sent;
    Corvane::AppleMidiBridge::CreateArgs args;
    args.sessionName = "Fuzz";
    args.remoteAddress = remoteAddress;
    args.remotePort = remotePort;
    args.onMidiReceived = [](const std::vector<uint8_t>& m) {
        if (m.empty())
            __builtin_trap();
    };
    args.sendDatagram = [&](std::string, uint16_t, Corvane::PortType, const std::vector<uint8_t>& b) {
        if (sent.size() < 64)
            sent.push_back(b);
    };
    args.onConnected = [] {};
    args.onDisconnected = [] {};
    auto bridge = Corvane::AppleMidiBridge::create(args, clock);

    auto receive = [&](Corvane::PortType type, const std::vector<uint8_t>& bytes) {
        const uint16_t from = type == Corvane::PortType::Control ? remotePort : remotePort + 1;
        bridge->receiveDatagram(remoteAddress, from, type, bytes.data(), bytes.size());
    };

    if (data[0] & 1)
    {
        bridge->poll();
        if (!sent.empty() && sent[0].size() >= 12)
        {
            const uint32_t token = static_cast<uint32_t>(sent[0][8]) << 24 | sent[0][9] << 16 | sent[0][10] << 8 | sent[0][11];
            std::vector<uint8_t> ok;
            appleMidi::appendInvitationPacket(ok, appleMidi::ControlCommand::Accept, token, remoteSsrc, "Peer");
            receive(Corvane::PortType::Control, ok);
            clock.ms += 1;
            bridge->poll();
            receive(Corvane::PortType::Data, ok);
            clock.ms += 1;
            bridge->poll();
        }
    }

    size_t pos = 1;
    while (pos < size)
    {
        const uint8_t op = data[pos++];
        size_t length = 0;
        if (pos < size)
            length = data[pos++];
        if ((op & 4) && pos < size)
            length = (length << 8 | data[pos++]) & 0x1FFF;
        const size_t step = length;
        length = std::min(length, size - pos);
        const std::vector<uint8_t> chunk(data + pos, data + pos + length);
        switch (op & 3)
        {
            case 0: receive(Corvane::PortType::Control, chunk); pos += length; break;
            case 1: receive(Corvane::PortType::Data, chunk); pos += length; break;
            case 2:
                // The length byte is the step: up to 25.5 s, enough for every time-out.
                clock.ms += step * 100;
                bridge->poll();
                break;
            case 3: bridge->sendMidi(chunk); pos += length; break;
        }
        sent.clear();
    }
    bridge.reset();
    return 0;
}
