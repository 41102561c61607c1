// Feeds arbitrary bytes to the RTP-MIDI packet reader (as the session engine
// reads a data datagram: packet after packet) and checks that every length it
// reports stays inside the input. Then takes the bytes as the data of one
// System Exclusive message, sends it through the segmenter, writer, reader
// and reassembler, and checks that exactly the original comes out.

#include "device/transport/applemidi/RtpMidiPayload.h"
#include "device/transport/applemidi/RtpMidiSysExReassembler.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace
{

class Collect final : public appleMidi::RtpMidiCommandVisitor
{
public:
    explicit Collect(std::span<const uint8_t> input) : input(input) {}

    void command(uint8_t runningStatus, std::span<const uint8_t> bytes) override
    {
        // Every command lies inside the input it was read from.
        if (bytes.data() < input.data() || bytes.data() + bytes.size() > input.data() + input.size())
            __builtin_trap();
        last.clear();
        if (runningStatus != 0)
            last.push_back(runningStatus);
        last.insert(last.end(), bytes.begin(), bytes.end());
        ++count;
    }

    std::span<const uint8_t> input;
    std::vector<uint8_t> last;
    size_t count = 0;
};

void readAll(std::span<const uint8_t> bytes)
{
    appleMidi::RtpMidiSysExReassembler reassembler(4096);
    std::vector<uint8_t> message;
    size_t pos = 0;
    while (pos < bytes.size())
    {
        const auto rest = bytes.subspan(pos);
        const auto packet = appleMidi::parseRtpMidiPacket(rest);
        if (packet.status != appleMidi::RtpMidiParseStatus::Ok)
            return;
        if (packet.size == 0 || packet.size > rest.size())
            __builtin_trap();
        Collect collect(rest);
        forEachRtpMidiCommand(packet, collect);
        if (collect.count > 0)
            reassembler.push(collect.last, message);
        pos += packet.size;
    }
}

void roundTrip(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return;
    const size_t maxSection = 3 + bytes[0] % 64 * 64; // 3 .. 4035
    std::vector<uint8_t> original{0xF0};
    for (size_t i = 1; i < bytes.size(); ++i)
        original.push_back(bytes[i] & 0x7F);
    original.push_back(0xF7);

    appleMidi::RtpMidiSysExReassembler reassembler(1 << 20);
    std::vector<uint8_t> out;
    int complete = 0;
    uint16_t sequence = 0;
    for (const auto& segment : appleMidi::segmentMidiMessage(original, maxSection))
    {
        if (segment.size() > maxSection)
            __builtin_trap();
        std::vector<uint8_t> packet;
        appleMidi::appendRtpMidiPacket(packet, {++sequence, 0, 11}, segment);
        const auto parsed = appleMidi::parseRtpMidiPacket(packet);
        if (parsed.status != appleMidi::RtpMidiParseStatus::Ok || parsed.size != packet.size())
            __builtin_trap();
        Collect collect(packet);
        forEachRtpMidiCommand(parsed, collect);
        if (collect.count != 1)
            __builtin_trap();
        if (reassembler.push(collect.last, out) == appleMidi::RtpMidiSysExReassembler::Result::Message)
            ++complete;
    }
    if (complete != 1 || out != original)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    readAll(bytes);
    roundTrip(bytes);
    return 0;
}
