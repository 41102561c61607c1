// Byte layouts of the first-generation audio replies and set payloads,
// checked against readable fixtures without an interface.

#include "support/Hex.h"

#include "device/gen1/AudioWire.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace Corvane;
using R = SysEx1AudioRecords;

namespace
{
// Parses the hex fixture, wraps the bytes in a ReplyReader and runs the given decoder on it, so
// each check reads a fixture in one line. The byte vector lives until the decoder returns.
template <typename T>
T decode(T (*decoder)(ReplyReader&), const std::string& fixture)
{
    const auto bytes = hex(fixture);
    ReplyReader reader(bytes, "test");
    return decoder(reader);
}

// A format record with only the two settings and the block in force filled in; every block stays
// at its default.
R::AudioGlobalParm formatWith(uint8_t a, uint8_t b, uint8_t active)
{
    R::AudioGlobalParm parm;
    parm.settingA = a;
    parm.settingB = b;
    parm.activeBlock = active;
    return parm;
}
} // namespace

TEST(Gen1AudioWire, FormatRepliesOfBothFormsFillTenBlocks)
{
    R::AudioGlobalParm expected = formatWith(7, 8, 2);
    expected.blocks[0] = {1, 2, 3};
    expected.blocks[1] = {2, 3, 3};

    testing::internal::CaptureStdout();
    // In this form each block is followed by an extra zero byte, which the global parameter form
    // lacks.
    const auto fromConfig = decode(AudioWire::decodeConfigInfo, "01 00 00 07 00 00 08 02 02 01 02 03 00 02 03 03 00");
    // Decoding prints each block to stdout, so the output is captured and compared.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1 depth and rate 2 3\n2 depth and rate 3 3\n");
    EXPECT_EQ(fromConfig, expected);

    // Only the global form carries a global word.
    expected.globalWord = 5;
    EXPECT_EQ(decode(AudioWire::decodeGlobalParm, "01 00 05 00 00 07 00 00 08 02 02 01 02 03 02 03 03"), expected);
    // The word is two 7-bit bytes with the high byte first: 0x01 * 128 + 0x02 = 130.
    EXPECT_EQ(decode(AudioWire::decodeGlobalParm, "01 01 02 00 00 07 00 00 08 02 00").globalWord, 130);

    // Twelve blocks announced and carried: the first ten are kept.
    std::string twelve = "01 00 00 00 00 07 00 00 08 02 0C";
    for (int k = 1; k <= 12; ++k)
        twelve += " " + hexText({static_cast<uint8_t>(k), 24, 4});
    testing::internal::CaptureStdout();
    const auto many = decode(AudioWire::decodeGlobalParm, twelve);
    // The printed blocks are captured only to keep them out of the test output.
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(many.blocks.size(), 10u);
    // Block k was written as {k, 24, 4}, so the tenth block kept is {10, 24, 4}.
    EXPECT_EQ(many.blocks[9], (R::AudioConfigBlock{10, 24, 4}));
}

TEST(Gen1AudioWire, FormatPayloadsKeepTheirFixedZeros)
{
    const auto parm = formatWith(7, 8, 2);
    // The two forms differ only in the number of zero bytes before settingA: four in the global
    // form, two in the configuration form.
    EXPECT_EQ(hexText(AudioWire::globalParmPayload(parm)), "01 00 00 00 00 07 00 00 08 02");
    EXPECT_EQ(hexText(AudioWire::configInfoPayload(parm)), "01 00 00 07 00 00 08 02");
    const auto other = formatWith(5, 6, 2);
    EXPECT_EQ(hexText(AudioWire::globalParmPayload(other)), "01 00 00 00 00 05 00 00 06 02");
    EXPECT_EQ(hexText(AudioWire::configInfoPayload(other)), "01 00 00 05 00 00 06 02");
}

TEST(Gen1AudioWire, ClockRepliesKeepFiveEntries)
{
    // One entry is announced, and the list is padded with default entries up to five.
    const auto parm = decode(AudioWire::decodeClockParm, "01 02 01 05 06 07");
    EXPECT_EQ(parm.source, 2);
    EXPECT_EQ(parm.clocks, (std::vector<R::AudioClockEntry>{{5, 6, 7}, {}, {}, {}, {}}));
    EXPECT_EQ(hexText(AudioWire::versionedByte(parm.source)), "01 02");
    // Six entries are announced and carried, and only the first five are kept.
    const auto six = decode(AudioWire::decodeClockParm, "01 03 06 01 01 01 02 02 02 03 03 03 04 04 04 05 05 05 06 06 06");
    EXPECT_EQ(six.clocks.size(), 5u);
    EXPECT_EQ(six.clocks[4], (R::AudioClockEntry{5, 5, 5}));
    EXPECT_EQ(decode(AudioWire::decodeClockInfo, "01 03"), 3);
}

