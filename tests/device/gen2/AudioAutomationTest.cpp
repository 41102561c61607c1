/*
 * Tests the second-generation automation control entries against a simulated interface.
 * SetAudioAutomationControlEntry prints the MIDI channel mask it is about to send, so writes go
 * through a helper that captures standard output. The parameters the simulator stores are read
 * straight from its snapshot and compared with what the read operation reports. The tests cover
 * request bytes, round trips, the audio channel map and MIDI mask encodings, refusal before
 * sending of numbers a field cannot carry, and replies of the wrong kind.
 */
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Gen2Test;
using Entry = CorvaneDevice::AudioAutomationControlEntry;

namespace
{

// This is the data type of the entries; it is the second byte of each request body (0B).
constexpr int automationType = 11;

Entry exampleEntry()
{
    Entry entry;
    entry.acaid = 99; // never sent
    entry.audioPortId = 1;
    entry.destination = 2;
    entry.audioChannel = 6;
    entry.audioSrcChannel = 1;
    entry.audioControlId = 16;
    entry.audioControlMin = 0;
    entry.audioControlMax = 100;
    entry.midiChannels = {1, 3};
    entry.midiCCID = 7;
    return entry;
}

// Returns the bytes the simulator holds for one parameter of the entry at index, addressed by
// argument 21, or an empty vector when nothing is stored.
std::vector<uint8_t> stored(Bench& bench, int index, uint8_t parameter)
{
    return bench.sim.snapshot()
        .gen2(automationType, {{21, static_cast<uint8_t>(index)}}, parameter)
        .value_or(std::vector<uint8_t>{});
}

struct Written
{
    bool answer;
    std::string output;
};

Written setEntry(Bench& bench, int index, const Entry& entry)
{
    // Standard output is collected before the answer is awaited, so only text printed during the
    // call itself counts.
    testing::internal::CaptureStdout();
    auto answer = bench.device->SetAudioAutomationControlEntry(index, entry);
    const std::string output = testing::internal::GetCapturedStdout();
    return {valueOf(std::move(answer)), output};
}

} // namespace

TEST(AudioAutomation, RequestBodies)
{
    Bench bench;
    valueOf(bench.device->GetAudioAutomationControlEntry(3));
    EXPECT_EQ(hexText(bench.body(0)), "03 0B 02 05 04 01 15 03 0F 01 0C 01 02 03 04 05 06 07 08 09 0A 0B 0C");
    const auto written = setEntry(bench, 2, exampleEntry());
    EXPECT_TRUE(written.answer);
    // Channels {1, 3} set bits 0 and 2 of the mask, which gives 5.
    EXPECT_EQ(written.output, "Trying to set midiChannelValue to 5\n");
    EXPECT_EQ(hexText(bench.body(1)),
              "10 0B 02 05 04 01 15 02 39 03 0C 04 01 01 02 0E 02 00 02 00 00 00 00 00 00 00 00 00 00 03 03 01 03 04 "
              "10 05 05 00 00 00 05 06 00 00 64 03 07 01 05 08 00 00 05 03 09 07 03 0A 00 03 0B 7F 03 0C 3F");
    EXPECT_TRUE(valueOf(bench.device->AudioAutomationControlAssignCommand(2)));
    EXPECT_EQ(hexText(bench.body(2)), "11 00 01 08 06 01 05 06 02 02 03");
    EXPECT_EQ(bench.sim.snapshot().audio.assignedEntries, std::vector<int>{2});
}

TEST(AudioAutomation, EntriesRoundTrip)
{
    Bench bench;
    auto entry = exampleEntry();
    entry.midiChannels = {1, 3, 16};
    // 2097151 is the largest 21-bit number; it is stored in parameter 6 as three 7-bit bytes, 7F
    // 7F 7F.
    entry.audioControlMax = 2097151;
    ASSERT_TRUE(setEntry(bench, 5, entry).answer);
    auto expected = entry;
    expected.acaid = 5; // the index asked for, not what was written
    EXPECT_EQ(valueOf(bench.device->GetAudioAutomationControlEntry(5)), expected);
    EXPECT_EQ(stored(bench, 5, 6), hex("7F 7F 7F"));
    // Another entry is untouched.
    Entry empty;
    empty.acaid = 4;
    // An entry that was never written reads as a default Entry, except for its index.
    EXPECT_EQ(valueOf(bench.device->GetAudioAutomationControlEntry(4)), empty);
}

