// Audio-table operations whose device operations both generations already
// have, run against the simulated interface through in-memory MIDI ports.

#include "ApiTestValues.h"

#include "api/ApiFunction.h"
#include "device/gen1/SysEx1Device.h"
#include "device/gen2/SysEx2Device.h"
#include "tools/sim/SimulatedInterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ApiTest;
using Corvane::Sim::SimulatedInterface;
using Lines = std::vector<std::string>;

namespace
{

struct Outcome
{
    std::string reply;
    Lines lines;
};

Outcome run(const std::shared_ptr<CorvaneDevice>& device, const std::string& name,
            std::vector<CefRefPtr<CefValue>> parameters = {})
{
    Outcome outcome;
    const auto message = request(name, std::move(parameters));
    const auto reply = replyFor(message);
    const ApiFunction function = FindApiFunction(name);
    EXPECT_NE(function, nullptr) << name;
    if (function)
        outcome.lines = stdoutLinesOf([&] { function(message, device, reply); });
    EXPECT_EQ(reply->GetArgumentList()->GetInt(0), testOperationIndex);
    outcome.reply = describeResults(reply);
    return outcome;
}

const char* const defaultGob = "{route1: 0, type1: 0, value1: 0, channel1: 1, route2: 0, type2: 0, value2: 0, "
                               "channel2: 1, route3: 0, type3: 0, value3: 0, channel3: 1, route4: 0, type4: 0, "
                               "value4: 0, channel4: 1}";

} // namespace

TEST(AudioEndToEnd, FirstGenerationAnswersWhatItKeepsAndFailsWhatItLacks)
{
    SimulatedInterface sim;
    auto device =
        std::make_shared<Corvane::SysEx1Device>(sim.makeInputPort(), sim.makeOutputPort(), "USB 1", 0x1234, 1);
    sim.attach(device);

    EXPECT_EQ(run(device, "GetMidiGob", {intValue(1)}).reply, defaultGob);
    EXPECT_EQ(run(device, "SetMidiGob", {intValue(1), objectOf({{"route1", intValue(3)}})}).reply, "false");
    EXPECT_EQ(run(device, "GetAudioGlobalMute").reply, "-1");
    EXPECT_EQ(run(device, "SetAudioGlobalMute", {intValue(1)}).reply, "false");
    EXPECT_EQ(run(device, "SetMeterNotifications", {intValue(1)}).reply, "true");

    const auto state = run(device, "GetControlState", {intValue(1)});
    EXPECT_EQ(state.reply, "");
    ASSERT_FALSE(state.lines.empty());
    EXPECT_EQ(state.lines.back().rfind("API call GetControlState failed: ", 0), 0u) << state.lines.back();

    // A control flag without its value is refused before the device is asked.
    const auto refused = run(device, "SetControlEnable", {intValue(1)});
    EXPECT_EQ(refused.reply, "false");
    EXPECT_EQ(refused.lines, (Lines{"GetBoolArgument: Looking for bool, received 0",
                                    "SetControlEnable refused: parameter 1 is not a switch; nothing was sent"}));
}

TEST(AudioEndToEnd, SecondGenerationKeepsAMidiGroupThePageWrites)
{
    SimulatedInterface sim;
    auto device = std::make_shared<Corvane::SysEx2Device>(sim.makeInputPort(), sim.makeOutputPort(), "USB 1", 0, 1);
    sim.attach(device);

    // The record is sent whole: every entry needs a MIDI channel from 1 to 16.
    const auto written = objectOf({{"route1", intValue(2)}, {"type1", intValue(1)}, {"value1", intValue(64)},
                                   {"channel1", intValue(10)}, {"channel2", intValue(1)}, {"channel3", intValue(1)},
                                   {"channel4", intValue(1)}});
    EXPECT_EQ(run(device, "SetMidiGob", {intValue(1), written}).reply, "true");
    EXPECT_EQ(run(device, "GetMidiGob", {intValue(1)}).reply,
              "{route1: 2, type1: 1, value1: 64, channel1: 10, route2: 0, type2: 0, value2: 0, channel2: 1, "
              "route3: 0, type3: 0, value3: 0, channel3: 1, route4: 0, type4: 0, value4: 0, channel4: 1}");

    // Left out, a channel reads as 0, which the device refuses before sending anything.
    const auto partial = run(device, "SetMidiGob", {intValue(1), objectOf({{"route1", intValue(3)}})});
    EXPECT_EQ(partial.reply, "");
    ASSERT_FALSE(partial.lines.empty());
    EXPECT_EQ(partial.lines.back().rfind("API call SetMidiGob failed: ", 0), 0u) << partial.lines.back();
    EXPECT_EQ(run(device, "GetMidiGob", {intValue(1)}).reply.rfind("{route1: 2,", 0), 0u);
}
