#include "DeviceManagerHarness.h"

#include "device/gen1/SysEx1Device.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/SysEx1Message.h"
#include "device/transport/manager/MidiPortBackendJuce.h"
#include "support/SysExFixtures.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using Corvane::DeviceId;

TEST_F(DeviceManagerTest, DiscoversInterfacesOfBothGenerationsAndForgetsThemWhenTheirPortsGo)
{
    startManager();
    SimOnPort second(*backend, "Interface A", "port-a", 2, 5, 0x12345);
    SimOnPort first(*backend, "Interface B", "port-b", 1, 4, 0x12AB);

    refreshAfterScan();
    ASSERT_TRUE(waitForDevice(second.deviceId()));
    ASSERT_TRUE(waitForDevice(first.deviceId()));

    const auto devices = manager->getDevices();
    EXPECT_EQ(devices.size(), 2u);
    auto gen2 = device(second.deviceId());
    auto gen1 = device(first.deviceId());
    EXPECT_EQ(gen2->protocol, 2);
    EXPECT_EQ(gen2->productId, 5);          // from the session information
    EXPECT_EQ(gen2->serialNo, 0x12345u);
    EXPECT_EQ(gen1->protocol, 1);
    EXPECT_EQ(gen1->serialEntry, "000012AB"); // identity entries of a first-generation device
    EXPECT_EQ(gen1->modelEntry, std::optional<std::string>("qvlink-ta"));
    EXPECT_TRUE(log.contains(int(LogLevel::INFO), "Creating an Corvane Device with deviceId "));

    // A refresh after the interfaces answered asks nobody again.
    const auto sentBefore = second.port()->sentByHost().size();
    refreshAfterScan();
    EXPECT_EQ(second.port()->sentByHost().size(), sentBefore);

    backend->removePort(second.port());
    // Under load the scan may see the removal later than one period: refresh
    // until it has.
    EXPECT_TRUE(eventually(
        [&] {
            refreshAfterScan();
            return device(second.deviceId()) == nullptr;
        },
        roundTrip));
    EXPECT_NE(device(first.deviceId()), nullptr);
    EXPECT_TRUE(log.contains(int(LogLevel::INFO), "Erasing (input) device with id " + std::to_string(second.deviceId())));
}

TEST_F(DeviceManagerTest, TheProgramsFactoryCreatesTheDeviceClassOfEachGeneration)
{
    startManager(options(), Corvane::makeStandardDeviceFactory());
    SimOnPort second(*backend, "Interface A", "port-a", 2, 5, 0x12345);
    SimOnPort first(*backend, "Interface B", "port-b", 1, 4, 0x12AB);
    refreshAfterScan();
    const auto found = [&](DeviceId id) {
        return eventually([&] { return manager->getDevices().count(id) == 1; }, roundTrip);
    };
    ASSERT_TRUE(found(second.deviceId()));
    ASSERT_TRUE(found(first.deviceId()));

    auto devices = manager->getDevices();
    EXPECT_NE(std::dynamic_pointer_cast<Corvane::SysEx2Device>(devices[second.deviceId()]), nullptr);
    auto gen1 = std::dynamic_pointer_cast<Corvane::SysEx1Device>(devices[first.deviceId()]);
    ASSERT_NE(gen1, nullptr);
    // The identity entries answer without asking the interface.
    auto serial = gen1->SerialNumber();
    auto model = gen1->ModelNumber();
    ASSERT_EQ(serial.wait_for(0s), std::future_status::ready);
    ASSERT_EQ(model.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(serial.get(), "000012AB");
    EXPECT_EQ(model.get(), "qvlink-ta");
}

TEST_F(DeviceManagerTest, InterfaceThatReappearsIsDiscoveredAgain)
{
    startManager();
    SimOnPort sim(*backend, "Interface A", "port-a", 2, 5, 0x42);
    refreshAfterScan();
    ASSERT_TRUE(waitForDevice(sim.deviceId()));
    auto before = device(sim.deviceId());

    backend->removePort(sim.port());
    refreshAfterScan();
    ASSERT_EQ(device(sim.deviceId()), nullptr);

    Corvane::Sim::SimPortLink relinked(sim.sim, backend->addPort("Interface A", "port-a"));
    refreshAfterScan();
    ASSERT_TRUE(waitForDevice(sim.deviceId()));
    EXPECT_NE(device(sim.deviceId()), before);
}

TEST_F(DeviceManagerTest, MalformedOrForeignSysExIsLoggedAndDroppedWithoutEffect)
{
    startManager();
    SimOnPort sim(*backend, "Interface A", "port-a", 2, 5, 0x42);
    refreshAfterScan();
    ASSERT_TRUE(waitForDevice(sim.deviceId()));
    auto known = device(sim.deviceId());
    const auto handledBefore = known->handledCount();

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        LogLevel level;
        const char* line;
    };
    const std::vector<Case> cases{
        {"another maker's SysEx", hex("F0 43 10 4C 00 00 7E 00 F7"), LogLevel::DEBUG, "not addressed to this program"},
        {"our prefix, header cut short", sysEx2Frame("00 05 00 00"), LogLevel::WARN, "Dropped malformed SysEx"},
        {"length field past the end", sysEx2Frame("00 05 00 00 00 00 42 00 00 00 01 00 00 00 07 7F 01"),
         LogLevel::WARN, "Dropped malformed SysEx"},
        {"no device id", sysEx1Frame("00 00 00 00 00 00 00 00 01 00 02 00 00 00"), LogLevel::WARN,
         "without device id"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int before = log.count(int(c.level), c.line);
        sim.port()->deliver(c.bytes);
        EXPECT_TRUE(eventually([&] { return log.count(int(c.level), c.line) == before + 1; }, roundTrip));
    }
    // Not SysEx at all: seen by the traffic callback, never queued.
    std::vector<std::vector<uint8_t>> seen;
    std::mutex seenMutex;
    manager->setMidiTrafficCallback([&](const Corvane::MidiTrafficEvent& event) {
        std::lock_guard<std::mutex> guard(seenMutex);
        seen.emplace_back(event.data, event.data + event.size);
    });
    sim.port()->deliver(hex("90 3C 7F"));
    manager->setMidiTrafficCallback({});
    {
        std::lock_guard<std::mutex> guard(seenMutex);
        EXPECT_EQ(seen, std::vector<std::vector<uint8_t>>{hex("90 3C 7F")});
    }

    const auto after = manager->getDevices();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.begin()->second, known);
    EXPECT_EQ(known->handledCount(), handledBefore);
}

