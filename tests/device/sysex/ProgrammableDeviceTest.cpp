/*
 * Exercises ProgrammableDevice, a CorvaneDevice whose operations a test programs through its ops
 * members or by name through operation(). Every call is counted and its arguments kept. By default
 * a call returns a future that is already ready and holds a default value. An operation can
 * instead be set to return a value, answer late, store an exception, abandon its promise or throw
 * at the call itself. Late answers can be awaited with waitForLateAnswers, and those still pending
 * end as broken promises on cancelLateAnswers or when the device is destroyed.
 */
#include "support/BrokenPromise.h"
#include "support/ProgrammableDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// How long a late answer takes, and how long a test waits for one at most.
constexpr auto lateDelay = 200ms;
// The margin over lateDelay keeps a slow machine from failing a wait for an answer that is merely
// late.
constexpr auto answerDeadline = 2s;

// A zero wait only polls: it reports whether the result is there without blocking.
bool readyNow(const auto& future)
{
    return future.wait_for(0ms) == std::future_status::ready;
}

} // namespace

TEST(ProgrammableDeviceTest, AnswersAtOnceWithDefaultOrProgrammedValuesAndRecordsCalls)
{
    auto programmable = std::make_shared<Corvane::ProgrammableDevice>();
    // Calls go through the CorvaneDevice pointer, so the programmed answers are reached through
    // the base interface.
    std::shared_ptr<CorvaneDevice> device = programmable;

    auto unset = device->FirmwareVersion();
    ASSERT_TRUE(readyNow(unset));
    EXPECT_EQ(unset.get(), CorvaneDevice::DevFirmwareVersion{});

    programmable->ops.FirmwareVersion.returns({1, 4, 2, 7});
    programmable->ops.PresetName.returns("current");
    programmable->ops.PresetNameOf.returns("fifth");
    EXPECT_EQ(device->FirmwareVersion().get(), (CorvaneDevice::DevFirmwareVersion{1, 4, 2, 7}));
    // The two overloads are separate operations.
    EXPECT_EQ(device->PresetName().get(), "current");
    EXPECT_EQ(device->PresetName(5).get(), "fifth");
    // The PresetName overload that takes an index is recorded under ops.PresetNameOf, with its
    // argument kept as a tuple.
    EXPECT_EQ(programmable->ops.PresetNameOf.lastArguments(), std::make_tuple(5));

    const CorvaneDevice::PanelButtonConfig config{true, false, true, 3, 9};
    // Nothing is programmed here, so the bool operation answers false, its default.
    EXPECT_FALSE(device->SetPanelButtonConfiguration(2, config).get());
    EXPECT_EQ(programmable->ops.SetPanelButtonConfiguration.lastArguments(), std::make_tuple(2, config));

    // lastArguments holds nothing before the first call; afterwards it holds the most recent
    // call's arguments as a tuple.
    EXPECT_FALSE(programmable->ops.SaveGlobalAndPreset.lastArguments());
    device->SaveGlobalAndPreset(3);
    device->SaveGlobalAndPreset(4);
    EXPECT_EQ(programmable->ops.SaveGlobalAndPreset.callCount(), 2);
    EXPECT_EQ(programmable->ops.SaveGlobalAndPreset.lastArguments(), std::make_tuple(static_cast<unsigned char>(4)));
    // Lookup by name reaches the same counter as ops: the two FirmwareVersion calls made above.
    EXPECT_EQ(programmable->operation("FirmwareVersion").callCount(), 2);

    // resetAll clears the programmed answers and the counts, so the next call gives the default
    // again and counts as 1.
    programmable->resetAll();
    EXPECT_EQ(device->FirmwareVersion().get(), CorvaneDevice::DevFirmwareVersion{});
    EXPECT_EQ(programmable->operation("FirmwareVersion").callCount(), 1);
}

