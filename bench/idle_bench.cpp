// What the device manager costs while no interface is there: wake-ups a
// second and the share of one core over a fixed span, read from the
// process's own CPU time and context switches. The floor is the same span
// with no manager at all (the benchmark's own thread waiting). Multicast
// DNS stays on loopback; nothing leaves the computer.

#include "BenchFloor.h"

#include "device/sysex/CorvaneConfig.h"
#include "device/transport/manager/DeviceManager.h"
#include "device/transport/manager/MidiPortBackendInMemory.h"
#include "tests/support/MdnsLoopback.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

using namespace Corvane;
using namespace std::chrono_literals;

namespace
{

// Long enough to hold many periods of every loop (the slowest, the query
// cycle, comes every 2 s).
constexpr auto measuredSpan = 6s;
// The first tick, the first query and the sockets come at once after the
// start; they are not what idling costs.
constexpr auto settleTime = 1s;
constexpr double wakeupsGoal = 10;       // a second
constexpr double corePercentGoal = 0.1; // of one core

const bool quietLog = [] {
    CorvaneConfig::setLogCallback([](int, const char*) {});
    return true;
}();

struct SpanCost
{
    double wakeupsPerSecond = 0;
    double corePercent = 0;
};

SpanCost measureSpan()
{
    const auto before = BenchFloor::ProcessUsage::now();
    const auto start = BenchFloor::Clock::now();
    std::this_thread::sleep_for(measuredSpan);
    const auto after = BenchFloor::ProcessUsage::now();
    const double seconds = std::chrono::duration<double>(BenchFloor::Clock::now() - start).count();
    return SpanCost{static_cast<double>(after.switches - before.switches) / seconds,
                    100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds};
}

void BM_IdleDeviceManagerWithoutInterfaces(benchmark::State& state)
{
    SpanCost floor;
    SpanCost idle;
    for (auto _ : state)
    {
        floor = measureSpan();

        const MdnsTest::LoopbackGroup group;
        DeviceManagerOptions options;
        options.firmwareDirectory = (std::filesystem::temp_directory_path() / "lumaret-bench-firmware").string();
        options.mdns = MdnsTest::loopbackSettings(group);
        options.rtpSessions.localAddress = MdnsTest::loopbackInterface;
        options.rtpSessions.firstLocalPort = 0;
        auto manager = std::make_shared<DeviceManager>(std::make_shared<InMemoryMidiPortBackend>(),
                                                       makeStandardDeviceFactory(), options);
        std::this_thread::sleep_for(settleTime);
        idle = measureSpan();
        manager.reset();
    }
    BenchFloor::setFigure(state, "wakeups_per_s", idle.wakeupsPerSecond, floor.wakeupsPerSecond, wakeupsGoal);
    BenchFloor::setFigure(state, "core_percent", idle.corePercent, floor.corePercent, corePercentGoal);
}

} // namespace

BENCHMARK(BM_IdleDeviceManagerWithoutInterfaces)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
