// Audio-table operations run end to end: real device objects of both
// generations talk to the simulated interface through in-memory MIDI ports,
// so what the page writes is what the interface keeps and reads back.

#include "ApiTestValues.h"
#include "support/LogCapture.h"

#include "api/ApiFunction.h"
#include "device/gen1/SysEx1Device.h"
#include "device/gen2/SysEx2Device.h"
#include "tools/sim/SimulatedInterface.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace ApiTest;
using Corvane::Sim::SimulatedInterface;
using Lines = std::vector<std::string>;

namespace
{

// Everything one table call leaves for a test to check: the described reply, the lines printed to
// standard output while the function ran, and the raw result.
struct Outcome
{
    std::string reply;
    Lines lines;
    CefRefPtr<CefValue> value; // the reply's result as the page receives it
};

// Builds the request and its reply message, looks the name up in the table, runs the function on
// the device while capturing standard output, then checks the echoed operation index and describes
// the reply. A name the table lacks fails the test, yet the untouched reply is still checked and
// described, so the caller gets an outcome either way.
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
    // Every reply must carry the test's operation index as its first argument, whatever the
    // function did or printed.
    EXPECT_EQ(reply->GetArgumentList()->GetInt(0), testOperationIndex);
    outcome.reply = describeResults(reply);
    // Only an argument after the index is a result; a reply holding just the index leaves value
    // null, so tests that read it check for null first.
    if (reply->GetArgumentList()->GetSize() > 1)
        outcome.value = reply->GetArgumentList()->GetValue(1);
    return outcome;
}

// How GetMidiGob describes a record nobody has written: all four entries have route, type and
// value 0 and channel 1.
const char* const defaultGob = "{route1: 0, type1: 0, value1: 0, channel1: 1, route2: 0, type2: 0, value2: 0, "
                               "channel2: 1, route3: 0, type3: 0, value3: 0, channel3: 1, route4: 0, type4: 0, "
                               "value4: 0, channel4: 1}";

} // namespace

TEST(AudioEndToEnd, FirstGenerationAnswersWhatItKeepsAndFailsWhatItLacks)
{
    // Each test builds its own simulated interface, so no state carries over between tests; attach
    // connects the device to the interface through the in-memory ports.
    SimulatedInterface sim;
    auto device =
        std::make_shared<Corvane::SysEx1Device>(sim.makeInputPort(), sim.makeOutputPort(), "USB 1", 0x1234, 1);
    sim.attach(device);

    // The first generation still reads a MIDI group, as the untouched default record, but refuses
    // to write one; it reads the global mute as -1, refuses to set it, and accepts meter
    // notifications.
    EXPECT_EQ(run(device, "GetMidiGob", {intValue(1)}).reply, defaultGob);
    EXPECT_EQ(run(device, "SetMidiGob", {intValue(1), objectOf({{"route1", intValue(3)}})}).reply, "false");
    EXPECT_EQ(run(device, "GetAudioGlobalMute").reply, "-1");
    EXPECT_EQ(run(device, "SetAudioGlobalMute", {intValue(1)}).reply, "false");
    EXPECT_EQ(run(device, "SetMeterNotifications", {intValue(1)}).reply, "true");

    // GetControlState fails outright instead of replying: the reply carries no result, and the
    // last printed line names the failed call.
    const auto state = run(device, "GetControlState", {intValue(1)});
    EXPECT_EQ(state.reply, "");
    ASSERT_FALSE(state.lines.empty());
    // rfind from position 0 can only match at the start, so this checks a prefix and leaves the
    // failure's detail free.
    EXPECT_EQ(state.lines.back().rfind("API call GetControlState failed: ", 0), 0u) << state.lines.back();

    // A control flag without its value is refused before the device is asked.
    const auto refused = run(device, "SetControlEnable", {intValue(1)});
    EXPECT_EQ(refused.reply, "false");
    // The reader line reports kind 0 for the absent parameter, and the refusal names that
    // parameter by its position counted from 0.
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
    // Entries 2 to 4 name only their channels, so their routes, types and values go out as 0, as
    // the read-back shows.
    EXPECT_EQ(run(device, "SetMidiGob", {intValue(1), written}).reply, "true");
    EXPECT_EQ(run(device, "GetMidiGob", {intValue(1)}).reply,
              "{route1: 2, type1: 1, value1: 64, channel1: 10, route2: 0, type2: 0, value2: 0, channel2: 1, "
              "route3: 0, type3: 0, value3: 0, channel3: 1, route4: 0, type4: 0, value4: 0, channel4: 1}");

    // Left out, a channel reads as 0, which the device refuses before sending anything.
    const auto partial = run(device, "SetMidiGob", {intValue(1), objectOf({{"route1", intValue(3)}})});
    // The failure comes back as an empty reply plus a printed line naming the call, not as false.
    EXPECT_EQ(partial.reply, "");
    ASSERT_FALSE(partial.lines.empty());
    EXPECT_EQ(partial.lines.back().rfind("API call SetMidiGob failed: ", 0), 0u) << partial.lines.back();
    // The refused write left the earlier record in place.
    EXPECT_EQ(run(device, "GetMidiGob", {intValue(1)}).reply.rfind("{route1: 2,", 0), 0u);
}

