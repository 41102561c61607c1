// What the audio table does beyond reading, calling and replying: levels that
// are not whole, switches the page hands back as 0 or 1, the setters that
// refuse a parameter they would otherwise guess, and the automation entry's
// MIDI channels.

#include "OperationCases.h"
#include "TableCall.h"

#include "api/ApiFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace ApiTest;
using Corvane::ProgrammableDevice;
using Lines = std::vector<std::string>;

namespace
{

// Copies the row's leading parameters and appends one, so the row itself stays reusable for the
// next case.
Parameters with(Parameters parameters, const CefRefPtr<CefValue>& last)
{
    parameters.push_back(last);
    return parameters;
}

// Short name for a double parameter, alongside I, S and B.
CefRefPtr<CefValue> D(double v)
{
    return doubleValue(v);
}

// Prefixes of the lines the argument readers print on a mismatch; the number after each is the
// kind of value found, which these tests show as 0 for absent, 1 for a value from
// CefValue::Create(), 2 bool, 3 int, 4 double and 5 string.
const std::string noInt = "GetIntArgument: Looking for int, received ";
const std::string noBool = "GetBoolArgument: Looking for bool, received ";
// The level reader wants a finite number, so NaN and infinity are refused even though they are
// doubles.
const std::string noLevel = "GetLevelArgument: Looking for a finite number, received ";

// A setter as a row whose parameters end just before its last one.
struct Setter
{
    // Primes the device slot through answer, and reads back what the slot received through
    // arguments and slot.
    OperationCase operation;
    std::string calledWith; // the recorded arguments before the last one, with their separator
};

std::vector<Setter> levelSetters()
{
    // The three level setters; each primed slot answers true, so a false reply with no call to the
    // device comes from the table's own refusal.
    return {
        {row<&Ops::SetVolumeLevel>("SetVolumeLevel", {I(1), I(0), I(2)}, true, "", "true"), "1, 0, 2, "},
        {row<&Ops::SetMixerInputLevel>("SetMixerInputLevel", {I(1), I(2), I(3)}, true, "", "true"), "1, 2, 3, "},
        {row<&Ops::SetMixerOutputLevel>("SetMixerOutputLevel", {I(2)}, true, "", "true"), "2, "},
    };
}

// Switch setters that go on with false when the switch is of another kind.
std::vector<Setter> switchSetters()
{
    // The table calls the output mute SetMixerOutputMute while the device slot is
    // SetMixerOutputMuteStatus; rows without leading parameters expect an empty calledWith.
    return {
        {row<&Ops::SetMuteStatus>("SetMuteStatus", {I(1), I(0), I(2)}, true, "", "true"), "1, 0, 2, "},
        {row<&Ops::SetStereoStatus>("SetStereoStatus", {I(1), I(0), I(2)}, true, "", "true"), "1, 0, 2, "},
        {row<&Ops::SetPhantomPowerStatus>("SetPhantomPowerStatus", {I(1), I(0), I(2)}, true, "", "true"), "1, 0, 2, "},
        {row<&Ops::SetHighImpedanceStatus>("SetHighImpedanceStatus", {I(1), I(0), I(2)}, true, "", "true"),
         "1, 0, 2, "},
        {row<&Ops::SetMidiRecoveryMode>("SetMidiRecoveryMode", {}, true, "", "true"), ""},
        {row<&Ops::SetAutoArm>("SetAutoArm", {}, true, "", "true"), ""},
        {row<&Ops::SetAutoSwitchScene>("SetAutoSwitchScene", {}, true, "", "true"), ""},
        {row<&Ops::SetMixerInputMute>("SetMixerInputMute", {I(1), I(2), I(3)}, true, "", "true"), "1, 2, 3, "},
        {row<&Ops::SetMixerInputStereo>("SetMixerInputStereo", {I(1), I(2), I(3)}, true, "", "true"), "1, 2, 3, "},
        {row<&Ops::SetMixerInputSolo>("SetMixerInputSolo", {I(1), I(2), I(3)}, true, "", "true"), "1, 2, 3, "},
        {row<&Ops::SetMixerOutputMuteStatus>("SetMixerOutputMute", {I(2)}, true, "", "true"), "2, "},
        {row<&Ops::SetFailoverMidiPanic>("SetFailoverMidiPanic", {}, true, "", "true"), ""},
        {row<&Ops::SetFailoverClearAlarm>("SetFailoverClearAlarm", {}, true, "", "true"), ""},
        {row<&Ops::SetUSBHID>("SetUSBHID", {I(2)}, true, "", "true"), "2, "},
    };
}

// Switch setters that refuse a switch of another kind.
std::vector<Setter> requiredSwitchSetters()
{
    // Failover arming and the four control flags; each control flag reads a control number first,
    // which a later test shows is not guessed either.
    return {
        {row<&Ops::SetFailoverArmed>("SetFailoverArmed", {}, true, "", "true"), ""},
        {row<&Ops::SetControlMomentary>("SetControlMomentary", {I(4)}, true, "", "true"), "4, "},
        {row<&Ops::SetControlInvert>("SetControlInvert", {I(4)}, true, "", "true"), "4, "},
        {row<&Ops::SetControlInput>("SetControlInput", {I(4)}, true, "", "true"), "4, "},
        {row<&Ops::SetControlEnable>("SetControlEnable", {I(4)}, true, "", "true"), "4, "},
    };
}

// Runs the setter on a fresh primed device and checks the printed lines, a true reply, and that
// the device got the leading arguments followed by last.
void expectCalled(const Setter& setter, const Parameters& parameters, const std::string& last, const Lines& lines)
{
    auto device = std::make_shared<ProgrammableDevice>();
    setter.operation.answer(*device);
    const auto outcome = call(setter.operation.operation, parameters, device);
    EXPECT_EQ(outcome.lines, lines);
    EXPECT_EQ(outcome.reply, "true");
    EXPECT_EQ(setter.operation.arguments(*device), setter.calledWith + last);
}

// The reader's lines, then one line naming the operation and what it refused.
void expectRefused(const OperationCase& operation, const Parameters& parameters, const Lines& lines)
{
    auto device = std::make_shared<ProgrammableDevice>();
    operation.answer(*device);
    const auto outcome = call(operation.operation, parameters, device);
    // Checking the count with ASSERT first stops the test on a mismatch and keeps the back() below
    // on a non-empty list.
    ASSERT_EQ(outcome.lines.size(), lines.size() + 1);
    EXPECT_EQ(Lines(outcome.lines.begin(), outcome.lines.end() - 1), lines);
    const std::string& refusal = outcome.lines.back();
    EXPECT_EQ(refusal.rfind(operation.operation + " refused: ", 0), 0u) << refusal;
    EXPECT_TRUE(refusal.ends_with("; nothing was sent")) << refusal;
    EXPECT_EQ(outcome.reply, "false");
    // The slot was never called: the refusal happened before the device was asked.
    EXPECT_EQ(operation.slot(*device).callCount(), 0);
}

} // namespace

