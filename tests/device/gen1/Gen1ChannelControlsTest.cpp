/*
 * Checks how the first-generation audio channel operations read and write a simulated channel
 * record addressed by three numbers. A read sends one get-control request and decodes the level, a
 * second value and mute. Switch and level changes first read the record and then send it back
 * whole with one value changed, so a failed or refused read ends before any write. Levels travel
 * as signed counts of 1/256 dB, and levels that would overflow are refused before any traffic.
 */
#include "Gen1AudioTestSupport.h"

#include <cmath>
#include <limits>

using namespace Corvane;

namespace
{
constexpr uint8_t getControl = 0x4A;
constexpr uint8_t setControl = 0x4B;

// With flags 0x03, level and mute can be read and set, while phantom and stereo writes are refused
// as values the channel does not report.
Sim::Gen1ChannelControl levelAndMute(int16_t level, int16_t second, bool mute)
{
    Sim::Gen1ChannelControl control;
    control.flags = 0x03;
    control.level = level;
    control.secondValue = second;
    control.mute = mute;
    return control;
}
} // namespace

TEST_F(Gen1AudioTest, ChannelReadsAnswerTheValuesTheChannelReports)
{
    set([](SimState& s) { s.gen1Audio.channels[{3, 0, 2}] = levelAndMute(-2560, 5, true); });
    EXPECT_DOUBLE_EQ(wait(api().VolumeLevel(3, 0, 2)), -10.0);
    EXPECT_TRUE(wait(api().MuteStatus(3, 0, 2)));
    EXPECT_FALSE(wait(api().PhantomPowerStatus(3, 0, 2)));
    // The get request carries the channel's numbers 3/0/2 after a leading 00.
    EXPECT_EQ(hexText(sent(getControl).at(0)), "00 03 00 02");

    set([](SimState& s) { s.gen1Audio.channels[{3, 0, 2}].detailKind = 5; });
    EXPECT_DOUBLE_EQ(wait(api().VolumeLevel(3, 0, 2)), 0.0);
    EXPECT_FALSE(wait(api().MuteStatus(3, 0, 2)));
}

TEST_F(Gen1AudioTest, EverySwitchOfAChannelRoundTrips)
{
    const struct
    {
        const char* name;
        std::function<std::future<bool>(bool)> change;
        std::function<std::future<bool>()> read;
    } switches[] = {
        {"mute", [&](bool on) { return api().SetMuteStatus(1, 1, 2, on); }, [&] { return api().MuteStatus(1, 1, 2); }},
        {"phantom", [&](bool on) { return api().SetPhantomPowerStatus(1, 1, 2, on); },
         [&] { return api().PhantomPowerStatus(1, 1, 2); }},
        {"impedance", [&](bool on) { return api().SetHighImpedanceStatus(1, 1, 2, on); },
         [&] { return api().HighImpedanceStatus(1, 1, 2); }},
        {"stereo", [&](bool on) { return api().SetStereoStatus(1, 1, 2, on); },
         [&] { return api().StereoStatus(1, 1, 2); }},
    };
    // Each switch is turned on and then off, with a read after each change, so a value stuck in
    // either state fails.
    for (const auto& s : switches)
    {
        EXPECT_TRUE(wait(s.change(true))) << s.name;
        EXPECT_TRUE(wait(s.read())) << s.name;
        EXPECT_TRUE(wait(s.change(false))) << s.name;
        EXPECT_FALSE(wait(s.read())) << s.name;
    }
    EXPECT_TRUE(wait(api().SetVolumeLevel(1, 1, 2, -12.5)));
    EXPECT_DOUBLE_EQ(wait(api().VolumeLevel(1, 1, 2)), -12.5);
    EXPECT_EQ(state().gen1Audio.channels.at({1, 1, 2}).flags, 0x1F);
}

TEST_F(Gen1AudioTest, LevelsAreSentInUnitsOfOneTwoHundredFiftySixthDecibel)
{
    // Each case's bytes are three 7-bit groups of the signed 1/256 dB count, high group first. For
    // -10 dB the count is -2560, and the groups are (-2560 >> 14) & 0x7F = 7F, (-2560 >> 7) & 0x7F
    // = 6C, and -2560 & 0x7F = 00. Fractions drop toward zero, so -0.3 gives -76, sent as 7F 7F
    // 34. Every level at or below -60 sends -32767 (7E 00 01), but the error line appears only
    // below -128.
    const struct
    {
        double level;
        const char* bytes;
        bool lowLine;
    } cases[] = {
        {0, "00 00 00", false},    {6, "00 0C 00", false},     {-10, "7F 6C 00", false},
        {-59.9, "7F 08 1A", false}, {-60, "7E 00 01", false},  {-0.3, "7F 7F 34", false},
        {127.99, "01 7F 7D", false}, {-128, "7E 00 01", true}, {-200, "7E 00 01", true},
    };
    set([](SimState& s) { s.gen1Audio.channels[{3, 0, 2}] = levelAndMute(0, -1, false); });
    for (const auto& c : cases)
    {
        logs.clear();
        EXPECT_TRUE(wait(api().SetVolumeLevel(3, 0, 2, c.level))) << c.level;
        // The first seven bytes come before the level. The tail 7F 7F 7F 00 is the second value -1
        // and mute off, sent back as read.
        const auto payload = sent(setControl).back();
        EXPECT_EQ(hexText(std::vector<uint8_t>(payload.begin() + 7, payload.end())),
                  std::string(c.bytes) + " 7F 7F 7F 00")
            << c.level;
        EXPECT_EQ(logs.has(LogLevel::ERROR, "Input too low, setting to -128"), c.lowLine) << c.level;
    }
}