namespace
{

// One call of a script the page could make, and the reply it gets.
struct Step
{
    const char* operation;
    std::vector<CefRefPtr<CefValue>> parameters;
    // The reply text the step must produce, as describeResults writes it.
    std::string reply;
};

// Runs the steps in order against one device, so each step sees what the earlier ones wrote; a
// mismatch names the step's operation and the later steps still run.
void play(const std::shared_ptr<CorvaneDevice>& device, const std::vector<Step>& steps)
{
    for (const auto& step : steps)
        EXPECT_EQ(run(device, step.operation, step.parameters).reply, step.reply) << step.operation;
}

// Where the failover flags word sits in the simulated interface's second-generation state; the
// failover test seeds the word there and reads it back.
constexpr int deviceFeature = 3;
constexpr uint8_t failoverFlagsParameter = 20;

// A simulated interface with a first-generation device attached, built fresh by each test that
// declares one.
struct Gen1Bench
{
    Gen1Bench()
    {
        device =
            std::make_shared<Corvane::SysEx1Device>(sim.makeInputPort(), sim.makeOutputPort(), "USB 1", 0x1234, 1);
        sim.attach(device);
    }
    SimulatedInterface sim;
    std::shared_ptr<Corvane::SysEx1Device> device;
};

// Same as Gen1Bench with a second-generation device; only the device type and its fourth
// constructor argument differ.
struct Gen2Bench
{
    Gen2Bench()
    {
        device = std::make_shared<Corvane::SysEx2Device>(sim.makeInputPort(), sim.makeOutputPort(), "USB 1", 0, 1);
        sim.attach(device);
    }
    SimulatedInterface sim;
    std::shared_ptr<Corvane::SysEx2Device> device;
};

} // namespace

TEST(AudioEndToEnd, SecondGenerationChannelLevelsAreWholeDecibelsAndSettingsReadBack)
{
    Gen2Bench bench;
    // A fresh second-generation interface reports sample rate 5 and global mute 0, where the first
    // generation gives 4 and -1. -6.5 lies halfway and goes to -7, away from zero; channel (1, 0,
    // 2) is untouched by the write to (1, 1, 2) and reads 0.
    play(bench.device, {
                           {"GetAudioSampleRate", {}, "5"},
                           // A fractional level goes out as the nearest whole dB.
                           {"SetVolumeLevel", {intValue(1), intValue(1), intValue(2), doubleValue(-6.5)}, "true"},
                           {"GetVolumeLevel", {intValue(1), intValue(1), intValue(2)}, "-7"},
                           {"GetVolumeLevel", {intValue(1), intValue(0), intValue(2)}, "0"},
                           {"SetStereoStatus", {intValue(2), intValue(0), intValue(5), boolValue(true)}, "true"},
                           {"GetStereoStatus", {intValue(2), intValue(0), intValue(5)}, "true"},
                           {"GetAudioGlobalMute", {}, "0"},
                       });
}

