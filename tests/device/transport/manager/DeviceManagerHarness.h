/*
 * Shared fixture for device-manager tests. It provides an in-memory MIDI port backend, simulated
 * interfaces each linked to a virtual port of their own, and a manager on those ports with a fast
 * port scan and a temporary data folder. Unless a test passes another factory, the manager builds
 * StandInDevice objects. These record the SysEx messages, bootloader restarts and firmware updates
 * sent to them, plus the identity entries the factory sets. Tests create SimOnPort objects, call
 * refreshAfterScan so the manager has seen their ports, and then look devices up by the id that
 * deviceId derives.
 */
#pragma once

#include "device/sysex/NotBuiltOperations.h"
#include "device/transport/manager/DeviceManager.h"
#include "device/transport/manager/MidiPortBackendInMemory.h"
#include "tools/sim/SimPortLink.h"

#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A device of either generation that records what the manager does to it,
// standing in for the device classes.
class StandInDevice : public Corvane::NotBuiltOperations<Corvane::Device>
{
public:
    StandInDevice(int protocol, std::shared_ptr<Corvane::MidiInputPort> input,
                  std::shared_ptr<Corvane::MidiOutputPort> output, std::string name, int sessionId, int first)
        : NotBuiltOperations(std::move(input), std::move(output), std::move(name), sessionId, first),
          protocol(protocol), firstTransactionId(first)
    {
    }
    StandInDevice(int protocol, std::shared_ptr<Corvane::MidiMessageSender> sender, std::string name, int sessionId,
                  int first)
        : NotBuiltOperations(std::move(sender), std::move(name), sessionId, first), protocol(protocol),
          firstTransactionId(first)
    {
    }

    // The message is recorded under the lock before being passed on, so a test reading
    // handledMessages never sees the list mid-append.
    void handleSysExMessage(const Corvane::SysExMessage& message) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            handled.push_back(message);
        }
        NotBuiltOperations::handleSysExMessage(message);
    }

    void RebootBL() override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++bootloaderRestarts;
    }

    void UpdateFirmware(std::string path) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        firmwareUpdates.push_back(std::move(path));
    }

    // This and the other readers return a copy taken under the lock, so callers can use it without
    // holding the lock.
    std::vector<Corvane::SysExMessage> handledMessages()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return handled;
    }
    std::size_t handledCount()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return handled.size();
    }
    int restartsIntoBootloader()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return bootloaderRestarts;
    }
    std::vector<std::string> updates()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return firmwareUpdates;
    }

    // Both values are kept as passed at construction, so tests can check what the manager chose.
    const int protocol;
    const int firstTransactionId;
    // Filled in by StandInFactory::setIdentityEntries.
    std::string serialEntry;
    std::optional<std::string> modelEntry;

private:
    std::mutex mutex;
    std::vector<Corvane::SysExMessage> handled;
    int bootloaderRestarts = 0;
    std::vector<std::string> firmwareUpdates;
};

class StandInFactory : public Corvane::DeviceFactory
{
public:
    std::shared_ptr<Corvane::Device> makeUsbDevice(int protocol, std::shared_ptr<Corvane::MidiInputPort> input,
                                                   std::shared_ptr<Corvane::MidiOutputPort> output,
                                                   const std::string& name, int sessionId, int first) override
    {
        return std::make_shared<StandInDevice>(protocol, std::move(input), std::move(output), name, sessionId,
                                               first);
    }
    std::shared_ptr<Corvane::Device> makeNetworkDevice(int protocol, std::shared_ptr<Corvane::MidiMessageSender> sender,
                                                       const std::string& name, int sessionId, int first) override
    {
        return std::make_shared<StandInDevice>(protocol, std::move(sender), name, sessionId, first);
    }
    // On failure, ASSERT_NE returns from this function, leaving both entries unset.
    void setIdentityEntries(const std::shared_ptr<Corvane::Device>& device, const std::string& serialText,
                            const std::optional<std::string>& modelCode) override
    {
        auto standIn = std::dynamic_pointer_cast<StandInDevice>(device);
        ASSERT_NE(standIn, nullptr);
        standIn->serialEntry = serialText;
        standIn->modelEntry = modelCode;
    }
};

// Every captured line, one a line, for failure messages.
inline std::string logText(const LogCapture& capture)
{
    std::string text;
    // Each line is prefixed with its numeric level.
    for (const auto& [level, line] : capture.all())
        text += std::to_string(level) + " " + line + "\n";
    return text;
}

