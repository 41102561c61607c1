/*
 * Tests the trigger getters and setters of SysEx2Device against the simulated interface. The audio
 * and MIDI triggers are each one parameter holding a SystemEvent of level, channel and time-out;
 * the Field table pairs each getter and setter with its parameter so one table drives several
 * tests. A getter reads the whole parameter and keeps it for lastTrigger, while a setter reads the
 * trigger afresh, changes one field and writes all three back, refusing before sending any value
 * its field cannot carry. Trigger mode is a plain single parameter tested alongside.
 */
#include "FeatureBench.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Gen2Test;
using Corvane::SystemEvent;

namespace
{

// Read bodies end with the id, so 0x16 and 0x17 mark the audio and MIDI trigger reads.
constexpr uint8_t triggerMode = 21;
constexpr uint8_t audioTrigger = 22;
constexpr uint8_t midiTrigger = 23;

// Writes a raw encoded value straight into the simulator's device-feature parameter, so a test can
// choose the bytes the device will read.
void storeTrigger(Bench& bench, uint8_t id, const char* value)
{
    bench.sim.withState([&](auto& s) { s.setGen2(deviceFeature, {}, id, hex(value), true); });
}

struct Field
{
    const char* name;
    uint8_t parameter;
    std::function<std::future<int>(SysEx2Device&)> get;
    std::function<std::future<bool>(SysEx2Device&, int)> set;
};

// Level, channel and time-out for audio, then the same for MIDI; tests pick entries by position,
// so the order matters.
const Field fields[] = {
    {"AudioTriggerLevel", audioTrigger, [](SysEx2Device& d) { return d.AudioTriggerLevel(); },
     [](SysEx2Device& d, int v) { return d.SetAudioTriggerLevel(v); }},
    {"AudioTriggerChannel", audioTrigger, [](SysEx2Device& d) { return d.AudioTriggerChannel(); },
     [](SysEx2Device& d, int v) { return d.SetAudioTriggerChannel(v); }},
    {"AudioTimeout", audioTrigger, [](SysEx2Device& d) { return d.AudioTimeout(); },
     [](SysEx2Device& d, int v) { return d.SetAudioTimeout(v); }},
    {"MidiTriggerLevel", midiTrigger, [](SysEx2Device& d) { return d.MidiTriggerLevel(); },
     [](SysEx2Device& d, int v) { return d.SetMidiTriggerLevel(v); }},
    {"MidiTriggerChannel", midiTrigger, [](SysEx2Device& d) { return d.MidiTriggerChannel(); },
     [](SysEx2Device& d, int v) { return d.SetMidiTriggerChannel(v); }},
    {"MidiTimeout", midiTrigger, [](SysEx2Device& d) { return d.MidiTimeout(); },
     [](SysEx2Device& d, int v) { return d.SetMidiTimeout(v); }},
};

} // namespace

TEST(Triggers, GettersAnswerTheirFieldAndKeepTheWholeTrigger)
{
    Bench bench;
    storeTrigger(bench, audioTrigger, "01 03 02 05 03 00 64");
    storeTrigger(bench, midiTrigger, "01 20 02 0A 03 01 00");
    // The MIDI time-out "03 01 00" reads as 1 × 128 = 128; each getter sends its own read, so body
    // 3 is the first MIDI read.
    const int expected[] = {3, 5, 100, 32, 10, 128};
    for (size_t k = 0; k < 6; ++k)
    {
        SCOPED_TRACE(fields[k].name);
        EXPECT_EQ(valueOf(fields[k].get(*bench.device)), expected[k]);
    }
    EXPECT_EQ(hexText(bench.body(0)), "03 03 01 04 01 01 16");
    EXPECT_EQ(hexText(bench.body(3)), "03 03 01 04 01 01 17");
    // lastTrigger holds the whole record from the latest read, not only the field asked for.
    EXPECT_EQ(bench.device->lastTrigger(audioTrigger), (SystemEvent{3, 5, 100}));
    EXPECT_EQ(bench.device->lastTrigger(midiTrigger), (SystemEvent{32, 10, 128}));
}