TEST(AudioEndToEnd, PassingBackTheMuteTheChannelDataGaveKeepsTheChannelMuted)
{
    Gen2Bench bench;
    const std::vector<CefRefPtr<CefValue>> channel = {intValue(1), intValue(0), intValue(3)};
    EXPECT_EQ(run(bench.device, "SetMuteStatus", {intValue(1), intValue(0), intValue(3), boolValue(true)}).reply,
              "true");

    // GetAudioChannelData reports mute as the integer 1, not as a bool.
    const auto data = run(bench.device, "GetAudioChannelData", {intValue(1), intValue(3)});
    EXPECT_EQ(data.reply, "{level: 0, mute: 1, pan: 0, solo: 0, stereo: 0}");
    ASSERT_TRUE(data.value && data.value->GetType() == CefValueTypeDictionary);
    // The mute value exactly as the page receives it, to be sent back unchanged.
    const auto mute = data.value->GetDictionary()->GetValue("mute");

    // The integer 1 sent back must count as on, as the two reads below confirm.
    EXPECT_EQ(run(bench.device, "SetMuteStatus", {intValue(1), intValue(0), intValue(3), mute}).reply, "true");
    EXPECT_EQ(run(bench.device, "GetMuteStatus", channel).reply, "true");
    EXPECT_EQ(run(bench.device, "GetAudioChannelData", {intValue(1), intValue(3)}).reply,
              "{level: 0, mute: 1, pan: 0, solo: 0, stereo: 0}");
}

TEST(AudioEndToEnd, SecondGenerationFailoverArmsAndEachFlagChangesOnlyItsOwnBit)
{
    Gen2Bench bench;
    // Auto-arm and clear-alarm are on; the MIDI panic flag is bit 3.
    bench.sim.withState([](auto& s) { s.setGen2(deviceFeature, {}, failoverFlagsParameter, {0x05}, true); });
    // Reads the flags word from a fresh snapshot each time; a missing word comes back empty, so
    // the comparison fails instead of throwing.
    const auto flagsWord = [&] {
        return bench.sim.snapshot().gen2(deviceFeature, {}, failoverFlagsParameter).value_or(std::vector<uint8_t>{});
    };

    // Arming and the panic flag are written here; the checks below show that arming lands in the
    // presets while only the panic bit moves in the flags word.
    play(bench.device, {
                           {"GetFailoverArmed", {}, "false"},
                           {"SetFailoverArmed", {boolValue(true)}, "true"},
                           {"GetFailoverArmed", {}, "true"},
                           {"GetFailoverMidiPanic", {}, "false"},
                           // The 1 a page passes back is on.
                           {"SetFailoverMidiPanic", {intValue(1)}, "true"},
                       });
    EXPECT_TRUE(bench.sim.snapshot().presets.failoverArmed);
    // Worked: 0x05 has bits 0 and 2 set; turning on bit 3 adds 0x08, giving 0x0D, with the other
    // bits untouched.
    EXPECT_EQ(flagsWord(), std::vector<uint8_t>{0x0D});

    // Each getter reads its flag from the word as it now stands, with bit 3 on; turning panic off
    // afterwards must clear only bit 3.
    play(bench.device, {
                           {"GetFailoverMidiPanic", {}, "true"},
                           {"GetAutoArm", {}, "true"},
                           {"GetAutoSwitchScene", {}, "false"},
                           {"GetFailoverClearAlarm", {}, "true"},
                           {"SetFailoverMidiPanic", {boolValue(false)}, "true"},
                       });
    // 0x0D less 0x08 gives back the seeded 0x05.
    EXPECT_EQ(flagsWord(), std::vector<uint8_t>{0x05});

    // Arming without saying how sends nothing and leaves failover armed.
    const auto requests = bench.sim.requestsReceived().size();
    // The refusal stays on the device's side: the interface's request count is unchanged and
    // arming stays as it was set.
    EXPECT_EQ(run(bench.device, "SetFailoverArmed").reply, "false");
    EXPECT_EQ(bench.sim.requestsReceived().size(), requests);
    EXPECT_TRUE(bench.sim.snapshot().presets.failoverArmed);
}

