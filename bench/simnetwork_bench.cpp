// Simulated interfaces on the loopback network: how long 1, 8 and 32 of them
// take from their first announcement until the RTP-MIDI manager has stored
// every host, and the round trip of one discovery request through a
// configuration session to a simulated interface and back.

#include "device/sysex/CorvaneConfig.h"
#include "device/sysex/SXSessionInfo.h"
#include "device/transport/RtpMidiDeviceManager.h"
#include "tests/support/AppleMidiUdpPeer.h"
#include "tests/support/MdnsLoopback.h"
#include "tools/sim/SimFraming.h"
#include "tools/sim/SimNetworkPresence.h"
#include "tools/sim/SimulatedInterface.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using namespace Corvane;

constexpr auto storedDeadline = 10000ms;
constexpr auto connectDeadline = 5000ms;
constexpr auto replyDeadline = 2000ms;
constexpr auto pollStep = 1ms;

// Session and announcement lines would drown the results.
const bool quietLog = [] {
    CorvaneConfig::setLogCallback([](int, const char*) {});
    return true;
}();

int storedHosts(RtpMidiDeviceManager& manager)
{
    return manager.getDatabase().connection().execAndGet("select count(*) from DnsRecordsA").getInt();
}

void BM_AnnouncementToStoredHosts(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto group = MdnsTest::loopbackGroup();
        RtpMidiDeviceManager manager(MdnsTest::loopbackSettings(group));
        manager.start();
        std::vector<std::unique_ptr<Sim::SimulatedInterface>> sims;
        std::vector<std::unique_ptr<Sim::SimNetworkPresence>> presences;
        for (int i = 0; i < count; ++i)
        {
            sims.push_back(std::make_unique<Sim::SimulatedInterface>());
            sims.back()->withState([i](Sim::SimState& s) { s.serialNo += static_cast<uint64_t>(i); });
            Sim::SimNetworkSettings settings;
            settings.group = group;
            settings.configPort = 0;
            settings.sessionPort = 0;
            // A host of its own each: the manager keys hosts by name, and the
            // name follows the address.
            settings.address = Sim::nextLoopbackAddress("127.100.0.1", static_cast<unsigned>(i));
            presences.push_back(std::make_unique<Sim::SimNetworkPresence>(*sims.back(), settings));
        }
        // Let the manager's socket join the group before anyone announces.
        std::this_thread::sleep_for(100ms);
        state.ResumeTiming();

        for (auto& presence : presences)
            presence->start();
        const auto end = std::chrono::steady_clock::now() + storedDeadline;
        while (storedHosts(manager) < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(pollStep);

        state.PauseTiming();
        if (storedHosts(manager) < count)
        {
            state.SkipWithError("not every host was stored in time");
            break;
        }
        presences.clear();
        manager.stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AnnouncementToStoredHosts)->Arg(1)->Arg(8)->Arg(32)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DiscoveryRoundTripThroughPresence(benchmark::State& state)
{
    Sim::SimulatedInterface sim;
    Sim::SimNetworkSettings settings;
    const auto group = MdnsTest::loopbackGroup();
    settings.group = group;
    settings.configPort = 0;
    settings.sessionPort = 0;
    settings.address = "127.0.0.1";
    Sim::SimNetworkPresence presence(sim, settings);
    presence.start();
    appleMidiTest::AppleMidiUdpPeer host;
    host.start("bench host", presence.configPort());
    if (!host.waitUntil([&] { return host.connected > 0; }, connectDeadline))
    {
        state.SkipWithError("no session");
        return;
    }
    SXSessionInfo request;
    request.transactionId = 1;
    request.opcode = 0x01;
    request.dataType = 0x01;
    setSessionParm1(request, 512);
    const auto bytes = Sim::rawBytes(request.toMidiMessage());

    std::size_t expected = 0;
    for (auto _ : state)
    {
        ++expected;
        host.send(bytes);
        if (!host.waitUntil([&] { return host.received.size() >= expected; }, replyDeadline))
        {
            state.SkipWithError("no reply");
            break;
        }
    }
    host.stop();
}
BENCHMARK(BM_DiscoveryRoundTripThroughPresence)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