TEST_F(DeviceManagerTest, UnansweredOutputIsAskedAgainOnEveryThirdRefreshWithFreshTransactionIds)
{
    startManager();
    auto silent = backend->addPort("Silent", "silent");
    refreshAfterScan();
    ASSERT_EQ(silent->sentByHost().size(), 2u); // one request of each generation

    for (int i = 0; i < 6; ++i)
        manager->refreshDevices();
    const auto sent = silent->sentByHost();
    ASSERT_EQ(sent.size(), 6u); // re-sent on the third and the sixth refresh

    std::vector<uint32_t> ids;
    for (std::size_t i = 0; i < sent.size(); i += 2)
    {
        const Corvane::SysExMessage gen1(midiOf(sent[i]));
        const Corvane::SysExMessage gen2(midiOf(sent[i + 1]));
        ASSERT_TRUE(gen1.valid && gen2.valid);
        EXPECT_EQ(gen1.protocol, 1);
        EXPECT_EQ(gen2.protocol, 2);
        EXPECT_EQ(gen1.transactionId, gen2.transactionId);
        EXPECT_EQ(gen2.sessionId, static_cast<uint32_t>(manager->applicationSessionId()));
        ids.push_back(gen1.transactionId);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_TRUE(log.contains(int(LogLevel::INFO), "Re-sending discovery (no response) to Silent with transaction ID 2"));
}

TEST_F(DeviceManagerTest, DiscoveryRequestsHaveTheirFixedFormAndAreReportedAsTraffic)
{
    startManager();
    std::mutex trafficMutex;
    std::vector<std::tuple<int, std::string, std::vector<uint8_t>>> traffic;
    manager->setMidiTrafficCallback([&](const Corvane::MidiTrafficEvent& event) {
        std::lock_guard<std::mutex> guard(trafficMutex);
        traffic.emplace_back(event.direction, event.portName, std::vector<uint8_t>(event.data, event.data + event.size));
    });
    auto port = backend->addPort("Port", "p");
    refreshAfterScan();
    const auto sent = port->sentByHost();
    ASSERT_EQ(sent.size(), 2u);
    {
        std::lock_guard<std::mutex> guard(trafficMutex);
        ASSERT_EQ(traffic.size(), 2u);
        EXPECT_EQ(traffic[0], std::make_tuple(0, std::string("Port"), sent[0]));
        EXPECT_EQ(traffic[1], std::make_tuple(0, std::string("Port"), sent[1]));
    }
    // First generation: product 0, serial 0, transaction 1, command 40 01, no data.
    EXPECT_EQ(std::vector<uint8_t>(sent[0].begin() + 5, sent[0].end() - 2),
              hex("00 00  00 00 00 00 00  00 01  40 01  00 00"));
    // Second generation: session information request with parameter 1 = 04 00.
    const Corvane::SysExMessage gen2(midiOf(sent[1]));
    EXPECT_EQ(gen2.transactionId, 1u);
    EXPECT_EQ(gen2.productId, 0);
    EXPECT_EQ(gen2.serialNo, 0u);
    const auto parameter1 = hex("04 00");
    EXPECT_NE(std::search(gen2.data.begin(), gen2.data.end(), parameter1.begin(), parameter1.end()), gen2.data.end());
}

TEST_F(DeviceManagerTest, PortsAreReconciledOncePerScanAndTheMultiFunctionPortIsNeverOpened)
{
    backend->addPort(Corvane::DeviceManager::multiFunctionPortName, "mf");
    backend->addPort("Plain", "plain");
    startManager();
    manager->refreshDevices(); // the constructor's scan
    EXPECT_EQ(backend->inputsOpened(), 1u);
    EXPECT_EQ(backend->outputsOpened(), 1u);

    // A port that appears is only opened after the next scan has seen it.
    backend->addPort("Late", "late");
    manager->refreshDevices();
    manager->refreshDevices();
    refreshAfterScan();
    EXPECT_EQ(backend->inputsOpened(), 2u);
    EXPECT_EQ(backend->outputsOpened(), 2u);
    EXPECT_FALSE(log.contains(int(LogLevel::INFO), std::string("Adding MidiInput: ") +
                                                       Corvane::DeviceManager::multiFunctionPortName));
}

TEST_F(DeviceManagerTest, ResetForgetsEverythingAndTheNextScanFindsItAgain)
{
    startManager();
    SimOnPort sim(*backend, "Interface A", "port-a", 1, 7, 0x99);
    refreshAfterScan();
    ASSERT_TRUE(waitForDevice(sim.deviceId()));

    manager->reset();
    EXPECT_TRUE(manager->getDevices().empty());
    EXPECT_TRUE(log.contains(int(LogLevel::INFO), "DeviceManager reset: all ports closed, state cleared"));

    refreshAfterScan();
    EXPECT_TRUE(waitForDevice(sim.deviceId()));
}

TEST_F(DeviceManagerTest, SerialZeroMessagesGoToTheBulkDeviceOnlyWhileItsWindowIsOpen)
{
    startManager();
    SimOnPort sim(*backend, "Interface A", "port-a", 2, 5, 0x42);
    refreshAfterScan();
    ASSERT_TRUE(waitForDevice(sim.deviceId()));
    auto bulkDevice = device(sim.deviceId());

    // A bulk answer: product 5, serial 0, a two-byte body.
    const auto bulkAnswer = sysEx2Frame("00 05  00 00 00 00 00  00 00 00 01  00 00 00 09  00 02  41 01  00");
    ASSERT_TRUE(Corvane::SysExMessage(midiOf(bulkAnswer)).valid);

    const auto handled = bulkDevice->handledCount();
    sim.port()->deliver(bulkAnswer);
    manager->refreshDevices(); // a round through the manager's locks
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(bulkDevice->handledCount(), handled); // no transfer running

    manager->bulkTransferDeviceId = sim.deviceId();
    manager->openBulkWindow(sim.deviceId());
    EXPECT_TRUE(manager->bulkWindowOpen());
    sim.port()->deliver(bulkAnswer);
    ASSERT_TRUE(eventually([&] { return bulkDevice->handledCount() == handled + 1; }, roundTrip));
    manager->refreshDevices(); // waits for the worker to finish the record, which renews the window

    // The window closes: the transfer is over, serial-0 messages go nowhere.
    manager->bulkWindowDeadline = std::chrono::steady_clock::now() - 1s;
    EXPECT_FALSE(manager->bulkWindowOpen());
    sim.port()->deliver(bulkAnswer);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(bulkDevice->handledCount(), handled + 1);
}

TEST_F(DeviceManagerTest, ReplyWhoseTransactionMatchesNoOutputCreatesNothing)
{
    startManager();
    auto port = backend->addPort("Port", "p");
    refreshAfterScan();
    // A well-formed first-generation answer with transaction id 77, never asked.
    const auto reply = sysEx1Frame("00 07  00 00 00 00 05  00 4D  00 02  00 02 00 01  00");
    ASSERT_TRUE(Corvane::SysExMessage(midiOf(reply)).valid);
    port->deliver(reply);
    EXPECT_TRUE(log.waitFor(int(LogLevel::ERROR),
                            "Received SysEx but could not find matching MidiOutput for transaction 77", roundTrip));
    EXPECT_TRUE(manager->getDevices().empty());
}

TEST_F(DeviceManagerTest, FullInboundQueueDropsTheOldestAndWarnsOncePerSecond)
{
    startManager();
    SimOnPort sim(*backend, "Interface A", "port-a", 2, 5, 0x42);
    refreshAfterScan();
    ASSERT_TRUE(waitForDevice(sim.deviceId()));

    // Hold the inbound worker inside a device's handler, so the queue fills.
    // The device is fetched before the gate closes: the worker takes the
    // gate under the manager's locks, so no call into the manager may be
    // made with the gate held.
    // The handler owns the gate: the worker may still be on its way into
    // the last call when the test has seen it counted and ends.
    auto gate = std::make_shared<std::mutex>();
    auto holder = device(sim.deviceId());
    holder->setNotificationHandler(0x3F01, [gate](std::shared_ptr<Corvane::SysExMessage>) {
        std::lock_guard<std::mutex> pass(*gate);
    });
    std::unique_lock<std::mutex> closed(*gate);
    const auto notification = sysEx2Frame("00 05  00 00 00 00 42  00 00 00 00  00 00 7E 01  00 02 41 01  00");
    ASSERT_EQ(Corvane::SysExMessage(midiOf(notification)).transactionId, 0x3F01u);
    sim.port()->deliver(notification);
    ASSERT_TRUE(eventually([&] { return holder->handledCount() > 0; }, roundTrip)); // worker is held

    for (std::size_t i = 0; i < Corvane::DeviceManager::inboundQueueLimit; ++i)
        sim.port()->deliver(notification);
    EXPECT_FALSE(log.contains(int(LogLevel::WARN), "Inbound MIDI queue full"));
    sim.port()->deliver(notification); // the 513th waiting message
    EXPECT_TRUE(log.contains(int(LogLevel::WARN),
                             "Inbound MIDI queue full (512); dropped 1 message(s) since the last warning"));
    sim.port()->deliver(notification);
    EXPECT_EQ(log.count(int(LogLevel::WARN), "Inbound MIDI queue full"), 1); // within the second: counted only

    closed.unlock();
    EXPECT_TRUE(eventually([&] { return holder->handledCount() == 1 + Corvane::DeviceManager::inboundQueueLimit; },
                           std::chrono::milliseconds(20000)));
}

TEST_F(DeviceManagerTest, DevicesThatOutliveTheManagerNoLongerFeedIt)
{
    startManager();
    SimOnPort sim(*backend, "Interface A", "port-a", 2, 5, 0x42);
    refreshAfterScan();
    ASSERT_TRUE(waitForDevice(sim.deviceId()));
    auto kept = manager->getDevices();

    manager.reset(); // joins its threads; the devices live on in kept
    sim.port()->deliver(hex("F0 43 10 00 F7"));
    sim.port()->deliver(sysEx2Frame("00 05 00 00 00 00 42 00 00 00 00 00 00 00 05 00 00"));
    EXPECT_EQ(kept.size(), 1u);
}

namespace
{

// Port lists that fail once: on the second listing, the scan thread's first.
class PortListsThatFailOnce : public Corvane::InMemoryMidiPortBackend
{
public:
    std::vector<Corvane::MidiPortInfo> availableInputs() override
    {
        if (++listings == 2)
            throw std::runtime_error("the system's port list failed");
        return InMemoryMidiPortBackend::availableInputs();
    }

private:
    std::atomic<int> listings{0};
};

} // namespace

TEST_F(DeviceManagerTest, APortScanThatThrowsIsLoggedAndTheNextScanRuns)
{
    backend = std::make_shared<PortListsThatFailOnce>();
    startManager();
    ASSERT_TRUE(log.waitFor(int(LogLevel::ERROR),
                            "Port scan failed: the system's port list failed; scanning again at the next period",
                            roundTrip));

    backend->addPort("Late", "late");
    EXPECT_TRUE(eventually(
        [&] {
            manager->refreshDevices();
            return backend->inputsOpened() == 1u;
        },
        roundTrip));
}

TEST(JuceMidiPortBackendTest, ListsWhatTheSystemHasAndRefusesPortsItDoesNotHave)
{
    // Real ports need not exist here: listing must still work, and opening a
    // port that is not there gives nothing instead of a half-open port.
    Corvane::JuceMidiPortBackend backend;
    const auto inputs = backend.availableInputs();
    const auto outputs = backend.availableOutputs();
    struct Listener : Corvane::MidiInputListener
    {
        void handleIncomingMidiMessage(Corvane::MidiInputPort*, const juce::MidiMessage&) override {}
    } listener;
    const Corvane::MidiPortInfo missing{"No such port", "no-such-port-identifier"};
    EXPECT_EQ(backend.openInput(missing, listener), nullptr);
    EXPECT_EQ(backend.openOutput(missing), nullptr);
    (void)inputs;
    (void)outputs;
}