TEST_F(Gen1AudioTest, ASwitchGoesBackWithEveryOtherValueAsRead)
{
    set([](SimState& s) { s.gen1Audio.channels[{3, 0, 2}] = levelAndMute(-2560, -1, false); });
    EXPECT_TRUE(wait(api().SetMuteStatus(3, 0, 2, true)));
    // The level 7F 6C 00 and the second value 7F 7F 7F go back as read, and only the final mute
    // byte becomes 01.
    EXPECT_EQ(hexText(sent(setControl).at(0)), "01 00 03 00 02 06 03 7F 6C 00 7F 7F 7F 01");
}

TEST_F(Gen1AudioTest, AChannelValueTheChannelDoesNotReportIsNotClaimedAsSet)
{
    set([](SimState& s) {
        s.gen1Audio.channels[{3, 0, 2}] = levelAndMute(0, 0, false);
        s.gen1Audio.channels[{3, 0, 1}].detailKind = 5;
    });
    // Phantom and stereo are absent from flags 0x03, and 3/0/1 has detailKind 5, so all four
    // writes fail after the read alone.
    EXPECT_FALSE(wait(api().SetPhantomPowerStatus(3, 0, 2, true)));
    EXPECT_FALSE(wait(api().SetStereoStatus(3, 0, 2, true)));
    EXPECT_FALSE(wait(api().SetMuteStatus(3, 0, 1, true)));
    EXPECT_FALSE(wait(api().SetVolumeLevel(3, 0, 1, -3)));
    EXPECT_TRUE(logs.hasFragment(LogLevel::ERROR, "SetPhantomPowerStatus: channel 3/0/2 does not report this value"));
    EXPECT_EQ(sentCountOf(setControl), 0u);
    EXPECT_EQ(state().gen1Audio.channels.at({3, 0, 2}).flags, 0x03);
}

TEST_F(Gen1AudioTest, LevelsThatWouldWrapAreRefusedBeforeAnythingIsSent)
{
    // 128 dB is 32768 units, one past the int16_t level's range, whereas 127.99 passes in the
    // table above.
    EXPECT_FALSE(wait(api().SetVolumeLevel(1, 0, 1, 128.0)));
    EXPECT_FALSE(wait(api().SetVolumeLevel(1, 0, 1, 1000.0)));
    EXPECT_FALSE(wait(api().SetVolumeLevel(1, 0, 1, std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
}

TEST_F(Gen1AudioTest, ChannelOperationsAnswerTheirDefaultsWhenAReadFails)
{
    next(SimBehaviour::silent());
    EXPECT_DOUBLE_EQ(wait(api().VolumeLevel(1, 0, 1)), 0.0);
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for GetAudioControlDetailValue"));
    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().StereoStatus(1, 0, 1)));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout waiting for GetAudioControlDetailValue"));
    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().SetMuteStatus(1, 0, 1, true)));
    next(SimBehaviour::malformed());
    EXPECT_FALSE(wait(api().SetHighImpedanceStatus(1, 0, 1, true)));
    next(SimBehaviour::malformed());
    EXPECT_FALSE(wait(api().MuteStatus(1, 0, 1)));
    next(SimBehaviour::error(1));
    EXPECT_FALSE(wait(api().SetStereoStatus(1, 0, 1, true))) << "a refused read is a failed read";
    EXPECT_EQ(sentCountOf(setControl), 0u) << "nothing is written after a failed read";

    // Here the read is answered and only the write that follows goes silent or is refused.
    next(SimBehaviour::answer());
    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().SetMuteStatus(1, 0, 1, true)));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for SetAudioControlDetailValue"));
    next(SimBehaviour::answer());
    next(SimBehaviour::error(3));
    EXPECT_FALSE(wait(api().SetMuteStatus(1, 0, 1, true))) << "a refused write is not reported as done";
}

TEST_F(Gen1AudioTest, PortMetersAskForOneSideOfAPort)
{
    set([](SimState& s) {
        // Key {3,2} is read for the destination and {3,1} for the source, as the requests 00 03 02
        // and 00 03 01 show. The expected decibels fit 20·log10(value/8192) with 0 taken as 1. So
        // 8192 gives 0.0, 4096 gives -6.0206, and 1/8192 gives -78.2678.
        s.gen1Audio.portMeters[{3, 2}] = {8192, 4096};
        s.gen1Audio.portMeters[{3, 1}] = {0};
    });
    const auto destination = wait(api().AudioPortDestinationMeters(3));
    ASSERT_EQ(destination.size(), 2u);
    EXPECT_DOUBLE_EQ(destination[0], 0.0);
    EXPECT_NEAR(destination[1], -6.0206, 1e-4);
    EXPECT_NEAR(wait(api().AudioPortSourceMeters(3)).at(0), -78.2678, 1e-4);
    EXPECT_EQ(hexText(sent(0x3E).at(0)), "00 03 02");
    EXPECT_EQ(hexText(sent(0x3E).at(1)), "00 03 01");

    // Unlike channel reads, a short meter reply throws ShortReplyError through the future.
    next(SimBehaviour::malformed());
    EXPECT_THROW(wait(api().AudioPortSourceMeters(3)), ShortReplyError);
}