TEST(AudioAutomation, ChannelMapsAndMasks)
{
    const struct
    {
        int audioChannel;
        const char* map;
    } maps[] = {
        {0, "00 00 00 00 00 00 00 00 00 00 00 00"}, // what a read gives for "no channel"
        {1, "01 00 00 00 00 00 00 00 00 00 00 00"},
        {4, "08 00 00 00 00 00 00 00 00 00 00 00"},
        {5, "00 01 00 00 00 00 00 00 00 00 00 00"},
        {48, "00 00 00 00 00 00 00 00 00 00 00 08"},
    };
    Bench bench;
    // Audio channel n sets bit (n-1) mod 4 of byte (n-1)/4 in the 12-byte map: channel 5 gives 01
    // in byte 1, and channel 48 gives 08 in byte 11.
    for (const auto& c : maps)
    {
        SCOPED_TRACE(c.audioChannel);
        auto entry = exampleEntry();
        entry.audioChannel = c.audioChannel;
        ASSERT_TRUE(setEntry(bench, 1, entry).answer);
        EXPECT_EQ(hexText(stored(bench, 1, 2)), c.map);
        EXPECT_EQ(valueOf(bench.device->GetAudioAutomationControlEntry(1)).audioChannel, c.audioChannel);
    }
    auto entry = exampleEntry();
    entry.midiChannels = {16};
    const auto written = setEntry(bench, 1, entry);
    // MIDI channel 16 is bit 15, which is 32768; it is stored in parameter 8 as 02 00 00 because 2
    // × 16384 = 32768.
    EXPECT_EQ(written.output, "Trying to set midiChannelValue to 32768\n");
    EXPECT_EQ(hexText(stored(bench, 1, 8)), "02 00 00");
    entry.midiChannels = {};
    EXPECT_EQ(setEntry(bench, 1, entry).output, "Trying to set midiChannelValue to 0\n");
    EXPECT_EQ(hexText(stored(bench, 1, 8)), "00 00 00");

    // Reading: the lowest channel of a map, and only MIDI channels 1 to 16.
    bench.sim.withState([](auto& s) {
        s.setGen2(automationType, {{21, 1}}, 2, hex("03 00 00 00 00 00 00 00 00 00 00 00"), true);
        s.setGen2(automationType, {{21, 1}}, 8, hex("7C 00 05"), true); // bits 16 to 20 too
        s.setGen2(automationType, {{21, 1}}, 5, hex("7F 7F 7F"), true);
    });
    // The audio map has channels 1 and 2 set and the lowest one is kept. Of the MIDI mask, only
    // bits 0 and 2 fall within channels 1 to 16, which gives {1, 3}. Parameter 5, holding 7F 7F
    // 7F, reads as the minimum 2097151.
    const auto read = valueOf(bench.device->GetAudioAutomationControlEntry(1));
    EXPECT_EQ(read.audioChannel, 1);
    EXPECT_EQ(read.midiChannels, (std::vector<int>{1, 3}));
    EXPECT_EQ(read.audioControlMin, 2097151);
}

TEST(AudioAutomation, NumbersTheFieldsCannotCarryAreRefused)
{
    const struct
    {
        const char* name;
        // Each case spoils one field of a valid entry, or the index, with a number just outside
        // what it can carry.
        std::function<void(Entry&, int&)> spoil;
    } cases[] = {
        {"audio channel 49", [](Entry& e, int&) { e.audioChannel = 49; }},
        {"audio channel -1", [](Entry& e, int&) { e.audioChannel = -1; }},
        {"audio port 128", [](Entry& e, int&) { e.audioPortId = 128; }},
        {"destination 200", [](Entry& e, int&) { e.destination = 200; }},
        {"MIDI channel 0", [](Entry& e, int&) { e.midiChannels = {1, 0}; }},
        {"MIDI channel 17", [](Entry& e, int&) { e.midiChannels = {17}; }},
        {"MIDI channel 33", [](Entry& e, int&) { e.midiChannels = {33}; }},
        {"source channel 128", [](Entry& e, int&) { e.audioSrcChannel = 128; }},
        {"control id -1", [](Entry& e, int&) { e.audioControlId = -1; }},
        {"control maximum 2097152", [](Entry& e, int&) { e.audioControlMax = 2097152; }},
        {"controller 128", [](Entry& e, int&) { e.midiCCID = 128; }},
        {"index 128", [](Entry&, int& index) { index = 128; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        CapturedLog log;
        auto entry = exampleEntry();
        int index = 2;
        c.spoil(entry, index);
        const auto written = setEntry(bench, index, entry);
        // A refused write answers false, prints nothing, logs exactly one error and sends no
        // request, so the check runs before the mask is printed.
        EXPECT_FALSE(written.answer);
        EXPECT_EQ(written.output, "");
        EXPECT_EQ(log.count(levelError, {"SysEx2Device::SetAudioAutomationControlEntry refused"}), 1u);
        EXPECT_EQ(bench.settledRequestCount(), 0u);
    }

    Bench bench;
    CapturedLog log;
    // Assignment and reads check the index too, so the three refusals give three log lines.
    EXPECT_FALSE(valueOf(bench.device->AudioAutomationControlAssignCommand(128)));
    EXPECT_FALSE(valueOf(bench.device->AudioAutomationControlAssignCommand(-1)));
    EXPECT_TRUE(endsBroken(bench.device->GetAudioAutomationControlEntry(300)));
    EXPECT_EQ(log.count(levelError, {"entry index", "does not fit"}), 3u);
    EXPECT_EQ(bench.settledRequestCount(), 0u);
}

TEST(AudioAutomation, AnswersOfTheWrongKind)
{
    Bench bench;
    bench.sim.queueBehaviour(SimBehaviour::error(1));
    // Once the next reply is turned into an error, the write answers false instead of breaking its
    // future.
    EXPECT_FALSE(setEntry(bench, 1, exampleEntry()).answer);
    bench.sim.queueBehaviour(SimBehaviour::error(1));
    EXPECT_FALSE(valueOf(bench.device->AudioAutomationControlAssignCommand(1)));
    // An index the interface has no entry for.
    EXPECT_FALSE(valueOf(bench.device->AudioAutomationControlAssignCommand(100)));
    // A read answered by an Ack, or by values without their block, states no entry.
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->GetAudioAutomationControlEntry(1)));
    overrideReply(bench, automationType, 1, std::nullopt);
    EXPECT_TRUE(endsBroken(bench.device->GetAudioAutomationControlEntry(1)));
    // Parameters the reply lacks read as 0.
    overrideReply(bench, automationType, 1, std::map<uint8_t, std::vector<uint8_t>>{{9, {0x05}}});
    Entry expected;
    expected.acaid = 1;
    expected.midiCCID = 5;
    // Only parameter 9 is present, so only midiCCID is set, and acaid still takes the index that
    // was asked for.
    EXPECT_EQ(valueOf(bench.device->GetAudioAutomationControlEntry(1)), expected);
}