TEST(AudioOperations, FractionalLevelsGoToTheNearestWholeDecibelAndOthersAreRefused)
{
    struct Sent
    {
        CefRefPtr<CefValue> level;
        std::string calledWith;
    };
    // Worked roundings: -6.5 and 2.5 lie halfway and go away from zero, to -7 and 3; -6.4 and 0.4
    // go to -6 and 0.
    const std::vector<Sent> sent = {
        {I(-6), "-6"}, {D(-6.5), "-7"}, {D(-6.4), "-6"}, {D(2.5), "3"}, {D(0.4), "0"},
        // No limits here: the device operation has them.
        {I(10), "10"}, {D(-1000.2), "-1000"},
    };
    // Each rejected value, paired with the kind number its reader line reports.
    const std::vector<std::pair<CefRefPtr<CefValue>, int>> refused = {
        {S("-6"), 5},
        {B(true), 2},
        {D(std::numeric_limits<double>::quiet_NaN()), 4},
        {D(std::numeric_limits<double>::infinity()), 4},
        {CefValue::Create(), 1},
    };
    for (const auto& setter : levelSetters())
    {
        SCOPED_TRACE(setter.operation.operation);
        for (const auto& s : sent)
            expectCalled(setter, with(setter.operation.parameters, s.level), s.calledWith, {});
        for (const auto& [level, type] : refused)
            expectRefused(setter.operation, with(setter.operation.parameters, level), {noLevel + std::to_string(type)});
        // Leaving the level out is refused too, reported as kind 0.
        expectRefused(setter.operation, setter.operation.parameters, {noLevel + "0"});
    }
    auto device = std::make_shared<ProgrammableDevice>();
    // A string is refused even when it reads like a level; parameter 3 is the fourth, counted from
    // 0.
    EXPECT_EQ(call("SetVolumeLevel", {I(1), I(0), I(2), S("-6 dB")}, device).lines,
              (Lines{noLevel + "5", "SetVolumeLevel refused: parameter 3 is not a level; nothing was sent"}));
}

