/*
 * Checks the pure helpers of `CorvaneDevice` and the default bodies its interface provides. The
 * firmware and hardware version helpers turn raw bytes into a version and then into text, and any
 * other byte count gives an empty version. `PureOnlyDevice` includes the operations list with
 * macros: every operation without a default gets an override returning an abandoned future, and
 * the operations with defaults keep the interface's own bodies. The last test calls both kinds
 * through a base pointer and expects each future to be ready at once.
 */
#include "device/sysex/CorvaneDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// A future that is settled before the operation returns needs no wait at all.
bool readyNow(const auto& future)
{
    // `wait_for(0ms)` only polls the state, so a future that is not yet settled fails the check
    // without blocking.
    return future.wait_for(0ms) == std::future_status::ready;
}

// A device that implements only the pure operations, the way a device class
// generates bodies for what it does not carry out: the interface's own default
// bodies stay in place.
class PureOnlyDevice : public CorvaneDevice
{
public:
// `std::forward_as_tuple Args` names every parameter so that none goes unused. The returned future
// is already settled and holds no value.
#define CORVANE_OP(Name, Result, Params, Args) \
    std::future<Result> Name Params override                  \
    {                                                           \
        (void)std::forward_as_tuple Args;                       \
        return Corvane::makeAbandonedFuture<Result>();          \
    }
#define CORVANE_COMMAND(Name, Params, Args) \
    void Name Params override { (void)std::forward_as_tuple Args; }
// The defaulted operations and commands expand to nothing, so the interface's default bodies stay
// in place for them.
#define CORVANE_OP_WITH_DEFAULT(Name, Result, Params, Args, Value)
#define CORVANE_COMMAND_WITH_DEFAULT(Name, Params, Args)
#include "device/sysex/CorvaneDeviceOperations.def"
};

} // namespace

// Exactly four bytes make a version. The build number appears as "bN" only when it is non-zero, so
// {1, 4, 2, 0} prints "1.4.2" but {1, 4, 2, 7} prints "1.4.2b7".
TEST(DevFirmwareVersionTest, ReadsFourBytesAndShowsBuildOnlyWhenNotZero)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        CorvaneDevice::DevFirmwareVersion version;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{1, 4, 2, 0}, {1, 4, 2, 0}, "1.4.2"},
        {{1, 4, 2, 7}, {1, 4, 2, 7}, "1.4.2b7"},
        {{10, 0, 0, 255}, {10, 0, 0, 255}, "10.0.0b255"},
        {{0, 1, 0, 0}, {0, 1, 0, 0}, "0.1.0"},
        {{255, 255, 255, 1}, {255, 255, 255, 1}, "255.255.255b1"},
        // Any other length is no version at all.
        {{1, 4, 2}, {}, "0.0.0"},
        {{1, 4, 2, 7, 9}, {}, "0.0.0"},
        {{}, {}, "0.0.0"},
    };
    for (const auto& c : cases)
    {
        const auto version = firmwareVersionFromBytes(c.bytes);
        EXPECT_EQ(version, c.version) << c.text;
        EXPECT_EQ(firmwareVersionText(version), c.text);
    }
}

// Exactly two bytes make a version, printed as major.minor. One byte or three bytes give the empty
// version, shown as "0.0".
TEST(DevHardwareVersionTest, ReadsTwoBytesAndShowsMajorDotMinor)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        CorvaneDevice::DevHardwareVersion version;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{2, 1}, {2, 1}, "2.1"},
        {{10, 0}, {10, 0}, "10.0"},
        {{0, 255}, {0, 255}, "0.255"},
        {{2}, {}, "0.0"},
        {{2, 1, 0}, {}, "0.0"},
        {{}, {}, "0.0"},
    };
    for (const auto& c : cases)
    {
        const auto version = hardwareVersionFromBytes(c.bytes);
        EXPECT_EQ(version, c.version) << c.text;
        EXPECT_EQ(hardwareVersionText(version), c.text);
    }
}

// The defaults answer at once with no device attached: -1 for the mute read, and false for each
// mute write.
TEST(CorvaneDeviceTest, DefaultBodiesAnswerAtOnceWithoutTheDevice)
{
    std::shared_ptr<CorvaneDevice> device = std::make_shared<PureOnlyDevice>();

    auto mute = device->AudioGlobalMute();
    ASSERT_TRUE(readyNow(mute));
    EXPECT_EQ(mute.get(), -1);

    for (int value : {0, 1})
    {
        auto set = device->SetAudioGlobalMute(value);
        ASSERT_TRUE(readyNow(set));
        EXPECT_FALSE(set.get());
    }

    EXPECT_NO_THROW({
        device->SetMeterNotifications(true);
        device->SetFailoverNotifications(false);
        device->SetProgramNotifications(true);
    });

    // A generated body is reached through the interface like any other.
    auto version = device->FirmwareVersion();
    ASSERT_TRUE(readyNow(version));
    // `FirmwareVersion` has no default, so its macro-made body gives a future whose `get()` throws
    // `std::future_error`.
    EXPECT_THROW(version.get(), std::future_error);
}