TEST(Gen1AudioWire, ChannelControlsReadTheirFlaggedValues)
{
    // Each value is three 7-bit bytes, sign-extended from 21 bits: 7E 00 01 is 126 * 16384 + 1 =
    // 2064385, and 2064385 - 2097152 = -32767.
    const auto value = decode(AudioWire::decodeControlDetail, "01 00 03 00 02 06 03 7E 00 01 00 00 00 01");
    EXPECT_EQ(value, (R::AudioControlDetailValue{3, 0, 2, 0x03, -32767, 0, true, false, false, false}));
    // 7F 6C 00 is 2080768 + 13824 = 2094592, and 2094592 - 2097152 = -2560.
    EXPECT_EQ(decode(AudioWire::decodeControlDetail, "01 00 03 00 02 06 03 7F 6C 00 7F 7F 7F 00").level, -2560);
    // Another detail kind: nothing after it is read, not even a flags byte.
    EXPECT_EQ(decode(AudioWire::decodeControlDetail, "01 00 03 01 02 05"),
              (R::AudioControlDetailValue{3, 1, 2, 0, 0, 0, false, false, false, false}));

    R::AudioControlDetailValue switches{3, 0, 2, 0x12, 0, 0, true, false, false, false};
    EXPECT_EQ(hexText(AudioWire::controlDetailPayload(switches)), "01 00 03 00 02 06 12 01 00");
    // Sign-extended, so what was read goes back byte for byte.
    const auto levels = decode(AudioWire::decodeControlDetail, "01 00 03 00 02 06 01 7F 7F 7F 7E 00 00");
    // 7E 00 00 gives 2064384 - 2097152 = -32768, and writing it back yields the same three bytes.
    EXPECT_EQ(levels.secondValue, -32768);
    EXPECT_EQ(hexText(AudioWire::controlDetailPayload(levels)), "01 00 03 00 02 06 01 7F 7F 7F 7E 00 00");
}

TEST(Gen1AudioWire, MetersBecomeDecibels)
{
    // Each meter is a 14-bit value against a 0 dB reference of 8192 (40 00). So 20 00 = 4096 gives
    // 20 * log10(0.5) ≈ -6.0206 dB.
    const auto ports = decode(AudioWire::decodePortMeters, "01 00 03 01 00 02 40 00 20 00");
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_DOUBLE_EQ(ports[0], 0.0);
    EXPECT_NEAR(ports[1], -6.0206, 1e-4);
    EXPECT_TRUE(decode(AudioWire::decodePortMeters, "01 00 03 01 00 00").empty());

    const auto mixer = decode(AudioWire::decodeMixerMeters, "01 00 01 01 01 00 03 40 00 20 00 00 00");
    ASSERT_EQ(mixer.size(), 3u);
    EXPECT_NEAR(mixer[1], -6.0206, 1e-4);
    // A reading of 0 counts as 1, giving 20 * log10(1 / 8192) ≈ -78.2678 dB instead of the log of
    // zero.
    EXPECT_NEAR(mixer[2], -78.2678, 1e-4);
    EXPECT_DOUBLE_EQ(AudioWire::meterLevel(0), AudioWire::meterLevel(1));
    // The largest 14-bit value, 16383, gives 20 * log10(16383 / 8192) ≈ 6.0201 dB.
    EXPECT_NEAR(AudioWire::meterLevel(16383), 6.0201, 1e-4);
    EXPECT_EQ(decode(AudioWire::decodeScene, "01 00 00 02"), 2);
}

