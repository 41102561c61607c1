// Time from an interface's first multicast-DNS announcement to its device
// answering a request over its configuration session, with 1, 8 and 32
// simulated interfaces on loopback at once; the figure is the slowest
// interface's. Its floor is the time until the slowest host was stored by
// the RTP-MIDI manager. Nothing leaves the computer.

#include "BenchFloor.h"

#include "device/transport/manager/DeviceManager.h"
#include "device/transport/manager/MidiPortBackendInMemory.h"
#include "tests/support/MdnsLoopback.h"
#include "tools/sim/SimNetworkPresence.h"
#include "tools/sim/SimulatedInterface.h"

#include <benchmark/benchmark.h>

#include <atomic>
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
// How often the watcher looks for stored hosts, new devices and answers.
constexpr auto pollStep = 1ms;
constexpr const char* loopback = "127.0.0.1";

// The slowest interface is held to these: the time an interface takes from
// its announcement until its device answers.
double goalSeconds(std::size_t interfaces)
{
    return interfaces <= 1 ? 0.020 : 0.100;
}

DeviceId deviceIdOf(uint64_t serial)
{
    return (static_cast<DeviceId>(productId) << 50) | serial;
}

// Watches the manager on a thread of its own while the interfaces are being
// started: when each host is stored (the floor) and when each device first
// answers a request, so that starting the later interfaces does not delay
// what is seen of the earlier ones.
class Watcher
{
public:
    using Time = std::chrono::steady_clock::time_point;

    Watcher(DeviceManager& manager, std::size_t count) : manager(manager), count(count)
    {
        thread = std::thread([this] { run(); });
    }
    ~Watcher()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    // After the thread has ended (waitDone returned).
    std::map<std::string, Time> storedAt;
    std::map<DeviceId, Time> answeredAt;

    bool waitDone()
    {
        thread.join();
        return answeredAt.size() >= count;
    }

private:
    void run()
    {
        SQLite::Statement hosts(manager.rtpMidiManager().getDatabase().connection(), "select address from DnsRecordsA");
        std::map<DeviceId, std::future<std::string>> asked;
        const auto end = std::chrono::steady_clock::now() + allAnsweringDeadline;
        while (!stopping && answeredAt.size() < count && std::chrono::steady_clock::now() < end)
        {
            while (hosts.executeStep())
                storedAt.emplace(hosts.getColumn(0).getString(), std::chrono::steady_clock::now());
            hosts.reset();
            for (const auto& [id, device] : manager.getDevices())
                if (asked.count(id) == 0 && (id >> 50) == productId)
                    asked.emplace(id, device->DevName());
            for (auto& [id, name] : asked)
                if (answeredAt.count(id) == 0 && name.wait_for(0s) == std::future_status::ready)
                    answeredAt.emplace(id, std::chrono::steady_clock::now());
            std::this_thread::sleep_for(pollStep);
        }
        stopping = true;
    }

    DeviceManager& manager;
    const std::size_t count;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// One round: count interfaces announce themselves to a fresh manager.
struct AnnouncementRound
{
    bool done = false;
    double slowestSeconds = 0;
    double meanSeconds = 0;
    double slowestStored = 0;
};

AnnouncementRound announceToFreshManager(std::size_t count)
{
    AnnouncementRound round;
    const MdnsTest::LoopbackGroup group;
    DeviceManagerOptions options;
    options.firmwareDirectory = (std::filesystem::temp_directory_path() / "lumaret-bench-firmware").string();
    options.mdns = MdnsTest::loopbackSettings(group);
    options.rtpSessions.localAddress = loopback;
    options.rtpSessions.firstLocalPort = 0;
    auto manager = std::make_shared<DeviceManager>(std::make_shared<InMemoryMidiPortBackend>(),
                                                   makeStandardDeviceFactory(), options);

    std::vector<std::unique_ptr<Sim::SimulatedInterface>> sims;
    std::vector<std::unique_ptr<Sim::SimNetworkPresence>> presences;
    struct Announced
    {
        DeviceId id;
        std::string address;
        Watcher::Time start;
    };
    std::vector<Announced> announced;
    {
        Watcher watcher(*manager, count);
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
            announced.push_back({deviceIdOf(serial), presences.back()->settings().address, start});
            sims.push_back(std::move(sim));
        }
        round.done = watcher.waitDone();

        double total = 0;
        for (const auto& a : announced)
        {
            const auto answered = watcher.answeredAt.find(a.id);
            const auto stored = watcher.storedAt.find(a.address);
            if (answered == watcher.answeredAt.end() || stored == watcher.storedAt.end())
                continue;
            const double seconds = std::chrono::duration<double>(answered->second - a.start).count();
            total += seconds;
            round.slowestSeconds = std::max(round.slowestSeconds, seconds);
            round.slowestStored =
                std::max(round.slowestStored, std::chrono::duration<double>(stored->second - a.start).count());
        }
        round.meanSeconds = total / static_cast<double>(count);
    }
    manager.reset();
    presences.clear();
    sims.clear();
    return round;
}

void BM_AnnouncementToAnsweringDevice(benchmark::State& state)
{
    // The first manager of the process pays for what is made once (the
    // database engine, the first threads and sockets): one untimed round
    // keeps that out of the figure.
    static const bool warmedUp = announceToFreshManager(1).done;
    (void)warmedUp;

    const auto count = static_cast<std::size_t>(state.range(0));
    AnnouncementRound round;
    for (auto _ : state)
    {
        round = announceToFreshManager(count);
        state.SetIterationTime(round.slowestSeconds);
        if (!round.done)
            state.SkipWithError("not every interface answered before the deadline");
    }
    state.counters["mean_s"] = round.meanSeconds;
    state.counters["interfaces"] = static_cast<double>(count);
    BenchFloor::setFloor(state, round.slowestStored);
    BenchFloor::setGoalSeconds(state, goalSeconds(count));
}

} // namespace

BENCHMARK(BM_AnnouncementToAnsweringDevice)->Arg(1)->Arg(8)->Arg(32)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
