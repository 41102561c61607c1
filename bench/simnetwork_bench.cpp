// Simulated interfaces on the loopback network: how long 1, 8 and 32 of them
// take from their first announcement until the RTP-MIDI manager has stored
// every host (floor: the same interfaces started the same way, heard by a
// bare multicast receiver), and the round trip of one discovery request through a
// configuration session to a simulated interface and back (floor: a raw UDP
// echo of the same datagram).

#include "BenchFloor.h"
#include "RawUdpEcho.h"

#include "device/sysex/CorvaneConfig.h"
#include "device/sysex/SXSessionInfo.h"
#include "device/transport/applemidi/RtpMidiPayload.h"
#include "device/transport/rtpmidi/RtpMidiDeviceManager.h"
#include "tests/support/AppleMidiUdpPeer.h"
#include "tests/support/MdnsLoopback.h"
#include "tools/sim/SimFraming.h"
#include "tools/sim/SimNetworkPresence.h"
#include "tools/sim/SimulatedInterface.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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

// A bare receiver of the multicast group on loopback: counts the datagrams
// it has heard (every interface announces once as it starts; they all send
// from 127.0.0.1, so they are not told apart).
class MulticastSink
{
public:
    explicit MulticastSink(const MdnsGroup& group) : receiver(io)
    {
        const auto loopback = asio::ip::make_address_v4(MdnsTest::loopbackInterface);
        receiver.open(asio::ip::udp::v4());
        receiver.set_option(asio::socket_base::reuse_address(true));
        receiver.set_option(asio::socket_base::receive_buffer_size(1 << 20));
        receiver.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), group.port));
        receiver.set_option(asio::ip::multicast::join_group(asio::ip::make_address_v4(group.address), loopback));
        receive();
        thread = std::thread([this] { io.run(); });
    }
    ~MulticastSink()
    {
        work.reset();
        io.stop();
        thread.join();
    }

    bool waitForDatagrams(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, storedDeadline, [&] { return heard >= count; });
    }

private:
    void receive()
    {
        receiver.async_receive_from(asio::buffer(buffer), from, [this](const asio::error_code& error, size_t) {
            if (error)
                return;
            {
                std::lock_guard<std::mutex> guard(mutex);
                ++heard;
            }
            changed.notify_all();
            receive();
        });
    }

    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    asio::ip::udp::socket receiver;
    std::array<uint8_t, 9000> buffer{};
    asio::ip::udp::endpoint from;
    std::mutex mutex;
    std::condition_variable changed;
    size_t heard = 0;
    std::thread thread;
};

// count simulated interfaces on the group, each a host of its own (the
// manager keys hosts by name, and the name follows the address); not started.
void makePresences(const MdnsGroup& group, int count, std::vector<std::unique_ptr<Sim::SimulatedInterface>>& sims,
                   std::vector<std::unique_ptr<Sim::SimNetworkPresence>>& presences)
{
    for (int i = 0; i < count; ++i)
    {
        sims.push_back(std::make_unique<Sim::SimulatedInterface>());
        sims.back()->withState([i](Sim::SimState& s) { s.serialNo += static_cast<uint64_t>(i); });
        Sim::SimNetworkSettings settings;
        settings.group = group;
        settings.configPort = 0;
        settings.sessionPort = 0;
        settings.address = Sim::nextLoopbackAddress("127.100.0.1", static_cast<unsigned>(i));
        presences.push_back(std::make_unique<Sim::SimNetworkPresence>(*sims.back(), settings));
    }
}

// The floor: the same interfaces started the same way, heard by a bare
// receiver instead of the manager. The mean of three runs, in seconds.
double announcementsHeard(int count)
{
    constexpr int runs = 3;
    double total = 0;
    for (int run = 0; run < runs; ++run)
    {
        const auto group = MdnsTest::loopbackGroup();
        MulticastSink sink(group);
        std::vector<std::unique_ptr<Sim::SimulatedInterface>> sims;
        std::vector<std::unique_ptr<Sim::SimNetworkPresence>> presences;
        makePresences(group, count, sims, presences);
        std::this_thread::sleep_for(100ms);
        const auto start = std::chrono::steady_clock::now();
        for (auto& presence : presences)
            presence->start();
        if (!sink.waitForDatagrams(static_cast<size_t>(count)))
            return 0;
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return total / runs;
}

void BM_AnnouncementToStoredHosts(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const double floor = announcementsHeard(count);
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto group = MdnsTest::loopbackGroup();
        RtpMidiDeviceManager manager(MdnsTest::loopbackSettings(group));
        manager.start();
        std::vector<std::unique_ptr<Sim::SimulatedInterface>> sims;
        std::vector<std::unique_ptr<Sim::SimNetworkPresence>> presences;
        makePresences(group, count, sims, presences);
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
    BenchFloor::setFloor(state, floor);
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

    double floor = 0;
    {
        BenchFloor::RawUdpEcho echo;
        std::vector<std::vector<uint8_t>> datagram(1);
        appleMidi::appendRtpMidiPacket(datagram.front(), {1, 0, 11}, bytes);
        floor = BenchFloor::secondsPerCall([&] { return echo.roundTrip(datagram); });
    }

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
    BenchFloor::setFloor(state, floor);
}
BENCHMARK(BM_DiscoveryRoundTripThroughPresence)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
