/*
 * Tests the gen2 meter reads against the simulated interface: the request bodies, the decoding of
 * reply values into decibels relative to 8192, the model-dependent request for ports 3 and 4, and
 * the mixer port's two reads with their deadlines. Replies are decoded as 14-bit pairs, while
 * meter notifications fill a cache decoded as 16-bit pairs. Once subscribed, reads answer from
 * that cache without sending requests. notification builds a notification by hand, subscribe
 * switches notifications on and waits for the simulator's registration, and notifyAll pushes the
 * simulator's own notifications and waits until all are delivered. Subscriptions are counted, so
 * only the last matching off clears the cache.
 */
#include "support/Gen2Bench.h"

#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockParmVal.h"
#include "tools/sim/SimGen2DeviceCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Gen2Test;

namespace
{

// Data type carried by meter replies and notifications, as used in overrideReply and notification.
constexpr int meterType = 9;
// About -6.02 dB: the level of 4096 against the 8192 reference.
const double minus6 = 20.0 * std::log10(0.5);
// About -78.27 dB: the level of the smallest nonzero value, 1, against 8192.
const double floorLevel = 20.0 * std::log10(1.0 / 8192.0);

void expectLevels(const std::vector<double>& actual, const std::vector<double>& expected)
{
    // Sizes are asserted first, so the loop never indexes past the shorter vector; each mismatch
    // names its meter index.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "meter " << i;
}

// A meter notification of the interface, built by hand.
juce::MidiMessage notification(uint32_t id, std::map<int, uint8_t> args, uint8_t parameter, const char* bytes)
{
    // Only the transaction id, arguments, parameter and bytes vary; id is the subscription id
    // returned by subscribe.
    SysEx2Message message;
    message.productId = 5;
    message.serialNo = 0x12345;
    message.transactionId = id;
    message.opcode = Corvane::NotParmVal;
    message.dataType = meterType;
    auto arguments = std::make_shared<Corvane::DataBlockArgVal>();
    arguments->args = std::move(args);
    auto values = std::make_shared<Corvane::DataBlockParmVal>();
    values->values[parameter] = hex(bytes);
    message.blocks[Corvane::DataBlockArgVal::blockType] = arguments;
    message.blocks[Corvane::DataBlockParmVal::blockType] = values;
    return message.toMidiMessage();
}

uint32_t subscribe(Bench& bench)
{
    // Polls the snapshot until a notification registration for {3} appears; if none appears, 0 is
    // returned and the expectation fails.
    bench.device->SetMeterNotifications(true);
    uint32_t id = 0;
    EXPECT_TRUE(eventually([&] {
        auto registered = Corvane::Sim::notificationIdOf(bench.sim.snapshot(), {3});
        id = registered.value_or(0);
        return registered.has_value();
    }));
    // The registration's answer may still be on its way: a test that counts
    // deliveries from here on would otherwise take it for its own message.
    EXPECT_TRUE(bench.waitForReplies(bench.sim.requestCount()));
    return id;
}

void notifyAll(Bench& bench)
{
    // Delivered replies are counted before sending, so the wait targets exactly these
    // notifications.
    const size_t before = bench.sim.repliesDelivered();
    const auto messages = Corvane::Sim::makeGen2MeterNotifications(bench.sim.snapshot());
    for (const auto& message : messages)
        bench.sim.sendUnsolicited(message);
    ASSERT_TRUE(bench.waitForReplies(before + messages.size()));
}

} // namespace

TEST(Meters, QueryBodies)
{
    Bench bench;
    valueOf(bench.device->ModelNumber());
    // ModelNumber runs first, so first indexes the first meter request.
    const size_t first = bench.sim.requestCount();
    valueOf(bench.device->DestinationMetersHelper(1, 0));
    EXPECT_EQ(hexText(bench.body(first)), "03 09 02 05 04 01 10 01 05 01 02 01 08");
    valueOf(bench.device->DestinationMetersHelper(4, 2));
    EXPECT_EQ(hexText(bench.body(first + 1)), "03 09 02 07 04 02 10 04 12 02 05 01 02 01 08");
    // The mixer meters: the same request whatever the argument.
    valueOf(bench.device->GetMixerMeters(0));
    // GetMixerMeters ignores its argument: arguments 0 and 7 give identical bodies.
    valueOf(bench.device->GetMixerMeters(7));
    EXPECT_EQ(hexText(bench.body(first + 2)), "03 09 02 05 04 01 10 04 05 01 02 01 09");
    EXPECT_EQ(bench.body(first + 3), bench.body(first + 2));
}

