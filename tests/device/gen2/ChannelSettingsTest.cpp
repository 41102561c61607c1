/*
 * Checks the channel-setting stream codec and the device's reads and writes of single settings.
 * decoded runs decodeChannelSettings over a chosen starting record, so a test sees both what a
 * stream changes and what it leaves alone. levelEntry and panEntry are checked by encoding a value
 * and decoding the entry back. The operation tests drive the device against the simulator: values
 * must round-trip on each side of a channel, numbers out of range are refused before anything is
 * sent, and only replies that state a value produce one.
 */
#include "support/Gen2Bench.h"

#include "device/gen2/ChannelSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Gen2Test;
using Corvane::ChannelSettings;

namespace
{

// Data type given to overrideReply so replaced answers match channel reads.
constexpr int channelType = 10;

// Decodes into a copy of start, so fields the stream never names keep start's values.
ChannelSettings decoded(const char* stream, ChannelSettings start = {})
{
    Corvane::decodeChannelSettings(start, hex(stream));
    return start;
}

// A record with every field away from its starting value.
ChannelSettings everythingSet()
{
    ChannelSettings s;
    s.mute = s.highImpedance = s.phantomPower = s.tag4Flag = s.stereo = s.solo = true;
    s.tag7Flag = s.tag8Flag = s.tag15Flag = true;
    s.level = -3.0;
    s.tag17Value = 1.0;
    s.tag18Value = 2.0;
    s.pan = 5.0;
    return s;
}

} // namespace

// Each expected record is a default one with the listed changes applied, so any field touched
// unexpectedly fails the comparison.
TEST(ChannelSettings, StreamsDecodeEntryByEntry)
{
    const struct
    {
        const char* stream;
        std::function<void(ChannelSettings&)> expect; // the changes from a zero record
    } cases[] = {
        {"01 01 02 00 03 01 05 00 06 00 10 7F 74 00 13 7F 7F 6C",
         [](ChannelSettings& s) {
             // Tags 2, 5 and 6 carry 00 and leave their fields false; only the 01 entries and the
             // two wide values change the record.
             s.mute = s.phantomPower = true;
             s.level = -6.0;
             s.pan = -20.0;
         }},
        {"10 7E 00 00", [](ChannelSettings& s) { s.level = -128.0; }},
        {"10 01 7F 7F", [](ChannelSettings& s) { s.level = 127.99609375; }},
        {"10 00 0C 00", [](ChannelSettings& s) { s.level = 6.0; }},
        {"10 7F 7F 00", [](ChannelSettings& s) { s.level = -0.5; }},
        {"11 7E 00 00 12 7E 00 00 13 7E 00 00",
         [](ChannelSettings& s) {
             // The bytes that give level -128.0 read as 128.0 for tags 17 and 18 and as 32768.0
             // for pan, so each numeric tag has its own scale and sign.
             s.tag17Value = 128.0;
             s.tag18Value = 128.0;
             s.pan = 32768.0;
         }},
        {"04 01 07 7F 08 01 0F 40",
         [](ChannelSettings& s) { s.tag4Flag = s.tag7Flag = s.tag8Flag = s.tag15Flag = true; }},
        {"81 01", [](ChannelSettings& s) { s.mute = true; }},   // tags read as 7 bits
        {"00 05 01 01", [](ChannelSettings& s) { s.mute = true; }}, // tag 0 takes one more byte
        {"0A 01 01", [](ChannelSettings& s) { s.mute = true; }},    // tags 9 to 14 stand alone
        {"14 01 01", [](ChannelSettings& s) { s.mute = true; }},    // and so do tags above 19
        {"01 01 01 00", [](ChannelSettings&) {}},                  // the later entry wins
        // An entry cut short ends the decoding; what came before it counts.
        {"01 01 10 7F", [](ChannelSettings& s) { s.mute = true; }},
        {"06 01 13 00 00", [](ChannelSettings& s) { s.solo = true; }},
        {"06 01 00", [](ChannelSettings& s) { s.solo = true; }},
        {"05", [](ChannelSettings&) {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stream);
        ChannelSettings expected;
        c.expect(expected);
        EXPECT_EQ(decoded(c.stream), expected);
    }
}

TEST(ChannelSettings, AbsentTagsKeepTheirValues)
{
    // An empty stream changes nothing. In 01 00 10 7F, mute is cleared but the cut-short level
    // entry leaves -3.0 in place.
    EXPECT_EQ(decoded("", everythingSet()), everythingSet());
    auto expected = everythingSet();
    expected.mute = false;
    EXPECT_EQ(decoded("01 00 10 7F", everythingSet()), expected);
}

// Level is fixed point in 1/256 steps from -128 to 127.99609375 (128 - 1/256). For -3.7: -3.7 x
// 256 = -947.2, truncated to -947, which reads back as -947 / 256 = -3.69921875. -0.001 x 256
// truncates to 0.
TEST(ChannelSettings, LevelEntriesAreClampedNeverWrappedAndNaNHasNone)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double level;
        const char* entry;
        double readBack;
    } cases[] = {
        {0.0, "10 00 00 00", 0.0},
        {6.0, "10 00 0C 00", 6.0},
        {-10.0, "10 7F 6C 00", -10.0},
        {-10.5, "10 7F 6B 00", -10.5},
        {-3.7, "10 7F 78 4D", -3.69921875}, // truncated toward zero
        {-0.001, "10 00 00 00", 0.0},
        {-128.0, "10 7E 00 00", -128.0},
        {127.99609375, "10 01 7F 7F", 127.99609375},
        // Beyond what the field carries: the nearest end, not the wrapped bits.
        {128.0, "10 01 7F 7F", 127.99609375},
        {1000.0, "10 01 7F 7F", 127.99609375},
        {inf, "10 01 7F 7F", 127.99609375},
        {-128.5, "10 7E 00 00", -128.0},
        {-200.0, "10 7E 00 00", -128.0},
        {-1e12, "10 7E 00 00", -128.0},
        {-inf, "10 7E 00 00", -128.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        const auto entry = Corvane::levelEntry(c.level);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(hexText(*entry), c.entry);
        EXPECT_EQ(decoded(c.entry).level, c.readBack);
    }
    // NaN gives an empty optional instead of an entry.
    EXPECT_FALSE(Corvane::levelEntry(std::nan("")).has_value());
}

