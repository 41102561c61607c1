/*
 * Checks how the failover armed and alarm queries choose between the device's notified-value
 * caches and a round trip to the simulated interface, and how setting, clearing and failed replies
 * keep those caches in step. A cache holds -1 when nothing is known, otherwise 0 or 1. The table
 * shows a subscribed device answering from a cached 0 or 1 without a request, and an unsubscribed
 * device asking even with a value cached. Later tests show that an answer from the interface is
 * stored, while a refused write or a broken reply leaves the cache as it was.
 */
#include "FeatureBench.h"

#include <gtest/gtest.h>

#include <string>

// These tests subscribe to failover notifications. The notification tests
// expect the process's first registration id, so this file sorts after
// theirs (test order follows file order).

using namespace Gen2Test;

namespace
{

// Parameter ids the interface is asked for; each query's single request must list exactly one of
// them.
constexpr uint8_t armedParameter = 16;
constexpr uint8_t alarmParameter = 17;

} // namespace

TEST(FailoverState, QueriesAnswerFromNotifiedValuesOnlyWhileSubscribed)
{
    // Each row gives whether to subscribe, the cache value planted, what the simulated interface
    // holds, the expected answer and whether a request must go out; interfaceSays disagrees with a
    // planted 0 or 1 so the answer shows which source was used.
    const struct
    {
        const char* why;
        bool subscribed;
        int cached;
        bool interfaceSays;
        bool expected;
        bool asks;
    } cases[] = {
        {"subscribed, cached 1", true, 1, false, true, false},
        {"subscribed, cached 0", true, 0, true, false, false},
        {"subscribed, nothing cached", true, -1, true, true, true},
        {"not subscribed, cached 1", false, 1, false, false, true},
    };
    // Every row runs for both flags on a fresh Bench, so caches and request counts never carry
    // over.
    for (const bool alarm : {false, true})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(alarm ? "alarm: " : "armed: ") + c.why);
            Bench bench;
            if (c.subscribed)
                subscribe(bench, false, true);
            bench.sim.withState([&](auto& s) { (alarm ? s.presets.failoverAlarm : s.presets.failoverArmed) = c.interfaceSays; });
            auto& cache = alarm ? bench.device->notifiedFailoverAlarm : bench.device->notifiedFailoverArmed;
            // Planted after subscribing and after setting the interface, so the query sees exactly
            // c.cached.
            cache.store(c.cached);
            const size_t before = bench.sim.requestCount();
            EXPECT_EQ(valueOf(alarm ? bench.device->FailoverAlarm() : bench.device->FailoverArmed()), c.expected);
            // Only the query's own requests are counted, measured from before, so requests sent by
            // the subscription are excluded.
            EXPECT_EQ(bench.settledRequestCount() - before, c.asks ? 1u : 0u);
            if (c.asks)
            {
                EXPECT_EQ(listedOf(bench.requests().back()),
                          std::vector<uint8_t>{alarm ? alarmParameter : armedParameter});
                EXPECT_EQ(cache.load(), c.interfaceSays ? 1 : 0); // an answer is kept either way
            }
        }
    }
}

TEST(FailoverState, ArmingRoundTripsAndKeepsTheCacheInStep)
{
    Bench bench;
    // A successful write updates both the interface and the armed cache without waiting for a
    // notification.
    EXPECT_TRUE(valueOf(bench.device->SetFailoverArmed(true)));
    EXPECT_EQ(hexText(bench.body(0)), "10 03 01 06 03 01 03 10 01");
    EXPECT_EQ(bench.device->notifiedFailoverArmed.load(), 1);
    EXPECT_TRUE(bench.sim.snapshot().presets.failoverArmed);
    EXPECT_TRUE(valueOf(bench.device->FailoverArmed()));

    bench.sim.queueBehaviour(SimBehaviour::error(2));
    // A refused write returns false and leaves the cache at 1 and the interface still armed.
    EXPECT_FALSE(valueOf(bench.device->SetFailoverArmed(false)));
    EXPECT_EQ(bench.device->notifiedFailoverArmed.load(), 1);
    EXPECT_TRUE(bench.sim.snapshot().presets.failoverArmed);
}

// Clearing the alarm is a request; the interface says when the alarm is down.
TEST(FailoverState, ClearingTheAlarmLeavesTheNotifiedAlarmUntilTheInterfaceReportsIt)
{
    Bench bench;
    subscribe(bench, false, true);
    bench.sim.withState([](auto& s) { Corvane::Sim::raiseFailoverAlarm(s, true); });
    ASSERT_TRUE(eventually([&] { return bench.device->notifiedFailoverAlarm.load() == 1; }));

    EXPECT_TRUE(valueOf(bench.device->ClearFailoverAlarm()));
    // The last SetParmVal sent is the clear, pinned byte for byte.
    EXPECT_EQ(hexText(requestsOf(bench, Corvane::SetParmVal).back().serializeBody()), "10 03 01 06 03 01 03 11 00");
    EXPECT_FALSE(bench.sim.snapshot().presets.failoverAlarm);
    // With a zero wait the answer comes from the cache, which still holds the alarm although the
    // interface has already dropped it.
    EXPECT_TRUE(valueOf(bench.device->FailoverAlarm(), 0ms));

    bench.sim.withState([](auto& s) { Corvane::Sim::raiseFailoverAlarm(s, false); });
    // Only the interface's own notification brings the alarm cache to 0.
    ASSERT_TRUE(eventually([&] { return bench.device->notifiedFailoverAlarm.load() == 0; }));
    EXPECT_FALSE(valueOf(bench.device->FailoverAlarm(), 0ms));

    // The interface arming itself is notified too.
    bench.sim.withState([](auto& s) { Corvane::Sim::setFailoverArmed(s, true); });
    ASSERT_TRUE(eventually([&] { return bench.device->notifiedFailoverArmed.load() == 1; }));
    EXPECT_TRUE(valueOf(bench.device->FailoverArmed(), 0ms));
}

TEST(FailoverState, ZeroMissingAndWrongAnswers)
{
    {
        Bench bench;
        // An interface answer of false is cached as 0, not left at -1.
        bench.sim.withState([](auto& s) { s.presets.failoverAlarm = false; });
        EXPECT_FALSE(valueOf(bench.device->FailoverAlarm()));
        EXPECT_EQ(bench.device->notifiedFailoverAlarm.load(), 0);
    }
    {
        Bench bench;
        // A reply with no value for parameter 16 reads as false and is cached as 0 as well.
        overrideReply(bench, deviceFeature, armedParameter, std::nullopt);
        EXPECT_FALSE(valueOf(bench.device->FailoverArmed()));
        EXPECT_EQ(bench.device->notifiedFailoverArmed.load(), 0);
    }
    {
        Bench bench;
        CapturedLog log;
        bench.device->notifiedFailoverAlarm.store(1);
        bench.sim.queueBehaviour(SimBehaviour::error(0));
        // An error reply of response type 64 breaks the future, is logged once, and leaves the
        // planted 1 in the cache.
        EXPECT_TRUE(endsBroken(bench.device->FailoverAlarm()));
        EXPECT_EQ(log.count(levelError, {"SysEx2Device::FailoverAlarm get a response with wrong response type",
                                         "response type=64"}),
                  1u);
        EXPECT_EQ(bench.device->notifiedFailoverAlarm.load(), 1);
        bench.sim.queueBehaviour(SimBehaviour::error(3));
        // A refused clear ends as false rather than as a broken future.
        EXPECT_FALSE(valueOf(bench.device->ClearFailoverAlarm()));
    }
}