TEST(Meters, ReadsDecodeFourteenBitPairs)
{
    Bench bench;
    auto& d = *bench.device;
    // Port 1: 8192, 4096, 1, 16128 (simulator defaults).
    expectLevels(valueOf(d.AudioPortDestinationMeters(1)),
                 {0.0, minus6, floorLevel, 20.0 * std::log10(16128.0 / 8192.0)});
    expectLevels(valueOf(d.AudioPortSourceMeters(2)),
                 {0.0, minus6, floorLevel, 20.0 * std::log10(16128.0 / 8192.0)});
    // Port 1 defaults 8192, 4096, 1, 16128 give 0, minus6, floor and about +5.9 dB.
    expectLevels(valueOf(d.GetMixerMeters(0)), {0.0, 0.0, minus6, minus6});

    // Odd and short values, and 0 and 16383.
    overrideReply(bench, meterType, 8, std::map<uint8_t, std::vector<uint8_t>>{{8, hex("40 00 00 01")}});
    expectLevels(valueOf(d.DestinationMetersHelper(1, 0)), {0.0, floorLevel});
    // 7F 7F is 16383, the largest pair; the odd trailing 20 is dropped.
    overrideReply(bench, meterType, 8, std::map<uint8_t, std::vector<uint8_t>>{{8, hex("00 00 7F 7F 20")}});
    expectLevels(valueOf(d.DestinationMetersHelper(1, 0)), {floorLevel, 20.0 * std::log10(16383.0 / 8192.0)});
    // A single byte makes no pair, so the result is empty.
    overrideReply(bench, meterType, 8, std::map<uint8_t, std::vector<uint8_t>>{{8, hex("40")}});
    EXPECT_TRUE(valueOf(d.DestinationMetersHelper(1, 0)).empty());
    // A reply under parameter 1 instead of 8 also decodes to nothing.
    overrideReply(bench, meterType, 8, std::map<uint8_t, std::vector<uint8_t>>{{1, hex("01")}});
    EXPECT_TRUE(valueOf(d.DestinationMetersHelper(1, 0)).empty());
}

TEST(Meters, TheSourceMetersOfPortsThreeAndFourOnTheModelWithMixerPortFive)
{
    Bench kc;
    // Setting the model text before ModelNumber makes the device use it for the port choice below.
    kc.sim.withState([](auto& s) { s.modelText = "sound-kc"; });
    valueOf(kc.device->ModelNumber());
    const size_t first = kc.sim.requestCount();
    valueOf(kc.device->AudioPortSourceMeters(3));
    // On this model the port 3 source read ends in 09, like the mixer request, while the
    // destination read ends in 08.
    EXPECT_EQ(hexText(kc.body(first)), "03 09 02 05 04 01 10 03 05 01 02 01 09");
    valueOf(kc.device->AudioPortDestinationMeters(3));
    EXPECT_EQ(hexText(kc.body(first + 1)), "03 09 02 05 04 01 10 03 05 01 02 01 08");

    Bench other;
    valueOf(other.device->ModelNumber());
    valueOf(other.device->AudioPortSourceMeters(3));
    // On the default model the port 3 source read sends the same body as a destination read.
    EXPECT_EQ(hexText(other.requests().back().serializeBody()), "03 09 02 05 04 01 10 03 05 01 02 01 08");
}