// Pan is clamped to plus or minus 32767, since -32768 encodes but decodes as +32768.
TEST(ChannelSettings, PanEntriesAreClampedToWhatReadsBack)
{
    const struct
    {
        int pan;
        const char* entry;
    } cases[] = {
        {0, "13 00 00 00"},
        {1, "13 00 00 01"},
        {-1, "13 7F 7F 7F"},
        {32767, "13 01 7F 7F"},
        {-32767, "13 7E 00 01"},
        {-32768, "13 7E 00 01"}, // would read back as +32768
        {40000, "13 01 7F 7F"},
        {std::numeric_limits<int>::min(), "13 7E 00 01"},
        {std::numeric_limits<int>::max(), "13 01 7F 7F"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pan);
        EXPECT_EQ(hexText(Corvane::panEntry(c.pan)), c.entry);
        EXPECT_EQ(decoded(c.entry).pan, static_cast<double>(std::clamp(c.pan, -32767, 32767)));
    }
}

// Request bodies are checked byte for byte; each write ends with its encoded setting, e.g. 10 7F
// 6B 00 is the -10.5 entry from the level table.
TEST(ChannelSettingOperations, RequestsAsTheInterfaceExpectsThem)
{
    Bench bench;
    EXPECT_EQ(valueOf(bench.device->VolumeLevel(2, 0, 3)), 0.0);
    EXPECT_EQ(hexText(bench.body(0)), "03 0A 02 07 04 02 10 02 11 03 04 01 01 05");
    EXPECT_TRUE(valueOf(bench.device->SetVolumeLevel(1, 1, 2, -10.5)));
    EXPECT_EQ(hexText(bench.body(1)), "10 0A 02 07 04 02 10 01 12 02 09 03 01 06 06 10 7F 6B 00");
    EXPECT_TRUE(valueOf(bench.device->SetMuteStatus(1, 0, 4, true)));
    EXPECT_EQ(hexText(bench.body(2)), "10 0A 02 07 04 02 10 01 11 04 07 03 01 04 05 01 01");
    EXPECT_EQ(bench.settledRequestCount(), 3u); // no save follows a channel write
}