TEST(AudioOperations, SwitchesReadTheIntegersZeroAndOneAsTheirBool)
{
    auto all = switchSetters();
    const auto required = requiredSwitchSetters();
    // Both kinds of switch setter are covered here, since both read 0, 1 and true alike.
    all.insert(all.end(), required.begin(), required.end());
    for (const auto& setter : all)
    {
        SCOPED_TRACE(setter.operation.operation);
        const auto& prefix = setter.operation.parameters;
        expectCalled(setter, with(prefix, I(1)), "true", {});
        expectCalled(setter, with(prefix, I(0)), "false", {});
        expectCalled(setter, with(prefix, B(true)), "true", {});
    }
    // The notification switches too.
    for (const auto& c : acknowledgedCases())
    {
        SCOPED_TRACE(c.operation);
        auto device = std::make_shared<ProgrammableDevice>();
        // Called with the integer 1 on an unprimed device, each notification switch replies true
        // and records the 1 as true.
        EXPECT_EQ(call(c.operation, {I(1)}, device).reply, "true");
        EXPECT_EQ(c.arguments(*device), "true");
    }
    // Passing back what GetAudioChannelData gave keeps the channel muted.
    auto device = std::make_shared<ProgrammableDevice>();
    // The channel data holds mute as true; the reply describes it as 1, which is what the page
    // then holds.
    device->ops.AudioChannelData.returns({-3.0, true, 0.0, false, false});
    device->ops.SetMuteStatus.returns(true);
    EXPECT_EQ(call("GetAudioChannelData", {I(1), I(2)}, device).reply,
              "{level: -3, mute: 1, pan: 0, solo: 0, stereo: 0}");
    EXPECT_EQ(call("SetMuteStatus", {I(1), I(0), I(2), I(1)}, device).reply, "true");
    // Sending that 1 back records true, so the channel stays muted.
    EXPECT_EQ(argumentsOf<&Ops::SetMuteStatus>(*device), "1, 0, 2, true");
}

TEST(AudioOperations, OtherSwitchSettersReadASwitchOfAnotherKindAsOff)
{
    for (const auto& setter : switchSetters())
    {
        SCOPED_TRACE(setter.operation.operation);
        const auto& prefix = setter.operation.parameters;
        // The reader's line is printed, yet the setter still calls the device with false: 2 is an
        // int but neither 0 nor 1, and "true" is a string.
        expectCalled(setter, with(prefix, I(2)), "false", {noBool + "3"});
        expectCalled(setter, with(prefix, S("true")), "false", {noBool + "5"});
        // Left out entirely, the switch is also sent as false.
        expectCalled(setter, prefix, "false", {noBool + "0"});
    }
}

TEST(AudioOperations, FailoverArmingAndControlFlagsRefuseWhatTheyWouldGuess)
{
    for (const auto& setter : requiredSwitchSetters())
    {
        SCOPED_TRACE(setter.operation.operation);
        const auto& prefix = setter.operation.parameters;
        // These setters refuse instead: a missing value, 2 and "on" each stop before the device is
        // asked.
        expectRefused(setter.operation, prefix, {noBool + "0"});
        expectRefused(setter.operation, with(prefix, I(2)), {noBool + "3"});
        expectRefused(setter.operation, with(prefix, S("on")), {noBool + "5"});
    }
    // The control number is not guessed either.
    for (const auto& setter : requiredSwitchSetters())
    {
        // SetFailoverArmed takes no control number, so it is skipped here.
        if (setter.operation.parameters.empty())
            continue;
        SCOPED_TRACE(setter.operation.operation);
        expectRefused(setter.operation, {}, {noInt + "0"});
        // 4.0 is a double, not an int, so even a whole-valued control number is refused, reported
        // as kind 4.
        expectRefused(setter.operation, {D(4.0), B(true)}, {noInt + "4"});
    }
    // The getters still ask about control 0.
    auto device = std::make_shared<ProgrammableDevice>();
    // The getter prints the same reader line but goes on and asks about control 0, as the recorded
    // argument shows.
    EXPECT_EQ(call("GetControlMomentary", {}, device).lines, Lines{noInt + "0"});
    EXPECT_EQ(argumentsOf<&Ops::ControlMomentary>(*device), "0");
}