// A setter reads its trigger afresh and writes all three fields, so the two
// it does not change go back as the interface holds them.
TEST(Triggers, SettersChangeOneFieldAndKeepTheOtherTwo)
{
    const struct
    {
        size_t field;
        int value;
        const char* before;
        const char* written;
    } cases[] = {
        {1, 7, "01 03 02 05 03 00 64", "01 03 02 07 03 00 64"},
        {0, 2, "01 40 02 01 03 00 64", "01 02 02 01 03 00 64"},
        {2, 300, "01 40 02 01 03 00 64", "01 40 02 01 03 02 2C"},
        {2, 0, "01 40 02 01 03 00 64", "01 40 02 01 03 00 00"},
        {5, 16383, "01 20 02 0A 03 01 00", "01 20 02 0A 03 7F 7F"},
        {4, 0, "02 0A", "01 00 02 00 03 00 00"},
        {3, 127, "00 01 01 07", "01 7F 02 00 03 00 00"},
    };
    // A field with no tag reads as 0 and goes back as 0; in "00 01 01 07" tag 0 skips the byte
    // after it, so only the level 7 is found before it is replaced.
    for (const auto& c : cases)
    {
        const auto& field = fields[c.field];
        SCOPED_TRACE(std::string(field.name) + " " + std::to_string(c.value));
        Bench bench;
        storeTrigger(bench, field.parameter, c.before);
        EXPECT_TRUE(valueOf(field.set(*bench.device, c.value)));
        EXPECT_EQ(hexText(featureValue(bench, field.parameter)), c.written);
        const auto sent = bench.requests();
        // Exactly one read and then one write.
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(listedOf(sent[0]), std::vector<uint8_t>{field.parameter});
        // The write's body ends with the parameter id and then the seven encoded bytes.
        EXPECT_EQ(hexText(sent[1].serializeBody()),
                  "10 03 01 0C 03 01 09 " + hexText({field.parameter}) + " " + c.written);
        EXPECT_EQ(valueOf(field.get(*bench.device)), c.value);
    }
}

TEST(Triggers, ASetterWhoseReadFailsAnswersFalseAndSendsNothing)
{
    const struct
    {
        const char* why;
        std::function<void(Bench&)> arrange;
    } cases[] = {
        {"no answer", [](Bench& b) { b.sim.queueBehaviour(SimBehaviour::silent()); }},
        {"an Ack", [](Bench& b) { b.sim.queueBehaviour(SimBehaviour::error(0)); }},
        {"the trigger missing", [](Bench& b) { overrideReply(b, deviceFeature, audioTrigger, std::nullopt); }},
        {"late", [](Bench& b) { b.sim.queueBehaviour(SimBehaviour::late(SysEx2Device::triggerReadWait + 300ms)); }},
    };
    // The cases cover no answer, an Ack, the parameter missing, and an answer later than
    // triggerReadWait; each counts as a failed read.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        Bench bench;
        CapturedLog log;
        c.arrange(bench);
        EXPECT_FALSE(valueOf(bench.device->SetAudioTriggerChannel(9), 0ms));
        EXPECT_EQ(log.count(levelError, {"SysEx2Device::SetAudioTriggerChannel refused", "could not be read"}), 1u);
        // Waiting out quietPeriod gives a late reply time to provoke a write, so the check below
        // proves that none follows.
        std::this_thread::sleep_for(quietPeriod);
        EXPECT_TRUE(requestsOf(bench, Corvane::SetParmVal).empty());
        // The simulator's default audio trigger, {64, 1, 100}, stays untouched.
        EXPECT_EQ(hexText(featureValue(bench, audioTrigger)), "01 40 02 01 03 00 64");
    }
}