TEST(AudioEndToEnd, ScenesAreCheckedByTheFirstGenerationAndByTheSecondGenerationsInterface)
{
    Gen1Bench first;
    auto before = first.sim.requestsReceived().size();
    // The first generation checks the scene number itself: 3 is refused with no request sent and
    // the scene stays at 1.
    EXPECT_EQ(run(first.device, "SetScene", {intValue(3)}).reply, "false");
    EXPECT_EQ(first.sim.requestsReceived().size(), before) << "the first generation refuses scene 3 itself";
    EXPECT_EQ(run(first.device, "GetScene").reply, "1");

    Gen2Bench second;
    // Scene 2 is within the interface's range and reads back.
    play(second.device, {{"SetScene", {intValue(2)}, "true"}, {"GetScene", {}, "2"}});
    // The second generation leaves the scene's range to the interface, which
    // has scenes 1 and 2: scene 3 is written and refused there.
    before = second.sim.requestsReceived().size();
    EXPECT_EQ(run(second.device, "SetScene", {intValue(3)}).reply, "false");
    // Exactly one more request: the write for scene 3, sent once.
    EXPECT_EQ(second.sim.requestsReceived().size(), before + 1);
    EXPECT_EQ(run(second.device, "GetScene").reply, "2");
}

TEST(AudioEndToEnd, FirstGenerationMixerLevelsAndConfigurationReadBack)
{
    Gen1Bench bench;
    // A fresh first-generation interface reports sample rate 4. Levels are whole dB: -6.5 goes to
    // -7, away from zero, as in the second generation. Mute is per channel: (2, 1, 3) is muted and
    // (2, 2, 3) is not.
    play(bench.device, {
                           {"GetAudioSampleRate", {}, "4"},
                           {"SetMixerInputLevel", {intValue(2), intValue(1), intValue(3), intValue(-10)}, "true"},
                           {"GetMixerInputLevel", {intValue(2), intValue(1), intValue(3)}, "-10"},
                           // The interface's mixer inputs go up to +6 dB: 10 is held there.
                           {"SetMixerInputLevel", {intValue(2), intValue(1), intValue(3), intValue(10)}, "true"},
                           {"GetMixerInputLevel", {intValue(2), intValue(1), intValue(3)}, "6"},
                           {"SetMixerInputLevel", {intValue(2), intValue(1), intValue(3), doubleValue(-6.5)}, "true"},
                           {"GetMixerInputLevel", {intValue(2), intValue(1), intValue(3)}, "-7"},
                           {"SetMixerInputMute", {intValue(2), intValue(1), intValue(3), intValue(1)}, "true"},
                           {"GetMixerInputMute", {intValue(2), intValue(1), intValue(3)}, "true"},
                           {"GetMixerInputMute", {intValue(2), intValue(2), intValue(3)}, "false"},
                           {"SetAudioSampleRate", {intValue(2)}, "true"},
                           {"GetAudioSampleRate", {}, "2"},
                       });
}

