/*
 * Tests the MIDI group calls of the gen2 device against the simulated interface: round trips, the
 * stored wire form, decoding of records placed directly in the simulator, and the handling of
 * empty, silent, refused and short replies. A group is stored under feature 7 with the group
 * number as argument 12, as a byte count in parameter 22 and a nibble-split record in parameter
 * 21; writes are followed by a global save, which saves counts. Out-of-range groups are refused
 * before anything is sent. Keyboard groups and USB HID writes close the file.
 */
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Gen2Test;
using Gob = CorvaneDevice::MidiGobBlock;

namespace
{

constexpr int midiFeature = 7;
// Body of the global save request; saves counts requests with exactly this body.
const char* saveGlobalBody = "11 00 01 07 06 01 04 02 02 00";

// Each array is route, type, value, channel; missing entries are padded with 0, 0, 0, 1, so
// gobOf({}) is the empty group.
Gob gobOf(std::initializer_list<std::array<int, 4>> entries)
{
    std::vector<std::array<int, 4>> e(entries);
    e.resize(4, {0, 0, 0, 1});
    Gob g;
    g.route1 = e[0][0], g.type1 = e[0][1], g.value1 = e[0][2], g.channel1 = e[0][3];
    g.route2 = e[1][0], g.type2 = e[1][1], g.value2 = e[1][2], g.channel2 = e[1][3];
    g.route3 = e[2][0], g.type3 = e[2][1], g.value3 = e[2][2], g.channel3 = e[2][3];
    g.route4 = e[3][0], g.type4 = e[3][1], g.value4 = e[3][2], g.channel4 = e[3][3];
    return g;
}

std::vector<uint8_t> nibblesOf(const std::vector<uint8_t>& record)
{
    // Fixed at 120 nibbles, two per record byte, low nibble first: B2 becomes 02 then 0B, and the
    // rest stays zero.
    std::vector<uint8_t> nibbles(120, 0);
    for (size_t k = 0; k < record.size(); ++k)
    {
        nibbles[2 * k] = record[k] & 0x0F;
        nibbles[2 * k + 1] = record[k] >> 4;
    }
    return nibbles;
}

void storeGob(Bench& bench, int gob, const std::vector<uint8_t>& record)
{
    bench.sim.withState([&](auto& s) {
        // The byte count goes in parameter 22 and the nibbles in parameter 21, under argument 12
        // set to the group number.
        s.setGen2(midiFeature, {{12, gob}}, 22, {static_cast<uint8_t>(record.size())}, true);
        s.setGen2(midiFeature, {{12, gob}}, 21, nibblesOf(record), true);
    });
}

size_t saves(const Bench& bench)
{
    // Reparses every recorded request, so it counts saves sent at any point in the test.
    size_t n = 0;
    for (size_t k = 0; k < bench.sim.requestCount(); ++k)
        n += hexText(bench.body(k)) == saveGlobalBody ? 1 : 0;
    return n;
}

} // namespace