// Each row pairs a setter and a getter with the entry tag the simulator stores it under; all rows
// use port 3, channel 2.
TEST(ChannelSettingOperations, EverySettingRoundTripsOnBothSides)
{
    using Device = SysEx2Device;
    const struct
    {
        const char* name;
        std::function<std::future<bool>(Device&, int, bool)> set;
        std::function<std::future<bool>(Device&, int)> get;
        uint8_t tag;
    } rows[] = {
        {"mute", [](Device& d, int o, bool v) { return d.SetMuteStatus(3, o, 2, v); },
         [](Device& d, int o) { return d.MuteStatus(3, o, 2); }, 1},
        {"stereo", [](Device& d, int o, bool v) { return d.SetStereoStatus(3, o, 2, v); },
         [](Device& d, int o) { return d.StereoStatus(3, o, 2); }, 5},
        {"phantom power", [](Device& d, int o, bool v) { return d.SetPhantomPowerStatus(3, o, 2, v); },
         [](Device& d, int o) { return d.PhantomPowerStatus(3, o, 2); }, 3},
        {"high impedance", [](Device& d, int o, bool v) { return d.SetHighImpedanceStatus(3, o, 2, v); },
         [](Device& d, int o) { return d.HighImpedanceStatus(3, o, 2); }, 2},
    };
    Bench bench;
    for (const auto& row : rows)
    {
        // Any isOutput other than 0 is the output side.
        for (int isOutput : {0, 1, 2, -1})
        {
            SCOPED_TRACE(std::string(row.name) + " isOutput " + std::to_string(isOutput));
            const bool output = isOutput != 0;
            EXPECT_TRUE(valueOf(row.set(*bench.device, isOutput, true)));
            // After a set to true, the simulator's entry for that side holds the single byte 1.
            EXPECT_EQ(bench.sim.snapshot().audio.entry(3, output, 2, row.tag), std::vector<uint8_t>{1});
            EXPECT_TRUE(valueOf(row.get(*bench.device, isOutput)));
            EXPECT_TRUE(valueOf(row.set(*bench.device, isOutput, false)));
            EXPECT_FALSE(valueOf(row.get(*bench.device, isOutput)));
            // The other side of the channel is untouched.
            EXPECT_EQ(bench.sim.snapshot().audio.entry(3, !output, 2, row.tag), std::vector<uint8_t>{0});
        }
    }
    // Multiples of 1/256 read back exactly; channel 7's input side stays 0.0 throughout.
    for (double level : {-6.0, 12.5, -127.5})
    {
        SCOPED_TRACE(level);
        EXPECT_TRUE(valueOf(bench.device->SetVolumeLevel(2, 1, 7, level)));
        EXPECT_EQ(valueOf(bench.device->VolumeLevel(2, 1, 7)), level);
        EXPECT_EQ(valueOf(bench.device->VolumeLevel(2, 0, 7)), 0.0);
    }
}

