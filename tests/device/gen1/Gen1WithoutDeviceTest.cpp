/*
 * Checks the first-generation device's operations that have no device command behind them, without
 * any device traffic. One test walks the operation table through an X-macro and keeps the
 * operations the abandoned list names. It calls each of them twice with value-initialised
 * arguments and expects each future to end in a broken promise, while standard output is captured
 * to count the line each call prints. Two further tests check operations that answer fixed values
 * at once, some silently and some with a warning. Every test ends by checking that nothing was
 * sent.
 */
#include "Gen1Fixture.h"

#include "device/gen1/AbandonedOperations.h"
#include "support/BrokenPromise.h"

#include <iostream>
#include <sstream>
#include <tuple>

using namespace Corvane;

namespace
{
// Calls one operation of the interface with value-initialised arguments.
template <typename Result, typename... Params>
std::future<Result> callWithDefaults(CorvaneDevice& api, std::future<Result> (CorvaneDevice::*op)(Params...))
{
    // Params is deduced from the member pointer, and const and references are stripped, so each
    // argument is a value-initialised temporary of the plain type, such as 0 for an int.
    return (api.*op)(std::remove_cvref_t<Params>{}...);
}

// Redirects standard output for the life of the object.
class StdoutCapture
{
public:
    // buffer is declared before previous, so it already exists when its stream buffer is swapped
    // into std::cout here; the old buffer is kept so it can be put back.
    StdoutCapture() : previous(std::cout.rdbuf(buffer.rdbuf())) {}
    // The destructor body runs before buffer is destroyed, so std::cout never points at a dead
    // buffer.
    ~StdoutCapture() { std::cout.rdbuf(previous); }
    std::string text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf* previous;
};

} // namespace

TEST_F(Gen1Test, EveryOperationWithoutACommandIsAbandonedAtOnce)
{
    int abandoned = 0;
    StdoutCapture out;
// Each table entry expands here, and if constexpr drops operations that are not on the abandoned
// list at compile time; the second call shows the abandonment holds on repeated use, not only the
// first time.
#define CORVANE_OP(Name, Result, Params, Args)                                                                   \
    if constexpr (isAbandonedOperation(#Name))                                                                   \
    {                                                                                                            \
        std::future<Result> (CorvaneDevice::*op) Params = &CorvaneDevice::Name;                                  \
        auto first = callWithDefaults(api(), op);                                                                \
        auto second = callWithDefaults(api(), op);                                                               \
        EXPECT_TRUE(TestSupport::endsInBrokenPromise(first)) << #Name;                                                            \
        EXPECT_TRUE(TestSupport::endsInBrokenPromise(second)) << #Name;                                                           \
        ++abandoned;                                                                                             \
    }
// Overloads and commands expand to nothing, so only plain operation entries are called and
// counted.
#define CORVANE_OP_OVERLOAD(Key, Name, Result, Params, Args)
#define CORVANE_COMMAND(Name, Params, Args)
#include "device/sysex/CorvaneDeviceOperations.def"
    EXPECT_EQ(abandoned, 95);

    // Each call prints one line; AudioMultiChannelData names itself.
    std::istringstream lines(out.text());
    std::string line;
    int common = 0;
    int named = 0;
    while (std::getline(lines, line))
    {
        if (line == "__func__ not implemented")
            ++common;
        else if (line == "SysEx1Device::AudioMultiChannelData not implemented")
            ++named;
    }
    // The 95 operations are each called twice: 94 share the common line, giving 188, and the
    // remaining one gives 2.
    EXPECT_EQ(common, 2 * 94);
    EXPECT_EQ(named, 2);
    EXPECT_EQ(logs.count(LogLevel::WARN, "Function not implemented"), 2); // DeviceInfoString2
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
}

TEST_F(Gen1Test, OperationsWithoutACommandAnswerFixedValuesWithoutTraffic)
{
    EXPECT_EQ(wait(api().PresetMax()), 1);
    // Every port number answers true, including -1 and numbers past any port count.
    for (int port : {0, 1, 8, 9, -1})
    {
        EXPECT_TRUE(wait(api().PortHasInput(port)));
        EXPECT_TRUE(wait(api().PortHasOutput(port)));
    }
    EXPECT_EQ(wait(api().USBHostSerialNumber(1)), "");
    EXPECT_EQ(wait(api().USBReserveSerialNumber(1)), "");
    for (int gob : {0, 3})
    {
        const auto block = wait(api().MidiGob(gob));
        // Each sum fails if any field of the first or the fourth slot is nonzero.
        EXPECT_EQ(block.route1 + block.type1 + block.value1, 0);
        EXPECT_EQ(block.route4 + block.type4 + block.value4, 0);
        EXPECT_EQ(block.channel1, 1);
        EXPECT_EQ(block.channel2, 1);
        EXPECT_EQ(block.channel3, 1);
        EXPECT_EQ(block.channel4, 1);
    }
    EXPECT_FALSE(wait(api().SetMidiGob(0, {})));
    // -1 is the unknown value, not a mute state.
    EXPECT_EQ(wait(api().AudioGlobalMute()), -1);
    EXPECT_FALSE(wait(api().SetAudioGlobalMute(1)));
    // These setters return nothing to wait on, so only the missing warnings and the missing
    // traffic are checked.
    api().SetMeterNotifications(true);
    api().SetFailoverNotifications(true);
    api().SetProgramNotifications(true);
    EXPECT_EQ(logs.count(LogLevel::WARN, "Function not implemented"), 0);
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
}

TEST_F(Gen1Test, OperationsWithoutACommandLogTheirDefault)
{
    EXPECT_EQ(wait(api().DevUserData()), 0);
    EXPECT_FALSE(wait(api().SetDevUserData(42)));
    EXPECT_EQ(wait(api().PresetNumber()), 0);
    EXPECT_EQ(wait(api().PresetName()), "");
    EXPECT_FALSE(wait(api().SetPresetName("Live")));
    EXPECT_EQ(wait(api().USBHMIDISerialNum(1, 1)), "");
    api().EraseRebootBL();
    api().Shutdown();
    // There is one warning for each of the eight calls above.
    EXPECT_EQ(logs.count(LogLevel::WARN, "Function not implemented"), 8);

    // The log is cleared so the overload's own lines are counted alone.
    logs.clear();
    EXPECT_EQ(wait(api().PresetName(5)), "");
    // The overload logs two entry traces but only one warning.
    EXPECT_EQ(logs.count(LogLevel::TRACE, "Entering"), 2);
    EXPECT_EQ(logs.count(LogLevel::WARN, "Function not implemented"), 1);
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
}