TEST(AudioEndToEnd, SecondGenerationControlEventsAndAutomationEntriesRoundTrip)
{
    Gen2Bench bench;
    // Every field of a control event, mixing ints and bools as a page might send them.
    const auto event = objectOf({
        {"port1", intValue(1)},           {"port2", intValue(0)},
        {"port3", intValue(2)},           {"port4", intValue(0)},
        {"failoverArm", intValue(1)},     {"failoverAlarmClear", boolValue(true)},
        {"presetLoadMode", intValue(2)},  {"presetLoadNumber", intValue(12)},
        {"sceneChangeMode", intValue(0)}, {"sceneChangeNumber", intValue(1)},
        {"keyboardReportNumber", intValue(4)}, {"mixerChangeMode", intValue(1)},
        {"mixerChangeNumber", intValue(3)}, {"midiPanic", boolValue(true)},
        {"midiGobNumber", intValue(2)},   {"automation1Mode", intValue(2)},
        {"automation1Number", intValue(5)}, {"automation2Mode", intValue(0)},
        {"automation2Number", intValue(1)}, {"automation3Mode", intValue(0)},
        {"automation3Number", intValue(1)}, {"automation4Mode", intValue(1)},
        {"automation4Number", intValue(9)},
    });
    EXPECT_EQ(run(bench.device, "SetControlEvent", {intValue(4), event}).reply, "true");
    // The read-back must describe exactly like the written object, field for field and in the same
    // order.
    EXPECT_EQ(run(bench.device, "GetControlEvent", {intValue(4)}).reply, describe(event));

    const auto entry = objectOf({
        {"acaid", intValue(99)}, // the entry is chosen by parameter 0
        {"audioPortId", intValue(1)},
        {"destination", intValue(2)},
        {"audioChannel", intValue(6)},
        {"audioSrcChannel", intValue(1)},
        {"audioControlId", intValue(16)},
        {"audioControlMin", intValue(0)},
        {"audioControlMax", intValue(100)},
        {"midiCCID", intValue(7)},
        {"midiChannels", intArray({1, 3, 16})},
    });
    // Entry 5 is written, so the acaid 99 inside the object reads back as 5.
    EXPECT_EQ(run(bench.device, "SetAudioAutomationControlEntry", {intValue(5), entry}).reply, "true");
    EXPECT_EQ(run(bench.device, "GetAudioAutomationControlEntry", {intValue(5)}).reply,
              "{acaid: 5, audioPortId: 1, destination: 2, audioChannel: 6, audioSrcChannel: 1, audioControlId: 16, "
              "audioControlMin: 0, audioControlMax: 100, midiCCID: 7, midiChannels: [1, 3, 16]}");
    // An entry never written reads as all zeros with no MIDI channels.
    EXPECT_EQ(run(bench.device, "GetAudioAutomationControlEntry", {intValue(4)}).reply,
              "{acaid: 4, audioPortId: 0, destination: 0, audioChannel: 0, audioSrcChannel: 0, audioControlId: 0, "
              "audioControlMin: 0, audioControlMax: 0, midiCCID: 0, midiChannels: []}");

    // A MIDI channel outside 1 to 16 is refused before anything is sent.
    const auto requests = bench.sim.requestsReceived().size();
    const auto bad = objectOf({{"audioPortId", intValue(1)}, {"midiChannels", intArray({0})}});
    EXPECT_EQ(run(bench.device, "SetAudioAutomationControlEntry", {intValue(5), bad}).reply, "false");
    // The unchanged request count shows the refusal happened before anything reached the
    // interface.
    EXPECT_EQ(bench.sim.requestsReceived().size(), requests);
    // The assign command takes only the entry number; the interface records entry 5 as assigned.
    EXPECT_EQ(run(bench.device, "AudioAutomationControlAssignCommand", {intValue(5)}).reply, "true");
    EXPECT_EQ(bench.sim.snapshot().audio.assignedEntries, std::vector<int>{5});
}