TEST(Meters, MixerPortReadGivesUpAfterItsDeadlines)
{
    Bench bench;
    // On the default model port 4 is read through two requests; here the first is answered and the
    // second never is.
    valueOf(bench.device->ModelNumber());
    bench.sim.queueBehaviour(SimBehaviour::answer());
    bench.sim.queueBehaviour(SimBehaviour::silent());
    std::future<std::vector<double>> result;
    const auto took = timed([&] { result = bench.device->AudioPortSourceMeters(4); });
    // The result is an empty list, not a broken future, after at least 60ms but under
    // compositeBound.
    EXPECT_TRUE(valueOf(std::move(result), 0ms).empty());
    EXPECT_GE(took, 60ms);
    EXPECT_LT(took, compositeBound);
}

TEST(Meters, WrongRepliesAndRefusedPorts)
{
    Bench bench;
    valueOf(bench.device->ModelNumber());
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->AudioPortDestinationMeters(1)));
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->GetMixerMeters(0)));
    // A reply without values is treated like a refusal and breaks the mixer read.
    overrideReply(bench, meterType, 9, std::nullopt);
    EXPECT_TRUE(endsBroken(bench.device->GetMixerMeters(0)));

    CapturedLog log;
    const size_t before = bench.sim.requestCount();
    // Ports 128 and -1 are logged as not fitting and send no request.
    EXPECT_TRUE(endsBroken(bench.device->AudioPortDestinationMeters(128)));
    EXPECT_TRUE(endsBroken(bench.device->AudioPortSourceMeters(-1)));
    EXPECT_EQ(log.count(levelError, {"does not fit"}), 2u);
    EXPECT_EQ(bench.settledRequestCount(), before);
}

TEST(Meters, CacheFollowsNotifications)
{
    Bench bench;
    auto& d = *bench.device;
    valueOf(d.ModelNumber());
    subscribe(bench);
    notifyAll(bench);

    // Notified values decode as 16-bit pairs; the reads answer from the cache.
    const size_t before = bench.sim.requestCount();
    expectLevels(valueOf(d.AudioPortDestinationMeters(1), 0ms),
                 {0.0, minus6, floorLevel, 20.0 * std::log10(16128.0 / 8192.0)});
    // Port 4's cached list joins both mixer outputs; 1024 and 2048 give about -18.06 and -12.04
    // dB.
    expectLevels(valueOf(d.AudioPortSourceMeters(4), 0ms), {0.0, minus6, minus6, 0.0, 20.0 * std::log10(1024.0 / 8192.0),
                                                            20.0 * std::log10(2048.0 / 8192.0)});
    EXPECT_EQ(bench.settledRequestCount(), before);

    // A new notification replaces its entry.
    bench.sim.withState([](auto& s) { s.audio.meters[{1, 8, 0}] = {0x1000}; });
    notifyAll(bench);
    expectLevels(valueOf(d.AudioPortDestinationMeters(1), 0ms), {minus6});
    EXPECT_EQ(bench.settledRequestCount(), before);
}

TEST(Meters, NotificationsDecodeAsSixteenBitPairsAndNeedAPort)
{
    Bench bench;
    auto& d = *bench.device;
    valueOf(d.ModelNumber());
    const uint32_t id = subscribe(bench);
    size_t delivered = bench.sim.repliesDelivered();
    auto send = [&](juce::MidiMessage message) {
        bench.sim.sendUnsolicited(message);
        ASSERT_TRUE(bench.waitForReplies(++delivered));
    };
    send(notification(id, {{16, 2}}, 8, "40 00 00 01"));
    // As a 16-bit pair, 40 00 is 0x4000, which is 16384 and about +6.02 dB; 00 01 is still 1.
    EXPECT_NEAR(d.cachedMeters(2, 8, 0).value().at(0), 20.0 * std::log10(2.0), 1e-9); // 16384, not 8192
    EXPECT_NEAR(d.cachedMeters(2, 8, 0).value().at(1), floorLevel, 1e-9);
    // Without argument 18 the entry is output 0; with it, that output.
    send(notification(id, {{16, 4}, {18, 2}}, 9, "20 00"));
    EXPECT_TRUE(d.cachedMeters(4, 9, 2).has_value());
    // Without argument 16 nothing changes.
    send(notification(id, {{18, 1}}, 8, "20 00"));
    // Without a port argument the notification is ignored.
    EXPECT_FALSE(d.cachedMeters(0, 8, 1).has_value());
    // An empty value counts as missing.
    send(notification(id, {{16, 3}}, 8, ""));
    EXPECT_FALSE(d.cachedMeters(3, 8, 0).has_value());
}

