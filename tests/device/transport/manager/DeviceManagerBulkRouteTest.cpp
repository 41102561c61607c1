/*
 * Tests the manager's bulk route using real second-generation devices on two simulated interfaces.
 * A preset backup from one device and a restore into the other must each reach the device that
 * started it. A device kept alive after its manager is gone must send nothing. The fixture's
 * helpers wait, each within a deadline, for the manager to list a device, for a backup or restore
 * call to answer true, and for the transfer to stop running.
 */
#include "DeviceManagerHarness.h"

#include "device/gen2/SysEx2Device.h"

#include <filesystem>
#include <future>

using namespace std::chrono_literals;

namespace
{

// The interface's bulk messages carry serial number 0 and match no device:
// only the manager's bulk route brings them to the device that asked.
class BulkRouteTest : public DeviceManagerTest
{
protected:
    // A whole backup or restore of the simulated interface's presets, one
    // stop-and-wait exchange per preset, on a loaded sanitized build.
    static constexpr auto transferDeadline = 20s;

    std::shared_ptr<Corvane::SysEx2Device> secondGeneration(const SimOnPort& sim)
    {
        // Returns null if the manager has not listed the device within one round trip.
        if (!eventually([&] { return manager->getDevices().count(sim.deviceId()) == 1; }, roundTrip))
            return nullptr;
        // Also null if the listed device is not a SysEx2Device.
        return std::dynamic_pointer_cast<Corvane::SysEx2Device>(manager->getDevices()[sim.deviceId()]);
    }

    static bool answered(std::future<bool> future)
    {
        // get is reached only when the future is ready in time, so a stalled call fails the check
        // instead of blocking the test.
        return future.wait_for(roundTrip) == std::future_status::ready && future.get();
    }

    static bool ends(Corvane::SysEx2Device& device)
    {
        // The transfer may still be running after its call has answered, so this waits until
        // presetTransferRunning turns false.
        return eventually([&] { return !device.presetTransferRunning(); },
                          std::chrono::duration_cast<std::chrono::milliseconds>(transferDeadline));
    }
};

} // namespace

TEST_F(BulkRouteTest, BackupAndRestoreThroughTheManagerReachTheirDevices)
{
    startManager(options(), Corvane::makeStandardDeviceFactory());
    SimOnPort source(*backend, "Interface A", "port-a", 2, 5, 0x42);
    // A different serial number from the source gives the target its own device id.
    SimOnPort target(*backend, "Interface B", "port-b", 2, 5, 0x43);
    // Gives the source preset names of its own, which the restore must carry to the target.
    source.sim.withState([](auto& s) {
        for (size_t n = 0; n < s.presets.names.size(); ++n)
            s.presets.names[n] = "Set " + std::to_string(n + 10);
    });
    refreshAfterScan();
    auto from = secondGeneration(source);
    auto to = secondGeneration(target);
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    const auto path = (std::filesystem::path(dataHome.path) / "presets.bin").string();

    ASSERT_TRUE(answered(from->BackupPresets(0, path))) << logText(log);
    ASSERT_TRUE(ends(*from));
    // After the backup, bulkTransferDeviceId must name the source.
    EXPECT_EQ(manager->bulkTransferDeviceId.load(), source.deviceId());
    ASSERT_TRUE(std::filesystem::exists(path)) << logText(log);

    ASSERT_TRUE(answered(to->RestorePresets(path))) << logText(log);
    ASSERT_TRUE(ends(*to));
    EXPECT_EQ(manager->bulkTransferDeviceId.load(), target.deviceId());
    EXPECT_EQ(target.sim.snapshot().presets.names, source.sim.snapshot().presets.names);
    EXPECT_EQ(log.count(int(LogLevel::ERROR), ""), 0) << logText(log);
}

TEST_F(BulkRouteTest, ADeviceThatOutlivesTheManagerRestoresNothing)
{
    startManager(options(), Corvane::makeStandardDeviceFactory());
    SimOnPort sim(*backend, "Interface A", "port-a", 2, 5, 0x42);
    refreshAfterScan();
    auto kept = secondGeneration(sim);
    ASSERT_NE(kept, nullptr);
    const auto path = (std::filesystem::path(dataHome.path) / "presets.bin").string();
    ASSERT_TRUE(answered(kept->BackupPresets(1, path))) << logText(log);
    ASSERT_TRUE(ends(*kept));

    // From here on, only kept's shared pointer holds the device.
    manager.reset();
    const auto sentBefore = sim.sim.requestCount();
    auto restore = kept->RestorePresets(path);
    ASSERT_EQ(restore.wait_for(roundTrip), std::future_status::ready);
    // The future is ready but holds a std::future_error instead of a value.
    EXPECT_THROW(restore.get(), std::future_error);
    EXPECT_EQ(sim.sim.requestCount(), sentBefore);
    EXPECT_EQ(log.count(int(LogLevel::ERROR), "Not able to find device to restore bulk messages to."), 1)
        << logText(log);
}