// A temporary data folder for one test, in place of the user's.
struct TemporaryDataHome
{
    TestSupport::TemporaryFolder folder;
    // Members are built in declaration order, so the folder exists before its path goes into
    // XDG_DATA_HOME.
    TestSupport::ScopedEnv dataHome{"XDG_DATA_HOME", folder.path.c_str()};
    // An alias of folder.path, valid only as long as this object lives.
    const std::string& path = folder.path;
};

// One simulated interface on a virtual port of its own.
struct SimOnPort
{
    SimOnPort(Corvane::InMemoryMidiPortBackend& backend, const std::string& name, const std::string& identifier,
              int protocol, uint16_t productId, uint64_t serialNo)
    {
        // The generation, product id and serial number are all set before the port is linked.
        Corvane::Sim::speakOnlyGeneration(sim, protocol);
        sim.withState([&](Corvane::Sim::SimState& state) {
            state.productId = productId;
            state.serialNo = serialNo;
        });
        link = std::make_unique<Corvane::Sim::SimPortLink>(sim, backend.addPort(name, identifier));
    }

    Corvane::DeviceId deviceId() const
    {
        const auto state = sim.snapshot();
        // The product id is widened before the shift, because shifting a plain int by 50 is
        // undefined. Product 5 with serial 0x42 gives 5 << 50 | 0x42.
        return static_cast<Corvane::DeviceId>(state.productId) << 50 | state.serialNo;
    }
    const std::shared_ptr<Corvane::InMemoryMidiPortBackend::VirtualPort>& port() const { return link->port(); }

    Corvane::Sim::SimulatedInterface sim;
    std::unique_ptr<Corvane::Sim::SimPortLink> link;
};

// A device manager on virtual ports with a fast port scan.
class DeviceManagerTest : public ::testing::Test
{
protected:
    static constexpr std::chrono::milliseconds scanPeriod{100};
    // Time for a discovery request and its answer to cross the manager, the
    // simulator and the inbound worker on a loaded, sanitized build.
    static constexpr std::chrono::milliseconds roundTrip{3000};

    Corvane::DeviceManagerOptions options()
    {
        Corvane::DeviceManagerOptions settings;
        // A 100 ms scan lets tests wait only a fraction of a second for new ports.
        settings.portScanPeriod = scanPeriod;
        settings.firmwareAssignDelay = std::chrono::milliseconds(0);
        // The network side joins no interface and binds only on loopback.
        settings.mdns = Corvane::MdnsSettings{Corvane::MdnsGroup{"224.0.0.251", 0}, std::vector<std::string>{}};
        // Together with the empty interface list above, this keeps the network side on the
        // loopback address.
        settings.rtpSessions.localAddress = "127.0.0.1";
        settings.rtpSessions.firstLocalPort = 0;
        return settings;
    }

    void startManager() { startManager(options()); }
    void startManager(Corvane::DeviceManagerOptions settings,
                      std::shared_ptr<Corvane::DeviceFactory> deviceFactory = nullptr)
    {
        // Without a factory, the StandInFactory is used, so devices come out as StandInDevice.
        manager = std::make_shared<Corvane::DeviceManager>(backend, deviceFactory ? deviceFactory : factory,
                                                           std::move(settings));
    }

    // What the page does: wait for the port scan to have seen the ports,
    // then refresh.
    void refreshAfterScan()
    {
        // Sleeping one and a half scan periods (150 ms) leaves room for a scan after the ports
        // were added.
        std::this_thread::sleep_for(scanPeriod + scanPeriod / 2);
        manager->refreshDevices();
    }

    std::shared_ptr<StandInDevice> device(Corvane::DeviceId id)
    {
        auto devices = manager->getDevices();
        auto found = devices.find(id);
        // Returns null both when the id is absent and when the device is not a StandInDevice.
        return found == devices.end() ? nullptr : std::dynamic_pointer_cast<StandInDevice>(found->second);
    }

    bool waitForDevice(Corvane::DeviceId id)
    {
        return eventually([&] { return device(id) != nullptr; }, roundTrip);
    }

    TemporaryDataHome dataHome; // before the manager, which reads it
    LogCapture log;
    std::shared_ptr<Corvane::InMemoryMidiPortBackend> backend = std::make_shared<Corvane::InMemoryMidiPortBackend>();
    std::shared_ptr<StandInFactory> factory = std::make_shared<StandInFactory>();
    // Members are destroyed in reverse order, so the manager goes before the backend, log capture
    // and data folder it uses.
    std::shared_ptr<Corvane::DeviceManager> manager;
};