TEST(AudioOperations, RecoveryPortsMustBeAWholeListAndAnEmptyOneClears)
{
    const auto setPorts = row<&Ops::SetRecoveryPorts>("SetRecoveryPorts", {}, true, "", "true");
    // A missing list and a bare int fail the list check, reporting kinds 0 and 3.
    expectRefused(setPorts, {}, {"GetVectorOfIntsArgument: Looking for list, received 0"});
    expectRefused(setPorts, {I(3)}, {"GetVectorOfIntsArgument: Looking for list, received 3"});
    // A list with a string element fails at that element, reporting kind 5.
    expectRefused(setPorts, {arrayOf({I(5), S("x"), I(1)})}, {"GetVectorOfIntsArgument: Looking for int, received 5"});
    // A dictionary gets past the list check, but its element check reports kind 0.
    expectRefused(setPorts, {objectOf({{"1", I(5)}})}, {"GetVectorOfIntsArgument: Looking for int, received 0"});

    auto device = std::make_shared<ProgrammableDevice>();
    device->ops.SetRecoveryPorts.returns(true);
    // An empty list is valid: no reader line is printed, and the device gets an empty list, which
    // clears the ports.
    const auto cleared = call("SetRecoveryPorts", {intArray({})}, device);
    EXPECT_EQ(cleared.lines, Lines{});
    EXPECT_EQ(cleared.reply, "true");
    EXPECT_EQ(argumentsOf<&Ops::SetRecoveryPorts>(*device), "[]");
}

TEST(AudioOperations, AutomationEntryRefusesMidiChannelsOutsideOneToSixteen)
{
    const auto setEntry =
        row<&Ops::SetAudioAutomationControlEntry>("SetAudioAutomationControlEntry", {}, true, "", "true");
    // Entry 2 with one audio channel and the given channel list; only the list varies between
    // cases.
    const auto entryWith = [](const CefRefPtr<CefValue>& channels) {
        return Parameters{I(2), objectOf({{"audioChannel", I(1)}, {"midiChannels", channels}})};
    };
    const auto refusal = [](int channel) {
        return "SetAudioAutomationControlEntry refused: MIDI channel " + std::to_string(channel) +
               " is outside 1 to 16; nothing was sent";
    };
    // Each bad list, paired with the channel its refusal names.
    const std::vector<std::pair<CefRefPtr<CefValue>, int>> refused = {
        {intArray({1, 17}), 17},
        {intArray({0}), 0},
        {intArray({-1, 3}), -1},
        // An element that is not an int, or an index the array lacks, reads as
        // channel 0, which no entry may carry.
        {arrayOf({I(1), S("x")}), 0},
        {objectOf({{"1", I(5)}}), 0},
    };
    for (const auto& [channels, channel] : refused)
    {
        SCOPED_TRACE(channel);
        // No reader line comes before the refusal: the list is read without complaint and then
        // refused on its values.
        expectRefused(setEntry, entryWith(channels), {});
        auto device = std::make_shared<ProgrammableDevice>();
        // Checks the refusal's full text, where expectRefused checks only its start and end.
        EXPECT_EQ(call("SetAudioAutomationControlEntry", entryWith(channels), device).lines, Lines{refusal(channel)});
    }

    struct Accepted
    {
        Parameters parameters;
        std::string channels;
        Lines lines;
    };
    // Order is kept as sent, so [16, 1] stays so, and an empty list is allowed; a missing or
    // non-list channel entry prints the reader's line, but the entry is still sent, with no
    // channels.
    const std::vector<Accepted> accepted = {
        {entryWith(intArray({1, 10})), "[1, 10]", {}},
        {entryWith(intArray({16, 1})), "[16, 1]", {}},
        {entryWith(intArray({})), "[]", {}},
        // Without a channel list the entry listens on none.
        {{I(2), objectOf({{"audioChannel", I(1)}})},
         "[]",
         {"GetAutomationEntryArgument: Looking for list (dictionary) under \"midiChannels\", received 0"}},
        {entryWith(I(3)),
         "[]",
         {"GetAutomationEntryArgument: Looking for list (dictionary) under \"midiChannels\", received 3"}},
    };
    for (const auto& a : accepted)
    {
        SCOPED_TRACE(a.channels);
        auto device = std::make_shared<ProgrammableDevice>();
        device->ops.SetAudioAutomationControlEntry.returns(true);
        const auto outcome = call("SetAudioAutomationControlEntry", a.parameters, device);
        EXPECT_EQ(outcome.lines, a.lines);
        EXPECT_EQ(outcome.reply, "true");
        const auto arguments = device->ops.SetAudioAutomationControlEntry.lastArguments();
        ASSERT_TRUE(arguments);
        // The entry number comes from parameter 0, here 2.
        EXPECT_EQ(std::get<0>(*arguments), 2);
        EXPECT_EQ(describeArgument(std::get<1>(*arguments).midiChannels), a.channels);
    }
}