TEST(Meters, OnlyBothMixerOutputsCachedAnswerFromTheCache)
{
    Bench bench;
    auto& d = *bench.device;
    valueOf(d.ModelNumber());
    const uint32_t id = subscribe(bench);
    size_t delivered = bench.sim.repliesDelivered();
    // Only output 1 of port 4 is cached, so the read below cannot be served from the cache.
    bench.sim.sendUnsolicited(notification(id, {{16, 4}, {18, 1}}, 8, "20 00 10 00 00 01"));
    ASSERT_TRUE(bench.waitForReplies(++delivered));
    const size_t before = bench.sim.requestCount();
    valueOf(d.AudioPortSourceMeters(4), 0ms);
    // The partly cached read sends both mixer-output requests, 12 01 and 12 02.
    ASSERT_TRUE(bench.waitForRequests(before + 2));
    const auto requests = bench.requests();
    EXPECT_EQ(hexText(requests[before].serializeBody()), "03 09 02 07 04 02 10 04 12 01 05 01 02 01 08");
    EXPECT_EQ(hexText(requests[before + 1].serializeBody()), "03 09 02 07 04 02 10 04 12 02 05 01 02 01 08");

    // Both mixer-output reads have had their answers (or their deadlines).
    ASSERT_TRUE(bench.waitForReplies(delivered + 2));
    delivered = bench.sim.repliesDelivered();
    bench.sim.sendUnsolicited(notification(id, {{16, 4}, {18, 2}}, 8, "20 00 20 00"));
    ASSERT_TRUE(bench.waitForReplies(delivered + 1));
    const size_t cachedBefore = bench.sim.requestCount();
    // With both outputs cached, the read sends nothing.
    expectLevels(valueOf(d.AudioPortSourceMeters(4), 0ms), {0.0, 0.0, minus6, 0.0});
    EXPECT_EQ(bench.settledRequestCount(), cachedBefore);
}

TEST(Meters, SubscriptionsAreCounted)
{
    Bench bench;
    auto& d = *bench.device;
    valueOf(d.ModelNumber());
    CapturedLog log;
    // An off with no earlier on sends nothing; the one settled request is ModelNumber.
    d.SetMeterNotifications(false); // without a matching on: nothing
    EXPECT_EQ(bench.settledRequestCount(), 1u);
    subscribe(bench);
    // The second on raises the count to two without a second registration; the log shows one
    // subscription.
    d.SetMeterNotifications(true);
    notifyAll(bench);
    EXPECT_EQ(log.count(levelInfo, {"[METERNOTIF] subscribed (NotifyAudioMeter)", "txn="}), 1u);

    // One off of two leaves the subscription and its cache in place.
    d.SetMeterNotifications(false);
    EXPECT_TRUE(d.cachedMeters(1, 8, 0).has_value()); // still subscribed
    EXPECT_EQ(log.count(levelInfo, {"[METERNOTIF] unsubscribed"}), 0u);

    d.SetMeterNotifications(false);
    // The last off clears the cache, logs once and drops the simulator registration.
    EXPECT_FALSE(d.cachedMeters(1, 8, 0).has_value());
    EXPECT_EQ(log.count(levelInfo, {"[METERNOTIF] unsubscribed"}), 1u);
    EXPECT_TRUE(eventually([&] { return !Corvane::Sim::notificationIdOf(bench.sim.snapshot(), {3}); }));
    // Off: the reads ask again.
    const size_t before = bench.sim.requestCount();
    valueOf(d.AudioPortDestinationMeters(1));
    EXPECT_EQ(bench.sim.requestCount(), before + 1);
}