TEST(ChannelSettingOperations, LevelsBeyondTheFieldAreClampedAndNaNRefused)
{
    Bench bench;
    // -500 and 128 lie outside the field and read back as its ends, -128.0 and 127.99609375.
    EXPECT_TRUE(valueOf(bench.device->SetVolumeLevel(1, 0, 1, -500.0)));
    EXPECT_EQ(valueOf(bench.device->VolumeLevel(1, 0, 1)), -128.0);
    EXPECT_TRUE(valueOf(bench.device->SetVolumeLevel(1, 0, 1, 128.0)));
    EXPECT_EQ(valueOf(bench.device->VolumeLevel(1, 0, 1)), 127.99609375);

    CapturedLog log;
    const size_t before = bench.sim.requestCount();
    // NaN is refused before sending: the result is false, one error line names the setter, and no
    // request goes out.
    EXPECT_FALSE(valueOf(bench.device->SetVolumeLevel(1, 0, 1, std::nan(""))));
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::SetVolumeLevel refused", "not a number"}), 1u);
    EXPECT_EQ(bench.settledRequestCount(), before);
}

// Values below 0 or of 128 and up do not fit one argument byte. Each of the four calls logs its
// own line: setters return false, getters give a broken future, and nothing is sent.
TEST(ChannelSettingOperations, NumbersAnArgumentByteCannotCarryAreRefused)
{
    const struct
    {
        int port;
        int channel;
        const char* what;
    } cases[] = {{130, 2, "audio port 130"}, {2, 130, "channel 130"}, {-1, 2, "audio port -1"}, {2, 128, "channel 128"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bench bench;
        CapturedLog log;
        EXPECT_FALSE(valueOf(bench.device->SetMuteStatus(c.port, 0, c.channel, true)));
        EXPECT_FALSE(valueOf(bench.device->SetVolumeLevel(c.port, 1, c.channel, 1.0)));
        EXPECT_TRUE(endsBroken(bench.device->StereoStatus(c.port, 0, c.channel)));
        EXPECT_TRUE(endsBroken(bench.device->VolumeLevel(c.port, 1, c.channel)));
        EXPECT_EQ(log.count(levelError, {c.what, "does not fit"}), 4u);
        EXPECT_EQ(bench.settledRequestCount(), 0u);
    }
}

TEST(ChannelSettingOperations, OnlyAStatedSettingIsAnswered)
{
    Bench bench;
    // An Ack to a read states nothing: no 0.0 dB, no false.
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->VolumeLevel(1, 0, 1)));
    bench.sim.queueBehaviour(SimBehaviour::error(1));
    EXPECT_TRUE(endsBroken(bench.device->MuteStatus(1, 0, 1)));
    // A RetParmVal without a value block is not read either.
    overrideReply(bench, channelType, 5, std::nullopt);
    EXPECT_TRUE(endsBroken(bench.device->PhantomPowerStatus(1, 0, 1)));
    // A stream that lacks the tag: the channel's starting value.
    overrideReply(bench, channelType, 5, std::map<uint8_t, std::vector<uint8_t>>{{5, hex("01 01")}});
    EXPECT_EQ(valueOf(bench.device->VolumeLevel(1, 0, 1)), 0.0);
    overrideReply(bench, channelType, 5, std::map<uint8_t, std::vector<uint8_t>>{{5, hex("01 01")}});
    EXPECT_TRUE(valueOf(bench.device->MuteStatus(1, 0, 1)));
    overrideReply(bench, channelType, 6, std::map<uint8_t, std::vector<uint8_t>>{{5, hex("01 01")}});
    EXPECT_FALSE(valueOf(bench.device->MuteStatus(1, 1, 1))); // the output side reads parameter 6
}

TEST(ChannelSettingOperations, WritesAreTrueOnlyForAnAckWithoutError)
{
    Bench bench;
    // An Ack carrying error 1 makes a write false; error 0 makes it true.
    bench.sim.queueBehaviour(SimBehaviour::error(1));
    EXPECT_FALSE(valueOf(bench.device->SetMuteStatus(1, 0, 1, true)));
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(valueOf(bench.device->SetHighImpedanceStatus(1, 0, 1, true)));
    // The interface refuses a channel it does not have.
    EXPECT_FALSE(valueOf(bench.device->SetStereoStatus(1, 0, 99, true)));
}
