// RTP-MIDI packets written and read per second, and the round trip of one
// System Exclusive message between two bridges over UDP on 127.0.0.1. The
// floors: copying the same bytes, and a raw UDP echo of the same datagrams
// between two sockets served the same way (an I/O thread each, the sender
// waiting on a condition variable) without any session protocol.

#include "BenchFloor.h"
#include "RawUdpEcho.h"

#include "device/sysex/CorvaneConfig.h"
#include "device/transport/applemidi/RtpMidiPayload.h"
#include "tests/support/AppleMidiUdpPeer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{

using namespace std::chrono_literals;

constexpr auto connectDeadline = 5000ms;
constexpr auto echoDeadline = 2000ms;

// Session start and end lines would drown the results.
const bool quietLog = [] {
    CorvaneConfig::setLogCallback([](int, const char*) {});
    return true;
}();

std::vector<uint8_t> messageOf(size_t size)
{
    if (size == 3)
        return {0x90, 0x3C, 0x40};
    std::vector<uint8_t> m(size, 0x11);
    m.front() = 0xF0;
    m.back() = 0xF7;
    return m;
}

// The RTP-MIDI packets one message travels in, as the bridge writes them.
std::vector<std::vector<uint8_t>> packetsOf(const std::vector<uint8_t>& message)
{
    std::vector<std::vector<uint8_t>> packets;
    uint16_t sequence = 0;
    for (const auto& commands : appleMidi::segmentMidiMessage(message))
    {
        packets.emplace_back();
        appleMidi::appendRtpMidiPacket(packets.back(), {++sequence, 0, 11}, commands);
    }
    return packets;
}

void BM_WritePacket(benchmark::State& state)
{
    const auto message = messageOf(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> out;
    out.reserve(8192);
    uint16_t sequence = 0;
    for (auto _ : state)
    {
        out.clear();
        appleMidi::appendRtpMidiPacket(out, {++sequence, 0, 11}, message);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.size()));
    BenchFloor::setFloor(state, BenchFloor::copyFloor(out));
}
BENCHMARK(BM_WritePacket)->Arg(3)->Arg(300)->Arg(4095);

void BM_ReadPacket(benchmark::State& state)
{
    const auto message = messageOf(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> packet;
    appleMidi::appendRtpMidiPacket(packet, {1, 0, 11}, message);
    // As the session engine reads a packet: one walk that checks it and
    // keeps its commands.
    std::vector<appleMidi::RtpMidiCommand> commands;
    size_t total = 0;
    for (auto _ : state)
    {
        appleMidi::parseRtpMidiPacket(packet, commands);
        for (const auto& command : commands)
            total += command.bytes.size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.size()));
    BenchFloor::setFloor(state, BenchFloor::copyFloor(packet));
}
BENCHMARK(BM_ReadPacket)->Arg(3)->Arg(300)->Arg(4095);

void BM_SysExRoundTripOverLoopback(benchmark::State& state)
{
    appleMidiTest::AppleMidiUdpPeer a;
    appleMidiTest::AppleMidiUdpPeer b;
    b.setEcho(true);
    a.start("Bench A", b.controlPort());
    b.start("Bench B", a.controlPort());
    if (!a.waitUntil([&] { return a.connected > 0; }, connectDeadline)
        || !b.waitUntil([&] { return b.connected > 0; }, connectDeadline))
    {
        state.SkipWithError("the bridges did not connect");
        return;
    }
    const auto message = messageOf(static_cast<size_t>(state.range(0)));
    double floor = 0;
    {
        BenchFloor::RawUdpEcho echo;
        const auto datagrams = packetsOf(message);
        floor = BenchFloor::secondsPerCall([&] { return echo.roundTrip(datagrams); });
    }
    for (auto _ : state)
    {
        a.send(message);
        const bool echoed = a.waitUntil(
            [&] {
                if (a.received.empty())
                    return false;
                a.received.clear();
                return true;
            },
            echoDeadline);
        if (!echoed)
        {
            state.SkipWithError("no echo within the deadline");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    BenchFloor::setFloor(state, floor);
    BenchFloor::setGoalRatio(state, 2.0);
}
BENCHMARK(BM_SysExRoundTripOverLoopback)->Arg(300)->Arg(4000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