TEST(ProgrammableDeviceTest, LateThrowingAbandonedAndThrowingCalls)
{
    Corvane::ProgrammableDevice device;

    device.ops.PortNameIn.returns("In 1");
    // The programmed value is delivered only after the delay, so the future is not ready straight
    // after the call.
    device.operation("PortNameIn").late(lateDelay);
    auto late = device.PortNameIn(1);
    EXPECT_FALSE(readyNow(late));
    ASSERT_EQ(late.wait_for(answerDeadline), std::future_status::ready);
    EXPECT_EQ(late.get(), "In 1");

    // throws stores the exception in the future. The future is ready at once and rethrows on get.
    device.ops.DevName.throws(std::runtime_error("no answer"));
    auto failed = device.DevName();
    ASSERT_TRUE(readyNow(failed));
    EXPECT_THROW(failed.get(), std::runtime_error);

    // abandons drops the promise, so the future is ready at once and holds a broken-promise error.
    device.ops.SetDevName.abandons();
    auto abandoned = device.SetDevName("x");
    ASSERT_TRUE(readyNow(abandoned));
    EXPECT_TRUE(TestSupport::endsInBrokenPromise(abandoned));

    // Operations with a future<void> behave the same way.
    EXPECT_NO_THROW(device.SetEthConfiguration().get());
    device.ops.SetEthConfiguration.abandons();
    auto voidAbandoned = device.SetEthConfiguration();
    EXPECT_TRUE(TestSupport::endsInBrokenPromise(voidAbandoned));

    // throwsAtCall throws from the call itself, and that call is still counted.
    device.ops.RemapChannelInSysEx1.throwsAtCall(std::runtime_error("not on this generation"));
    EXPECT_THROW(device.RemapChannelInSysEx1(1, 1), std::runtime_error);
    EXPECT_EQ(device.ops.RemapChannelInSysEx1.callCount(), 1);
    // An exception object and an exception_ptr are both accepted.
    device.operation("RebootApp").throwsAtCall(std::make_exception_ptr(std::logic_error("gone")));
    EXPECT_THROW(device.RebootApp(), std::logic_error);

    // A command returns no future, so only throwsAtCall applies to it.
    EXPECT_THROW(device.operation("RebootApp").late(lateDelay), std::logic_error);
    EXPECT_THROW(device.operation("NoSuchOperation"), std::out_of_range);
}

TEST(ProgrammableDeviceTest, LateAnswersCanBeAwaitedOrDroppedAndNeverOutliveTheDevice)
{
    std::future<int> dropped;
    std::future<bool> outlived;
    {
        Corvane::ProgrammableDevice device;
        device.ops.PortType.returns(4);
        device.ops.PortType.late(lateDelay);
        auto awaited = device.PortType(1);
        // True once every pending late answer has arrived within the deadline.
        EXPECT_TRUE(device.waitForLateAnswers(answerDeadline));
        ASSERT_TRUE(readyNow(awaited));
        EXPECT_EQ(awaited.get(), 4);

        // A one-hour delay can only end early by cancellation, so readiness right after
        // cancelLateAnswers shows it was cut short.
        device.ops.PortType.late(1h);
        dropped = device.PortType(1);
        device.cancelLateAnswers();
        ASSERT_TRUE(readyNow(dropped));
        EXPECT_TRUE(TestSupport::endsInBrokenPromise(dropped));

        device.ops.SetScene.late(1h);
        outlived = device.SetScene(2);
        // False because SetScene's answer is still pending when the wait ends; the device is then
        // destroyed with it outstanding.
        EXPECT_FALSE(device.waitForLateAnswers(lateDelay));
    }
    // The future outlives the device, and destroying the device broke its promise.
    ASSERT_TRUE(readyNow(outlived));
    EXPECT_TRUE(TestSupport::endsInBrokenPromise(outlived));
}

TEST(ProgrammableDeviceTest, CountsEveryCallFromManyThreads)
{
    constexpr int threadCount = 4;
    constexpr int callsPerThread = 200;
    Corvane::ProgrammableDevice device;
    device.ops.MixerInputLevel.returns(-6.0);
    std::vector<std::thread> callers;
    // Four threads of 200 calls must add up to 800 counts. The last recorded arguments come from
    // whichever call was recorded last, but the third argument is 1 in every call.
    for (int t = 0; t < threadCount; ++t)
        callers.emplace_back([&device, t] {
            for (int i = 0; i < callsPerThread; ++i)
                EXPECT_EQ(device.MixerInputLevel(t, i, 1).get(), -6.0);
        });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(device.ops.MixerInputLevel.callCount(), threadCount * callsPerThread);
    EXPECT_EQ(std::get<2>(*device.ops.MixerInputLevel.lastArguments()), 1);
}
