// Interfaces on the network, end to end and on loopback only: simulated
// interfaces of both generations announce themselves by multicast DNS, the
// real device manager with its real RTP-MIDI manager finds them, opens their
// configuration sessions, asks them over those sessions which interfaces they
// are, and makes device objects that answer through the network.

#include "device/gen1/SysEx1Device.h"
#include "device/gen2/SysEx2Device.h"
#include "device/transport/manager/DeviceManager.h"
#include "device/transport/manager/MidiPortBackendInMemory.h"
#include "tools/sim/SimNetworkPresence.h"
#include "tools/sim/SimulatedInterface.h"

#include "support/MdnsLoopback.h"
#include "support/ThreadCount.h"
#include "support/OwnProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

using namespace Corvane;
using namespace std::chrono_literals;

namespace
{

// Announcement, a query cycle (2 s), a tick (0.5 s), the session handshake
// and the discovery answer, on a loaded sanitized build.
constexpr auto discoveryDeadline = 30s;
// A session's end reaches the tick, which retires it.
constexpr auto vanishDeadline = 30s;
// One request and its answer over an established session.
constexpr auto replyDeadline = 5s;
// Threads of stopped parts need a moment to be reaped by the system.
constexpr auto threadsGoneDeadline = 5s;
constexpr auto pollStep = 50ms;

constexpr uint16_t productId = 5;
constexpr uint64_t firstGenerationSerial = 0x1001;
constexpr uint64_t secondGenerationSerial = 0x2002;

DeviceId idOf(uint64_t serial)
{
    return (static_cast<DeviceId>(productId) << 50) | serial;
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(pollStep);
    }
    return condition();
}

template <typename T>
T answer(std::future<T> future)
{
    if (future.wait_for(replyDeadline) != std::future_status::ready)
        throw std::runtime_error("no answer within the reply deadline");
    return future.get();
}

struct NetworkInterface
{
    NetworkInterface(int generation, uint64_t serial, const MdnsGroup& group)
    {
        sim.withState([&](Sim::SimState& s) {
            s.productId = productId;
            s.serialNo = serial;
            s.deviceName = "Net " + std::to_string(generation);
            if (generation == 1)
            {
                s.gen1.setJackPorts(4);
                s.gen1.ports[3].name = "Port 3";
            }
        });
        Sim::SimNetworkSettings settings;
        settings.generation = generation;
        settings.group = group;
        presence = Sim::SimNetworkPresence::startOnFreeLoopbackAddress(sim, settings);
    }
    ~NetworkInterface() { presence.reset(); }

    Sim::SimulatedInterface sim;
    std::unique_ptr<Sim::SimNetworkPresence> presence;
};

DeviceManagerOptions loopbackOptions(const MdnsGroup& group)
{
    DeviceManagerOptions options;
    options.portScanPeriod = 100ms;
    options.firmwareDirectory = (std::filesystem::temp_directory_path() / "lumaret-e2e-firmware").string();
    options.mdns = MdnsTest::loopbackSettings(group);
    options.rtpSessions.localAddress = MdnsTest::loopbackInterface;
    options.rtpSessions.firstLocalPort = 0; // ephemeral local session ports
    return options;
}

} // namespace

TEST(NetworkDiscoveryEndToEnd, InterfacesOnTheNetworkBecomeDevicesThatAnswerVanishAndComeBack)
{
    SKIP_UNLESS_IN_A_PROCESS_OF_ITS_OWN(); // a stopped interface's session must report its end
    const std::size_t threadsBefore = threadsOfThisProcess();
    {
        const auto group = MdnsTest::loopbackGroup(); // held until the end of the test
        NetworkInterface first(1, firstGenerationSerial, group);
        NetworkInterface second(2, secondGenerationSerial, group);

        auto manager = std::make_shared<DeviceManager>(std::make_shared<InMemoryMidiPortBackend>(),
                                                       makeStandardDeviceFactory(), loopbackOptions(group));
        const auto has = [&](DeviceId id) { return manager->getDevices().count(id) == 1; };

        ASSERT_TRUE(eventually([&] { return has(idOf(firstGenerationSerial)) && has(idOf(secondGenerationSerial)); },
                               discoveryDeadline))
            << "both interfaces become devices over their configuration sessions";
        {
            auto devices = manager->getDevices();
            auto gen1 = std::dynamic_pointer_cast<SysEx1Device>(devices.at(idOf(firstGenerationSerial)));
            auto gen2 = std::dynamic_pointer_cast<SysEx2Device>(devices.at(idOf(secondGenerationSerial)));
            ASSERT_NE(gen1, nullptr) << "a first-generation interface gets a first-generation device";
            ASSERT_NE(gen2, nullptr) << "a second-generation interface gets a second-generation device";

            EXPECT_EQ(answer(gen1->DevName()), "Net 1");
            EXPECT_EQ(answer(gen2->DevName()), "Net 2");
            EXPECT_EQ(answer(gen1->PortNameIn(3)), "Port 3");
            EXPECT_EQ(answer(gen2->PortNameIn(2)), "DIN 2 In");
        }

        first.presence->stop();
        EXPECT_TRUE(eventually([&] { return !has(idOf(firstGenerationSerial)); }, vanishDeadline))
            << "a stopped interface's device vanishes";
        EXPECT_TRUE(has(idOf(secondGenerationSerial))) << "the other interface stays";

        first.presence->start();
        ASSERT_TRUE(eventually([&] { return has(idOf(firstGenerationSerial)); }, discoveryDeadline))
            << "a restarted interface comes back";
        auto back = std::dynamic_pointer_cast<SysEx1Device>(manager->getDevices().at(idOf(firstGenerationSerial)));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(answer(back->DevName()), "Net 1");

        manager->reset();
        EXPECT_TRUE(eventually([&] { return has(idOf(firstGenerationSerial)) && has(idOf(secondGenerationSerial)); },
                               discoveryDeadline))
            << "after a reset, interfaces reached only over the network come back";

        back.reset();
        manager.reset();
    }
    EXPECT_TRUE(eventually([&] { return threadsOfThisProcess() <= threadsBefore; }, threadsGoneDeadline))
        << "threads left: " << threadsOfThisProcess() << ", before: " << threadsBefore;
}