TEST(Gen1AudioWire, PortAndPatchbayRecordsRoundTrip)
{
    EXPECT_EQ(decode(AudioWire::decodeAudioPort, "00 00 02 07 06 08"), (R::AudioPortParm{2, 7, 6, 8}));
    // The two payloads differ only in the port id and in the name's last character, USB1 against
    // USB2.
    EXPECT_EQ(hexText(AudioWire::audioPortPayload({1, 0, 8, 8})), "01 00 01 00 08 08 00 0F 04 55 53 42 31 01 05");
    EXPECT_EQ(hexText(AudioWire::audioPortPayload({2, 0, 8, 8})), "01 00 02 00 08 08 00 0F 04 55 53 42 32 01 05");

    const auto patchbay = decode(AudioWire::decodePatchbay, "01 00 03 02 00 01 00 03 05 02 00 03");
    EXPECT_EQ(patchbay.patchBlockCount, 2);
    // The record always holds 16 blocks; those past the count stay at their defaults, and the
    // payload writes back only the counted ones.
    ASSERT_EQ(patchbay.patchBlocks.size(), 16u);
    EXPECT_EQ(patchbay.patchBlocks[0], (R::PatchBlock{0, 1, 3}));
    EXPECT_EQ(patchbay.patchBlocks[2], R::PatchBlock{});
    EXPECT_EQ(hexText(AudioWire::patchbayPayload(patchbay)), "01 00 03 02 00 01 00 03 05 02 00 03");
    const auto empty = decode(AudioWire::decodePatchbay, "01 00 03 00");
    EXPECT_EQ(hexText(AudioWire::patchbayPayload(empty)), "01 00 03 00");

    std::vector<uint8_t> port;
    // Splits a value into two 7-bit bytes, high byte first: 200 = 1 * 128 + 72, giving 01 48.
    AudioWire::putFourteen(port, 200);
    EXPECT_EQ(hexText(port), "01 48");
}

TEST(Gen1AudioWire, MixerLayoutRecordsRoundTrip)
{
    const std::vector<R::MixerPortParm> ports{{1, 8, 2}, {2, 8, 2}, {3, 8, 6}};
    EXPECT_EQ(hexText(AudioWire::mixerPortsPayload(ports)), "01 03 00 01 08 02 00 02 08 02 00 03 08 06");
    EXPECT_EQ(decode(AudioWire::decodeMixerPorts, "01 03 00 01 08 02 00 02 08 02 00 03 08 06"), ports);
    // A zero count decodes to an empty list.
    EXPECT_TRUE(decode(AudioWire::decodeMixerPorts, "01 00").empty());

    EXPECT_EQ(decode(AudioWire::decodeMixerInput, "01 00 01 02 00 03 01"), (R::MixerInputParm{1, 2, 3, 1}));
    EXPECT_EQ(hexText(AudioWire::mixerInputPayload({1, 2, 3, 1})), "01 00 01 02 00 03 01");

    // A zero output count is followed by a name length of 3 and the three name bytes.
    const auto output = decode(AudioWire::decodeMixerOutput, "01 00 01 02 00 03 41 42 43");
    EXPECT_TRUE(output.mixerOutputs.empty());
    EXPECT_EQ(output.name, hex("41 42 43"));
    R::MixerOutputParm named{1, 2, {1, 2}, hex("41 42 43 44 45")};
    // The payload always names the output "Mix" with length 3, whatever name the record holds.
    EXPECT_EQ(hexText(AudioWire::mixerOutputPayload(named)), "01 00 01 02 02 01 02 03 4D 69 78");
}

TEST(Gen1AudioWire, MixerControlsUseTheWidthsOfTheirForm)
{
    // In this form the level is 16 bits wide, and its first byte adds only its low two bits. So 03
    // and 7F both give 3 * 16384 + 108 * 128 = 62976, which read as a signed 16-bit value is
    // -2560.
    EXPECT_EQ(decode(AudioWire::decodeMixerInputControl, "01 00 01 01 02 01 03 6C 00").level, -2560);
    EXPECT_EQ(decode(AudioWire::decodeMixerInputControl, "01 00 01 01 02 01 7F 6C 00").level, -2560);

    const auto panned = decode(AudioWire::decodeMixerInputControl, "01 00 01 01 02 42 01 7F 7F 01 09");
    EXPECT_TRUE(panned.mute);
    EXPECT_EQ(panned.pan, -127);
    EXPECT_EQ(panned.panExtra, 9);
    EXPECT_EQ(hexText(AudioWire::mixerInputControlPayload(panned)), "01 00 01 01 02 42 01 7F 7F 01 09");
    // A form byte of 00 carries no values after it.
    EXPECT_EQ(hexText(AudioWire::mixerInputControlPayload({1, 1, 2, 0})), "01 00 01 01 02 00");

    const auto output = decode(AudioWire::decodeMixerOutputControl, "01 00 01 01 04 00 00 05");
    EXPECT_TRUE(output.solo);
    EXPECT_EQ(output.mixerInputNumber, 0);
    // Solo is read as true from the byte 05 and written back as 01.
    EXPECT_EQ(hexText(AudioWire::mixerOutputControlPayload(output)), "01 00 01 01 04 00 00 01");
    EXPECT_TRUE(decode(AudioWire::decodeMixerInputControl, "01 00 01 01 02 04 01").solo);
    EXPECT_EQ(hexText(AudioWire::scenePayload(2)), "01 7F 02");
}

