/*
 * Tests the device registry against a fake manager whose device list each test edits. Each test
 * changes that list, runs one sync through the fixture, then checks the messages printed during
 * that sync and the identities the registry lists afterwards. A second sync with nothing changed
 * must print nothing, which shows that each change is handled once. Each device's identity reads
 * can be scripted to answer, to arrive late or to throw.
 */
#include "AppTestSupport.h"
#include "FakeDeviceManager.h"

#include "app/DeviceRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

using namespace AppTest;
using namespace std::chrono_literals;
using app::DeviceIdentity;
using app::DeviceRegistry;

namespace
{

class Registry : public ::testing::Test
{
protected:
    // Only lines written to standard output during this one sync are kept, each cut down by
    // messageOf, so earlier syncs never leak into a result.
    std::vector<std::string> sync()
    {
        std::vector<std::string> messages;
        for (const auto& line : stdoutLinesOf([&] { registry.sync(manager); }))
            messages.push_back(messageOf(line));
        return messages;
    }

    // The order follows devicesByIdentity's iteration, so the expected vectors also fix that
    // order.
    std::vector<DeviceIdentity> listed() const
    {
        std::vector<DeviceIdentity> identities;
        for (const auto& [identity, device] : registry.devicesByIdentity())
            identities.push_back(identity);
        return identities;
    }

    FakeDeviceManager manager;
    DeviceRegistry registry;
};

} // namespace

// Box (id 2) is added before Amp (id 1), yet Amp is logged and listed first.
TEST_F(Registry, NewDevicesAreIdentifiedOnceAndVanishedOnesForgotten)
{
    manager.add(2, "Box", "0002");
    manager.add(1, "Amp", "0001");
    EXPECT_EQ(sync(), (std::vector<std::string>{"Adding device: Amp, 0001", "device.connected: Amp (0001)",
                                                "Adding device: Box, 0002", "device.connected: Box (0002)"}));
    EXPECT_EQ(listed(), (std::vector<DeviceIdentity>{{"Amp", "0001"}, {"Box", "0002"}}));
    EXPECT_TRUE(sync().empty());

    manager.remove(1);
    EXPECT_EQ(sync(), (std::vector<std::string>{"Removing device: Amp, 0001", "device.disconnected: Amp (0001)"}));
    EXPECT_EQ(listed(), (std::vector<DeviceIdentity>{{"Box", "0002"}}));
    // The by-id table shrinks as well, so the removed id leaves no entry behind.
    EXPECT_EQ(registry.identitiesById().size(), 1u);
}

TEST_F(Registry, SlowIdentityIsSkippedUntilItAnswersInTime)
{
    auto device = manager.add(7, "Slow", "0007");
    // The serial answers 150ms after identityReadDeadline, so the read misses its deadline and the
    // device is neither logged nor listed. After the delay is set back to 0ms, the next sync adds
    // it, so a skipped device is tried again.
    device->ops.SerialNumber.late(DeviceRegistry::identityReadDeadline + 150ms);
    EXPECT_TRUE(sync().empty());
    EXPECT_TRUE(listed().empty());

    device->ops.SerialNumber.late(0ms);
    EXPECT_EQ(sync(), (std::vector<std::string>{"Adding device: Slow, 0007", "device.connected: Slow (0007)"}));
    EXPECT_TRUE(sync().empty());
}

TEST_F(Registry, FailingIdentityReadIsLoggedAndSkipped)
{
    manager.add(3, "Fine", "0003");
    auto broken = manager.add(4, "Broken", "0004");
    // The newline in the error reaches the log as a backslash and an n, keeping the message on one
    // line. The healthy device is still listed.
    broken->ops.ModelNumber.throws(std::runtime_error("no answer\nforged"));
    const auto messages = sync();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Device identity read failed: no answer\\nforged"),
              messages.end());
    EXPECT_EQ(listed(), (std::vector<DeviceIdentity>{{"Fine", "0003"}}));
}

// Ids 10 and 11 share one identity. The clash is reported once, find returns id 11's device, and
// later syncs neither repeat the message nor change the winner.
TEST_F(Registry, IdentityClashIsLoggedOnceAndTheHigherIdWins)
{
    manager.add(10, "Twin", "0001");
    auto higher = manager.add(11, "Twin", "0001");
    auto messages = sync();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.starts_with("Two devices carry the identity Twin, 0001"); }),
              1);
    EXPECT_EQ(registry.find({"Twin", "0001"}), higher);
    EXPECT_TRUE(sync().empty());
    EXPECT_EQ(registry.find({"Twin", "0001"}), higher);

    // Once over, a new clash is reported again.
    manager.remove(10);
    // This sync lets the registry see the lone id 11 before id 12 starts a new clash.
    sync();
    manager.add(12, "Twin", "0001");
    messages = sync();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.starts_with("Two devices carry the identity"); }),
              1);
}
