/*
 * Exercises how gen2 devices draw notification registration ids and how the counted failover and
 * program switches drive registrations and cached notified values, all against a simulated
 * interface held by a Bench. Ids come from one counter that devices in the process share, so the
 * tests compare ids with each other and with the range bounds rather than with a fixed first
 * value. Requests are inspected afterwards through the bench, either by their command block or by
 * their exact body. Notifications are injected through the simulator under the id it recorded for
 * a topic or under an id returned by registration.
 */
#include "support/Gen2Bench.h"

#include "device/sysex/DataBlockCmdVal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Gen2Test;

namespace
{

// Topic bytes passed both to registration and to the simulator's id lookup; below, failover
// notifications carry parameters 16 and 17 and program notifications carry parameter 1.
const std::vector<uint8_t> failoverTopic{6};
const std::vector<uint8_t> programTopic{1};

constexpr uint32_t firstId = 0x3F00;
constexpr uint32_t lastId = 0x3FFF;
// 0x3FFF - 0x3F00 + 1 = 256 ids, the 256 in the first test's name.
constexpr size_t idCount = lastId - firstId + 1;

// The process-wide counter is wherever earlier tests of this process left it,
// so the tests check ids relative to one another and to the range, never an
// absolute first id.
unsigned registerQuietly(SysEx2Device& device)
{
    // Topic {9} with a handler that discards everything: used only to draw ids from the counter,
    // so nothing here depends on notifications arriving.
    return device.RegisterNotifications({9}, [](std::shared_ptr<SysEx2Message>) {});
}

uint32_t after(uint32_t id)
{
    // Successor within the range, wrapping at the top: after(0x3FFF) is 0x3F00, after(0x3F10) is
    // 0x3F11.
    return id == lastId ? firstId : id + 1;
}

// Counts requests whose command block's first entry has the given command id; requests without
// that block, or whose block does not cast to DataBlockCmdVal, are skipped.
size_t commandsSent(const Bench& bench, uint16_t command)
{
    size_t n = 0;
    for (const auto& request : bench.requests())
    {
        auto found = request.blocks.find(Corvane::DataBlockCmdVal::blockType);
        if (found == request.blocks.end())
            continue;
        auto block = std::dynamic_pointer_cast<Corvane::DataBlockCmdVal>(found->second);
        if (block && !block->cmdVals.empty() && block->cmdVals.begin()->second.cmdID == command)
            ++n;
    }
    return n;
}

// Looks up the id the simulator recorded for the topic and sends an unsolicited notification under
// it; if the topic has no registration, the ASSERT_TRUE ends only this helper, not the calling
// test.
void notify(Bench& bench, const std::vector<uint8_t>& topic, std::map<uint8_t, std::vector<uint8_t>> values)
{
    const auto state = bench.sim.snapshot();
    const auto id = Corvane::Sim::notificationIdOf(state, topic);
    ASSERT_TRUE(id.has_value());
    bench.sim.sendUnsolicited(Corvane::Sim::makeGen2Notification(state, *id, values));
}

} // namespace