TEST(Gen1AudioWire, RepliesShorterThanTheyAnnounceAreRefused)
{
    const struct
    {
        const char* what;
        std::function<void(ReplyReader&)> decoder;
        const char* fixture;
    } cases[] = {
        {"format cut in its header", [](ReplyReader& r) { AudioWire::decodeConfigInfo(r); }, "01 00 00 07 00 00"},
        {"format short of its blocks", [](ReplyReader& r) { AudioWire::decodeGlobalParm(r); },
         "01 00 05 00 00 07 00 00 08 02 02 01 02 03"},
        {"clock short of its entries", [](ReplyReader& r) { AudioWire::decodeClockParm(r); }, "01 02 02 05 06 07"},
        {"clock info without source", [](ReplyReader& r) { AudioWire::decodeClockInfo(r); }, "01"},
        {"channel short of its flagged values", [](ReplyReader& r) { AudioWire::decodeControlDetail(r); },
         "01 00 03 00 02 06 03 7E 00 01 00 00 00"},
        {"port meters short of their count", [](ReplyReader& r) { AudioWire::decodePortMeters(r); },
         "01 00 03 01 00 02 40 00"},
        {"audio port cut", [](ReplyReader& r) { AudioWire::decodeAudioPort(r); }, "01 00 02 07 06"},
        {"patchbay short of its blocks", [](ReplyReader& r) { AudioWire::decodePatchbay(r); },
         "01 00 03 02 00 01 00 03"},
        {"patchbay of seventeen blocks", [](ReplyReader& r) { AudioWire::decodePatchbay(r); }, "01 00 03 11"},
        {"mixer ports short of their count", [](ReplyReader& r) { AudioWire::decodeMixerPorts(r); },
         "01 02 00 01 08 02"},
        {"mixer input cut", [](ReplyReader& r) { AudioWire::decodeMixerInput(r); }, "01 00 01 02 00 03"},
        {"mixer output short of its name", [](ReplyReader& r) { AudioWire::decodeMixerOutput(r); },
         "01 00 01 02 01 01 03 4D"},
        {"mixer input control short of its pan", [](ReplyReader& r) { AudioWire::decodeMixerInputControl(r); },
         "01 00 01 01 02 40 00 00"},
        {"mixer output control short of its solo", [](ReplyReader& r) { AudioWire::decodeMixerOutputControl(r); },
         "01 00 01 01 04 00"},
        {"mixer meters short of their count", [](ReplyReader& r) { AudioWire::decodeMixerMeters(r); },
         "01 00 01 01 01 00 02 40 00"},
        {"scene cut", [](ReplyReader& r) { AudioWire::decodeScene(r); }, "01 00 00"},
    };
    // Every fixture stops short of what its own header announces, or announces more patch blocks
    // than fit, and must throw ShortReplyError rather than return a partly filled record.
    for (const auto& c : cases)
    {
        const auto bytes = hex(c.fixture);
        ReplyReader reader(bytes, "test");
        EXPECT_THROW(c.decoder(reader), ShortReplyError) << c.what;
    }
}

TEST(Gen1AudioWire, RecordsThatWouldBreakTheFrameAreNotWritten)
{
    // An output number of 0x80, or a count of 128, cannot be carried in a 7-bit data byte.
    R::MixerOutputParm high{1, 1, {1, 0x80}, {}};
    EXPECT_THROW(AudioWire::mixerOutputPayload(high), std::invalid_argument);
    R::MixerOutputParm many{1, 1, std::vector<uint8_t>(128, 1), {}};
    EXPECT_THROW(AudioWire::mixerOutputPayload(many), std::invalid_argument);
    // 127 outputs is the most that still fits.
    many.mixerOutputs.pop_back();
    EXPECT_NO_THROW(AudioWire::mixerOutputPayload(many));
    EXPECT_THROW(AudioWire::mixerPortsPayload(std::vector<R::MixerPortParm>(128)), std::invalid_argument);

    R::AudioPatchbayParm patchbay;
    patchbay.patchBlockCount = 17;
    EXPECT_THROW(AudioWire::patchbayPayload(patchbay), std::invalid_argument);
    // A count larger than the number of blocks the record holds is refused too.
    patchbay.patchBlockCount = 3;
    patchbay.patchBlocks.resize(2);
    EXPECT_THROW(AudioWire::patchbayPayload(patchbay), std::invalid_argument);
}
