// Time from an interface's first multicast-DNS announcement to its device
// answering a request over its configuration session, with 1, 8 and 32
// simulated interfaces on loopback at once. Nothing leaves the computer.

#include "device/transport/DeviceManager.h"
#include "device/transport/MidiPortBackendInMemory.h"
#include "tools/sim/SimNetworkPresence.h"
#include "tools/sim/SimulatedInterface.h"

#include <benchmark/benchmark.h>

#include <asio.hpp>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace Corvane;
using namespace std::chrono_literals;

namespace
{

constexpr uint16_t productId = 5;
constexpr uint64_t firstSerial = 0x3000;
// Every interface must be answering by then, or the run counts as failed.
constexpr auto allAnsweringDeadline = 120s;
constexpr auto replyDeadline = 5s;
constexpr auto pollStep = 5ms;
constexpr const char* loopback = "127.0.0.1";

MdnsGroup freeGroup()
{
    asio::io_context io;
    asio::ip::udp::socket probe(io, asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0));
    return MdnsGroup{"224.0.0.251", probe.local_endpoint().port()};
}

void BM_AnnouncementToAnsweringDevice(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    double meanSeconds = 0;
    for (auto _ : state)
    {
        const MdnsGroup group = freeGroup();
        DeviceManagerOptions options;
        options.firmwareDirectory = (std::filesystem::temp_directory_path() / "lumaret-bench-firmware").string();
        options.mdns = MdnsSettings{group, std::vector<std::string>{loopback}};
        options.rtpSessions.localAddress = loopback;
        options.rtpSessions.firstLocalPort = 0;
        auto manager = std::make_shared<DeviceManager>(std::make_shared<InMemoryMidiPortBackend>(),
                                                       makeStandardDeviceFactory(), options);

        std::vector<std::unique_ptr<Sim::SimulatedInterface>> sims;
        std::vector<std::unique_ptr<Sim::SimNetworkPresence>> presences;
        std::map<DeviceId, std::chrono::steady_clock::time_point> announced;
        for (std::size_t i = 0; i < count; ++i)
        {
            auto sim = std::make_unique<Sim::SimulatedInterface>();
            const uint64_t serial = firstSerial + i;
            sim->withState([&](Sim::SimState& s) {
                s.productId = productId;
                s.serialNo = serial;
            });
            Sim::SimNetworkSettings settings;
            settings.generation = i % 2 == 0 ? 2 : 1;
            settings.group = group;
            const auto start = std::chrono::steady_clock::now();
            presences.push_back(Sim::SimNetworkPresence::startOnFreeLoopbackAddress(*sim, settings));
            announced[(static_cast<DeviceId>(productId) << 50) | serial] = start;
            sims.push_back(std::move(sim));
        }

        std::map<DeviceId, double> latency;
        const auto end = std::chrono::steady_clock::now() + allAnsweringDeadline;
        while (latency.size() < count && std::chrono::steady_clock::now() < end)
        {
            for (const auto& [id, device] : manager->getDevices())
            {
                auto when = announced.find(id);
                if (when == announced.end() || latency.count(id) == 1)
                    continue;
                auto name = device->DevName();
                if (name.wait_for(replyDeadline) != std::future_status::ready)
                    continue;
                name.get();
                latency[id] = std::chrono::duration<double>(std::chrono::steady_clock::now() - when->second).count();
            }
            std::this_thread::sleep_for(pollStep);
        }
        if (latency.size() < count)
            state.SkipWithError("not every interface answered before the deadline");

        double total = 0;
        double slowest = 0;
        for (const auto& [id, seconds] : latency)
        {
            total += seconds;
            slowest = std::max(slowest, seconds);
        }
        meanSeconds = latency.empty() ? 0 : total / static_cast<double>(latency.size());
        state.SetIterationTime(slowest);

        manager.reset();
        presences.clear();
        sims.clear();
    }
    state.counters["mean_s"] = meanSeconds;
    state.counters["interfaces"] = static_cast<double>(count);
}

} // namespace

BENCHMARK(BM_AnnouncementToAnsweringDevice)->Arg(1)->Arg(8)->Arg(32)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