TEST(AudioEndToEnd, SecondGenerationMixerAndHeadphonesFollowThePage)
{
    Gen2Bench bench;
    // -9.6 and -3.7 go to the nearest whole dB, -10 and -4. Input mute is per channel: input 3 is
    // muted and input 4 is not. The headphone status starts at 3, reads 2 after SetupOutputs and 3
    // again after SetupHeadphones.
    play(bench.device, {
                           {"SetMixerInputLevel", {intValue(0), intValue(0), intValue(3), doubleValue(-9.6)}, "true"},
                           {"GetMixerInputLevel", {intValue(0), intValue(0), intValue(3)}, "-10"},
                           {"SetMixerInputMute", {intValue(0), intValue(0), intValue(3), intValue(1)}, "true"},
                           {"GetMixerInputMute", {intValue(0), intValue(0), intValue(3)}, "true"},
                           {"GetMixerInputMute", {intValue(0), intValue(0), intValue(4)}, "false"},
                           {"SetMixerOutputLevel", {intValue(1), doubleValue(-3.7)}, "true"},
                           {"GetMixerOutputLevel", {intValue(1)}, "-4"},
                           // The headphones carry the mixer until the outputs are set up.
                           {"GetHeadphoneSetupStatus", {}, "3"},
                           {"SetupOutputs", {}, "true"},
                           {"GetHeadphoneSetupStatus", {}, "2"},
                           {"SetupHeadphones", {}, "true"},
                           {"GetHeadphoneSetupStatus", {}, "3"},
                       });
}

TEST(AudioEndToEnd, FirstGenerationChannelControlsAndClockReadBack)
{
    Gen1Bench bench;
    // -12.5 lies halfway and goes to -13, away from zero; muting channel (3, 0, 2) leaves (3, 0,
    // 1) unmuted; the clock source reads back as written.
    play(bench.device, {
                           {"SetVolumeLevel", {intValue(1), intValue(1), intValue(2), doubleValue(-12.5)}, "true"},
                           {"GetVolumeLevel", {intValue(1), intValue(1), intValue(2)}, "-13"},
                           {"SetMuteStatus", {intValue(3), intValue(0), intValue(2), intValue(1)}, "true"},
                           {"GetMuteStatus", {intValue(3), intValue(0), intValue(2)}, "true"},
                           {"GetMuteStatus", {intValue(3), intValue(0), intValue(1)}, "false"},
                           {"SetAudioClockSource", {intValue(3)}, "true"},
                           {"GetAudioClockSource", {}, "3"},
                       });
}

TEST(AudioEndToEnd, ChannelCountsNoRequestCanNameAnswerEmptyListsAtOnce)
{
    // How the reply describes zero channels: each of the five lists is empty.
    const std::string noChannels = "{levels: [], mutes: [], pans: [], solos: [], stereos: []}";
    Gen2Bench bench;
    // Each count from 128 up to the int maximum is refused in the same way.
    for (const int count : {128, 1000000, std::numeric_limits<int>::max()})
    {
        SCOPED_TRACE(count);
        // A fresh capture for each count, so each iteration sees only its own log entry.
        LogCapture log;
        const auto refused = run(bench.device, "GetAudioChannelsData", {intValue(1), intValue(count)});
        EXPECT_EQ(refused.reply, noChannels);
        // Nothing goes to standard output; the refusal is a single error log entry naming the
        // count.
        EXPECT_EQ(refused.lines, Lines{});
        EXPECT_EQ(log.all().size(), 1u);
        EXPECT_EQ(log.count(static_cast<int>(LogLevel::ERROR), "refused: channel count " + std::to_string(count)), 1);
        // requestCount adds up over the shared bench, so 0 after every count means no refused
        // count reached the interface.
        EXPECT_EQ(bench.sim.requestCount(), 0u);
    }
    // The next call is served as ever.
    EXPECT_EQ(run(bench.device, "GetAudioChannelsData", {intValue(1), intValue(2)}).reply,
              "{levels: [0, 0], mutes: [false, false], pans: [0, 0], solos: [false, false], stereos: [false, false]}");
}