TEST(Notifications, IdsComeFromOneProcessWideRangeAndWrapAfter256)
{
    Bench a;
    Bench b;
    CapturedLog log;
    // Switching failover notifications on makes a's first request the registration; its
    // transaction id is the id drawn from the counter and must also appear in the info log line.
    a.device->SetFailoverNotifications(true);
    ASSERT_TRUE(a.waitForRequests(1));
    const uint32_t id = a.requests()[0].transactionId;
    EXPECT_GE(id, firstId);
    EXPECT_LE(id, lastId);
    EXPECT_EQ(log.count(levelInfo, {"[FAILOVERNOTIF] subscribed", "txn=" + std::to_string(id)}), 1u);

    // Two devices in turn get consecutive ids.
    std::set<uint32_t> seen{id};
    // b is another device, so it draws the very next id even while a still holds id.
    uint32_t previous = registerQuietly(*b.device);
    EXPECT_EQ(previous, after(id));
    seen.insert(previous);

    // The next 254 ids run on one by one and cover the whole range exactly
    // once, wrapping from the last id to the first; then the counter is back
    // where it started.
    for (size_t k = 0; k < idCount - 2; ++k)
    {
        // Unregistering before each new registration keeps b from holding ids it will be handed
        // again; a live id of the same device would be skipped and break the one-by-one run.
        b.device->UnregisterNotifications({9}, previous);
        const uint32_t next = registerQuietly(*b.device);
        EXPECT_EQ(next, after(previous));
        seen.insert(next);
        previous = next;
    }
    // With id and b's first id, the loop's 254 ids make 256 distinct values, so the set must run
    // from firstId to lastId.
    EXPECT_EQ(seen.size(), idCount);
    EXPECT_EQ(*seen.begin(), firstId);
    EXPECT_EQ(*seen.rbegin(), lastId);
    b.device->UnregisterNotifications({9}, previous);
    // a still holds id, but only the same device's live ids are skipped, so b receives it again.
    EXPECT_EQ(registerQuietly(*b.device), id);
}

TEST(Notifications, ALiveIdIsNeverHandedToASecondRegistrationOfTheSameDevice)
{
    Bench bench;
    // held stays registered; the next 255 registrations each take one of the other 255 ids and are
    // dropped at once.
    const unsigned held = registerQuietly(*bench.device);
    for (int k = 0; k < 255; ++k)
        bench.device->UnregisterNotifications({9}, registerQuietly(*bench.device));
    // The counter is back at the held id; it is skipped.
    const unsigned next = registerQuietly(*bench.device);
    EXPECT_NE(next, held);
    EXPECT_EQ(next, after(held));

    // Ids taken from many threads at once are all different.
    Bench other;
    std::vector<std::thread> threads;
    std::mutex lock;
    std::set<unsigned> ids;
    // 8 threads × 25 registrations = 200 ids on one device, none unregistered and fewer than the
    // 256 in the range, so any repeated id would leave the set smaller than 200.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < 25; ++k)
            {
                const unsigned id = registerQuietly(*other.device);
                // The mutex guards only the shared set; the registrations themselves run
                // concurrently.
                std::lock_guard<std::mutex> guard(lock);
                ids.insert(id);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ids.size(), 200u);
}

TEST(Notifications, CountedSwitchRegistersOnceAndUnregistersWithTheLastSubscriber)
{
    Bench bench;
    CapturedLog log;
    // Two ons and one off leave one subscriber, so exactly one registration and no unregistration
    // may go out.
    bench.device->SetProgramNotifications(true);
    bench.device->SetProgramNotifications(true);
    bench.device->SetProgramNotifications(false);
    // The registration goes out on the device's own thread: wait for it, then
    // make sure nothing follows it.
    ASSERT_TRUE(bench.waitForRequests(1));
    EXPECT_EQ(bench.settledRequestCount(), 1u);
    // That single request is also the only one carrying command 261.
    EXPECT_EQ(commandsSent(bench, 261), 1u);
    EXPECT_EQ(hexText(bench.body(0)), "11 00 01 07 06 01 04 05 01 01");
    EXPECT_EQ(log.count(levelInfo, {"[PROGRAMNOTIF] subscribed", "txn="}), 1u);

    // This off brings the count to zero, the only point at which the unregistration is sent; its
    // body differs from the registration's in one byte.
    bench.device->SetProgramNotifications(false);
    ASSERT_TRUE(bench.waitForRequests(2));
    EXPECT_EQ(hexText(bench.body(1)), "11 00 01 07 06 01 04 05 02 01");
    EXPECT_EQ(log.count(levelInfo, {"[PROGRAMNOTIF] unsubscribed"}), 1u);
    EXPECT_TRUE(eventually([&] { return bench.sim.snapshot().notificationRegistrations.empty(); }));
}