TEST(Triggers, ValuesAFieldCannotCarryAreRefusedAndNothingIsSent)
{
    // Levels and channels must fit 0 to 127 and time-outs 0 to 16383, except that a MIDI time-out
    // of 0 is also refused.
    const struct
    {
        size_t field;
        int value;
    } cases[] = {
        {0, 128}, {0, -1}, {1, 200}, {2, 16384}, {2, -1}, {3, 255}, {4, 128}, {5, 16384}, {5, 0}, {5, -5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(fields[c.field].name) + " " + std::to_string(c.value));
        Bench bench;
        CapturedLog log;
        testing::internal::CaptureStdout();
        // Standard output is captured around the call because one refusal prints a line as well as
        // logging.
        auto answer = fields[c.field].set(*bench.device, c.value);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(valueOf(std::move(answer), 0ms));
        EXPECT_EQ(log.count(levelError, {std::string("SysEx2Device::Set"), "refused", std::to_string(c.value)}), 1u);
        // The MIDI time-out of 0 keeps its own line.
        EXPECT_EQ(printed, c.field == 5 && c.value == 0 ? "BAD SET MIDI TIMEMOUT\n" : "");
        EXPECT_EQ(bench.settledRequestCount(), 0u);
    }
}

TEST(Triggers, ARefusedWriteAnswersFalseAndTheRecordKeepsTheNewField)
{
    Bench bench;
    // The read is answered and the write refused with error 3: the setter gives false, yet
    // lastTrigger already shows the new level 90 while the simulator keeps its level of 32.
    bench.sim.queueBehaviour(SimBehaviour::answer());
    bench.sim.queueBehaviour(SimBehaviour::error(3));
    EXPECT_FALSE(valueOf(bench.device->SetMidiTriggerLevel(90)));
    EXPECT_EQ(bench.device->lastTrigger(midiTrigger), (SystemEvent{90, 10, 128}));
    EXPECT_EQ(hexText(featureValue(bench, midiTrigger)), "01 20 02 0A 03 01 00");
}

TEST(Triggers, WrongAndEmptyAnswersToGetters)
{
    {
        Bench bench;
        CapturedLog log;
        // The first read succeeds and is kept; the Ack that breaks the second read leaves that
        // record in place.
        EXPECT_EQ(valueOf(bench.device->AudioTimeout()), 100);
        bench.sim.queueBehaviour(SimBehaviour::error(0));
        EXPECT_TRUE(endsBroken(bench.device->AudioTriggerLevel()));
        EXPECT_EQ(log.count(levelError, {"SysEx2Device::getSystemEventImp get a response with wrong response type",
                                         "response type=64"}),
                  1u);
        EXPECT_EQ(bench.device->lastTrigger(audioTrigger), (SystemEvent{64, 1, 100}));
    }
    {
        Bench bench;
        EXPECT_EQ(valueOf(bench.device->MidiTimeout()), 128);
        // An answer with no value yields 0 and replaces the kept record with all zeros.
        overrideReply(bench, deviceFeature, midiTrigger, std::map<uint8_t, std::vector<uint8_t>>{});
        EXPECT_EQ(valueOf(bench.device->MidiTriggerChannel()), 0);
        EXPECT_EQ(bench.device->lastTrigger(midiTrigger), (SystemEvent{0, 0, 0}));
    }
}

TEST(Triggers, TriggerModeRoundTripsAndIsRefusedPast127)
{
    Bench bench;
    // A fresh simulator reports mode 1; the write's body ends with id 0x15, which is 21, and the
    // value 5.
    EXPECT_EQ(valueOf(bench.device->TriggerMode()), 1);
    EXPECT_TRUE(valueOf(bench.device->SetTriggerMode(5)));
    EXPECT_EQ(hexText(bench.body(1)), "10 03 01 06 03 01 03 15 05");
    EXPECT_EQ(valueOf(bench.device->TriggerMode()), 5);

    CapturedLog log;
    EXPECT_FALSE(valueOf(bench.device->SetTriggerMode(130), 0ms));
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::SetTriggerMode refused"}), 1u);
    // A read, a write and a read; the refused 130 added nothing.
    EXPECT_EQ(bench.settledRequestCount(), 3u);

    // Stored as "01 02", the mode reads as 1 × 128 + 2 = 130, a value the setter would refuse.
    storeTrigger(bench, triggerMode, "01 02");
    EXPECT_EQ(valueOf(bench.device->TriggerMode()), 130);
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->TriggerMode()));
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::TriggerMode get a response with wrong response type"}), 1u);
}