TEST(AudioOperations, AutomationEntryWithoutMidiChannelsRepliesAnEmptyList)
{
    auto device = std::make_shared<ProgrammableDevice>();
    // The returned record holds its channel list before the CC number, yet the reply lists
    // midiCCID first and renders the empty list as [].
    device->ops.GetAudioAutomationControlEntry.returns({4, 1, 0, 2, 0, 3, 0, 127, {}, 11});
    EXPECT_EQ(call("GetAudioAutomationControlEntry", {I(4)}, device).reply,
              "{acaid: 4, audioPortId: 1, destination: 0, audioChannel: 2, audioSrcChannel: 0, audioControlId: 3, "
              "audioControlMin: 0, audioControlMax: 127, midiCCID: 11, midiChannels: []}");
}

TEST(AudioOperations, RecordWritesWithoutTheirDictionaryDoNotCallTheDevice)
{
    const std::string noDictionary = "GetDictionaryArgument: Looking for dictionary, received ";
    // Each write is given only its number and no record.
    const std::vector<std::pair<OperationCase, Parameters>> cases = {
        {row<&Ops::SetAudioAutomationControlEntry>("SetAudioAutomationControlEntry", {}, true, "", ""), {I(1)}},
        {row<&Ops::SetMidiGob>("SetMidiGob", {}, true, "", ""), {I(1)}},
        {row<&Ops::SetControlEvent>("SetControlEvent", {}, true, "", ""), {I(1)}},
    };
    for (const auto& [operation, parameters] : cases)
    {
        SCOPED_TRACE(operation.operation);
        auto device = std::make_shared<ProgrammableDevice>();
        const auto outcome = call(operation.operation, parameters, device);
        EXPECT_EQ(outcome.lines, Lines{noDictionary + "0"});
        // A missing record gives an empty reply, not false, unlike the refusals above.
        EXPECT_EQ(outcome.reply, "");
        EXPECT_EQ(operation.slot(*device).callCount(), 0);
    }
}

TEST(AudioOperations, SingleChannelPanIsTruncatedTowardZeroAndAlwaysAnInt)
{
    // Worked: -0.9 and ±12.7 lose their fractions toward zero, NaN reads 0, and ±1e12 stop at the
    // int limits 2147483647 and -2147483648.
    const std::vector<std::pair<double, std::string>> pans = {
        {-0.9, "0"},          {12.7, "12"}, {-12.7, "-12"}, {std::numeric_limits<double>::quiet_NaN(), "0"},
        {1e12, "2147483647"}, {-1e12, "-2147483648"},
    };
    for (const auto& [pan, expected] : pans)
    {
        SCOPED_TRACE(expected);
        auto device = std::make_shared<ProgrammableDevice>();
        // Solo is true here, and the reply shows it as 1.
        device->ops.AudioChannelData.returns({0.0, false, pan, true, false});
        EXPECT_EQ(call("GetAudioChannelData", {I(1), I(1)}, device).reply,
                  "{level: 0, mute: 0, pan: " + expected + ", solo: 1, stereo: 0}");
    }
    // Several channels keep their pans as they are; no channels give empty lists.
    auto device = std::make_shared<ProgrammableDevice>();
    // Count 0 gives empty lists without the device being primed at all.
    EXPECT_EQ(call("GetAudioChannelsData", {I(1), I(0)}, device).reply,
              "{levels: [], mutes: [], pans: [], solos: [], stereos: []}");
}