TEST(MidiGroups, AWrittenGroupReadsBackAsWritten)
{
    const struct
    {
        const char* name;
        int ports;
        Gob gob;
    } cases[] = {
        {"one note, three program changes", 4, gobOf({{2, 2, 60, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}})},
        {"every type", 4, gobOf({{1, 0, 0, 1}, {2, 1, 7, 5}, {3, 2, 100, 10}, {4, 3, 127, 16}})},
        {"two bitmap bytes", 16, gobOf({{9, 0, 1, 2}, {16, 3, 2, 3}, {0, 2, 3, 4}, {8, 1, 4, 5}})},
        {"all empty", 4, gobOf({})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        // Sets the simulator's port count, which decides how many bitmap bytes a record needs (16
        // ports need two).
        bench.sim.withState([&](auto& s) { s.ports.assign(static_cast<size_t>(c.ports), Corvane::Sim::SimPort{"p"}); });
        EXPECT_TRUE(valueOf(bench.device->SetMidiGob(3, c.gob)));
        EXPECT_EQ(valueOf(bench.device->MidiGob(3)), c.gob);
    }
}

TEST(MidiGroups, WireFormOfAWrittenGroup)
{
    Bench bench;
    EXPECT_TRUE(valueOf(bench.device->SetMidiGob(1, gobOf({{2, 2, 60, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}}))));
    const auto state = bench.sim.snapshot();
    // 19 hex is 25, the record length in bytes.
    EXPECT_EQ(hexText(*state.gen2(midiFeature, {{12, 1}}, 22)), "19"); // 25 bytes
    const auto nibbles = *state.gen2(midiFeature, {{12, 1}}, 21);
    ASSERT_EQ(nibbles.size(), 120u);
    EXPECT_EQ(hexText(std::vector<uint8_t>(nibbles.begin(), nibbles.begin() + 16)),
              "01 00 02 00 03 00 03 00 00 09 0C 03 00 04 01 00");
    // Everything after 50 nibbles, that is 25 bytes times two, stays zero.
    EXPECT_EQ(std::vector<uint8_t>(nibbles.begin() + 50, nibbles.end()), std::vector<uint8_t>(70, 0));
    // One save follows the size write and one follows the group write.
    EXPECT_TRUE(eventually([&] { return saves(bench) == 2; })); // size and group
}

TEST(MidiGroups, ReadingTheInterfacesOwnGroups)
{
    const struct
    {
        const char* name;
        int ports;
        const char* record;
        Gob gob;
    } cases[] = {
        {"single entry, four routes", 4, "01 0F 03 03 B2 07 40",
         gobOf({{1, 0, 7, 3}, {2, 0, 7, 3}, {3, 0, 7, 3}, {4, 0, 7, 3}})},
        {"single entry, two bitmap bytes", 12, "01 3F 01 03 03 90 3C 40",
         gobOf({{1, 2, 60, 1}, {2, 2, 60, 1}, {3, 2, 60, 1}, {4, 2, 60, 1}})},
        {"single entry, status E5", 4, "01 02 03 02 E5 11", gobOf({{2, 1, 17, 6}})},
        {"single entry, status below 80", 4, "01 01 03 02 25 11", gobOf({{1, 0, 0, 6}})},
        {"four entries, highest route", 4, "01 05 03 03 90 3C 40 01 00 03 02 C0 00 01 00 03 02 C0 00 01 00 03 02 C0 00",
         gobOf({{3, 2, 60, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        bench.sim.withState([&](auto& s) { s.ports.assign(static_cast<size_t>(c.ports), Corvane::Sim::SimPort{"p"}); });
        storeGob(bench, 2, hex(c.record));
        EXPECT_EQ(valueOf(bench.device->MidiGob(2)), c.gob);
    }
}

TEST(MidiGroups, EmptyMissingRefusedAndShortGroups)
{
    {
        Bench bench;
        EXPECT_EQ(valueOf(bench.device->MidiGob(1), 0ms), gobOf({}));
        // A size of 0 ends the read with the empty group and no group request.
        EXPECT_EQ(bench.settledRequestCount(), 1u); // size 0: no group request
    }
    {
        Bench bench;
        bench.sim.queueBehaviour(SimBehaviour::silent());
        // A silent size read also gives the empty group rather than a broken future.
        EXPECT_EQ(valueOf(bench.device->MidiGob(1), 0ms), gobOf({}));
    }
    {
        Bench bench;
        bench.sim.queueBehaviour(SimBehaviour::error(0));
        // A refused size read throws from the call itself.
        EXPECT_THROW(bench.device->MidiGob(1), std::future_error);
    }
    {
        Bench bench;
        CapturedLog log;
        storeGob(bench, 1, hex("01 0F 03 03 B2 07 40"));
        bench.sim.queueBehaviour(SimBehaviour::answer()); // the size
        bench.sim.queueBehaviour(SimBehaviour::answer()); // the port count
        // A refusal of the group read, after the size and port count, breaks the future and logs
        // the wrong type.
        bench.sim.queueBehaviour(SimBehaviour::error(0)); // the group
        EXPECT_TRUE(endsBroken(bench.device->MidiGob(1)));
        EXPECT_EQ(log.count(levelError, {"SysEx2Device::MidiGob received response with wrong type"}), 1u);
    }
    {
        Bench bench;
        CapturedLog log;
        storeGob(bench, 1, hex("01 0F 03 03 B2 07 40"));
        // The reply holds only three record bytes, fewer than the stored layout needs, so the read
        // is logged and breaks.
        overrideReply(bench, midiFeature, 21, std::map<uint8_t, std::vector<uint8_t>>{{21, hex("01 00 0F 00 03 00")}});
        EXPECT_TRUE(endsBroken(bench.device->MidiGob(1)));
        EXPECT_EQ(log.count(levelError, {"shorter than its layout"}), 1u);
    }
}

TEST(MidiGroups, GroupsThatCannotBeWrittenFaithfullyAreRefused)
{
    Bench bench; // four ports
    // With four ports each of these is out of range: route 5 or -1, type 4 or -1, channel 0 or 17,
    // value 128 or -1.
    const Gob refused[] = {
        gobOf({{5, 0, 0, 1}}), gobOf({{-1, 0, 0, 1}}), gobOf({{1, 4, 0, 1}}), gobOf({{1, -1, 0, 1}}),
        gobOf({{1, 0, 0, 0}}), gobOf({{1, 0, 0, 17}}), gobOf({{1, 0, 128, 1}}), gobOf({{1, 0, -1, 1}}),
    };
    for (const auto& gob : refused)
        EXPECT_THROW(bench.device->SetMidiGob(1, gob), std::out_of_range);
    // Group 200 is refused too; every refusal throws before sending.
    EXPECT_THROW(bench.device->SetMidiGob(200, gobOf({})), std::out_of_range);
    // Across all nine calls only one port-count request was sent.
    EXPECT_EQ(bench.settledRequestCount(), 1u); // the port count only
}

TEST(MidiGroups, RefusedSizeSendsNoGroup)
{
    Bench bench;
    bench.sim.queueBehaviour(SimBehaviour::answer()); // port count
    bench.sim.queueBehaviour(SimBehaviour::error(1)); // size
    // A refused size write gives false, and the group record is never sent.
    EXPECT_FALSE(valueOf(bench.device->SetMidiGob(1, gobOf({{1, 0, 1, 1}})), 0ms));
    EXPECT_TRUE(eventually([&] { return saves(bench) == 1; }));
    // The size write is still followed by its save, making three requests.
    EXPECT_EQ(bench.settledRequestCount(), 3u); // count, size, its save
}

TEST(MidiGroups, KeyboardGroupsAndUsbHid)
{
    Bench bench;
    EXPECT_TRUE(valueOf(bench.device->SetupKeyboardGroups(2)));
    auto state = bench.sim.snapshot();
    // Keyboard groups are written to feature 3, parameters 49 and 50, with argument 13 set to the
    // group.
    EXPECT_EQ(hexText(*state.gen2(3, {{13, 2}}, 49)), "11 02 12 03 13 00 00 14 0C 02 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(hexText(*state.gen2(3, {{13, 2}}, 50)), "00");
    EXPECT_TRUE(valueOf(bench.device->SetupKeyboardGroups(7)));
    state = bench.sim.snapshot();
    EXPECT_EQ(hexText(*state.gen2(3, {{13, 7}}, 49)), "11 00 12 03 13 00 00 14 0C 02 00 00 00 00 00 00 00 00 00 00");
    // Keyboard group writes send no save.
    EXPECT_EQ(bench.settledRequestCount(), 2u); // no save

    EXPECT_TRUE(valueOf(bench.device->SetUSBHID(1, true)));
    EXPECT_EQ(hexText(*bench.sim.snapshot().gen2(4, {{3, 3}, {4, 1}}, 21)), "01");
    EXPECT_TRUE(valueOf(bench.device->SetUSBHID(1, false)));
    // body(4) is the fifth request: two keyboard writes, the first HID write, its save, then this
    // one.
    EXPECT_EQ(hexText(bench.body(4)), "10 04 02 07 04 02 03 03 04 01 06 03 01 03 15 00");
    EXPECT_TRUE(eventually([&] { return saves(bench) == 2; }));
}