TEST(Notifications, OffWithoutOnSendsAndLogsNothing)
{
    Bench bench;
    CapturedLog log;
    bench.device->SetFailoverNotifications(false);
    bench.device->SetProgramNotifications(false);
    // An off with no matching on is ignored entirely: no request and not even a log line.
    EXPECT_EQ(bench.settledRequestCount(), 0u);
    EXPECT_TRUE(log.all().empty());
}

TEST(Notifications, HandlersKeepTheNotifiedValuesUntilTheLastOff)
{
    Bench bench;
    bench.device->SetFailoverNotifications(true);
    bench.device->SetProgramNotifications(true);
    ASSERT_TRUE(eventually([&] { return bench.sim.snapshot().notificationRegistrations.size() == 2; }));
    // -1 is the cached value before any notification has set it.
    EXPECT_EQ(bench.device->notifiedFailoverArmed.load(), -1);

    // A notification carrying only parameter 17 updates the alarm cache and leaves the armed cache
    // at -1.
    notify(bench, failoverTopic, {{17, {0x01}}});
    ASSERT_TRUE(eventually([&] { return bench.device->notifiedFailoverAlarm.load() == 1; }));
    EXPECT_EQ(bench.device->notifiedFailoverArmed.load(), -1);

    notify(bench, failoverTopic, {{16, {0x01}}, {17, {0x00}}});
    ASSERT_TRUE(eventually([&] { return bench.device->notifiedFailoverArmed.load() == 1; }));
    EXPECT_EQ(bench.device->notifiedFailoverAlarm.load(), 0);

    // The two bytes 01 05 give 1 × 128 + 5 = 133 as the preset number.
    notify(bench, programTopic, {{1, {0x01, 0x05}}});
    ASSERT_TRUE(eventually([&] { return bench.device->notifiedPresetNumber.load() == 133; }));
    notify(bench, programTopic, {{2, {0x07}}}); // not this topic's parameter
    notify(bench, failoverTopic, {});
    // Neither the program notification with the wrong parameter nor the empty failover one may
    // change the cached preset; eventually must run out its quietPeriod for this to pass.
    EXPECT_FALSE(eventually([&] { return bench.device->notifiedPresetNumber.load() != 133; }, quietPeriod));

    bench.device->SetFailoverNotifications(false);
    bench.device->SetProgramNotifications(false);
    // The caches are checked without polling, so the last off of each switch resets them to -1
    // before it returns.
    EXPECT_EQ(bench.device->notifiedFailoverArmed.load(), -1);
    EXPECT_EQ(bench.device->notifiedFailoverAlarm.load(), -1);
    EXPECT_EQ(bench.device->notifiedPresetNumber.load(), -1);
}

TEST(Notifications, OnlyNotificationsReachTheHandlerAndNoneAfterUnregistering)
{
    Bench bench;
    std::atomic<int> calls{0};
    const unsigned id = bench.device->RegisterNotifications(
        failoverTopic, [&](std::shared_ptr<SysEx2Message> message) {
            // Only NotParmVal messages are counted, so any other message delivered under this id,
            // such as the registration's Ack, leaves calls at zero.
            if (message->opcode == Corvane::NotParmVal)
                ++calls;
        });
    ASSERT_TRUE(bench.waitForReplies(1)); // the registration's Ack, under the same id
    std::this_thread::sleep_for(quietPeriod);
    EXPECT_EQ(calls.load(), 0);

    const auto state = bench.sim.snapshot();
    // The notification is built under the id returned by RegisterNotifications itself, not one
    // looked up by topic.
    bench.sim.sendUnsolicited(Corvane::Sim::makeGen2Notification(state, id, {{16, {1}}}));
    ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));

    bench.device->UnregisterNotifications(failoverTopic, id);
    bench.sim.sendUnsolicited(Corvane::Sim::makeGen2Notification(state, id, {{16, {1}}}));
    // Once unregistered, the same notification must not reach the handler within quietPeriod.
    EXPECT_FALSE(eventually([&] { return calls.load() != 1; }, quietPeriod));
}
