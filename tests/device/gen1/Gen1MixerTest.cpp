/*
 * Checks the first-generation mixer, meter and scene calls against the simulator. Each test seeds
 * control, meter or scene values in SimState, calls the API and waits, then compares the answer
 * with the hex of the payloads sent and the log. A control write sends the control back with every
 * other value as read. SimBehaviour values queued with next shape the following replies in order,
 * making them silent, malformed or errors, to check the defaults and false answers on failure.
 */
#include "Gen1AudioTestSupport.h"

#include <limits>

using namespace Corvane;

namespace
{
// Command codes of the input and output control writes, counted and read back from the sent
// payloads.
constexpr uint8_t setInputControl = 0x5D;
constexpr uint8_t setOutputControl = 0x5F;

// Builds a simulated mixer control with the given flags, level and mute; other fields keep their
// defaults.
Sim::Gen1MixerControl control(uint8_t flags, int16_t level = 0, bool mute = false)
{
    Sim::Gen1MixerControl c;
    c.flags = flags;
    c.level = level;
    c.mute = mute;
    return c;
}

// Hex of the payload from index from onwards; from must not exceed the payload's size.
std::string tail(const std::vector<uint8_t>& payload, std::size_t from)
{
    return hexText(std::vector<uint8_t>(payload.begin() + static_cast<std::ptrdiff_t>(from), payload.end()));
}
} // namespace

TEST_F(Gen1AudioTest, MixerInputReadsAnswerTheValuesTheControlReports)
{
    set([](SimState& s) { s.gen1Audio.inputControls[{1, 1, 2}] = control(0x13, -2560, true); });
    // -2560 / 256 = -10.0, so the raw level counts 1/256 steps.
    EXPECT_DOUBLE_EQ(wait(api().MixerInputLevel(1, 1, 2)), -10.0);
    EXPECT_TRUE(wait(api().MixerInputMute(1, 1, 2)));
    EXPECT_FALSE(wait(api().MixerInputStereo(1, 1, 2)));
    EXPECT_FALSE(wait(api().MixerInputSolo(1, 1, 2)));
    EXPECT_EQ(hexText(sent(0x5C).at(0)), "00 01 01 02");

    set([](SimState& s) { s.gen1Audio.inputControls[{1, 1, 2}].level = -32767; });
    // -32767 / 256 = -127.99609375, so the read level is not clamped.
    EXPECT_DOUBLE_EQ(wait(api().MixerInputLevel(1, 1, 2)), -127.99609375);
}

TEST_F(Gen1AudioTest, EveryMixerControlRoundTrips)
{
    EXPECT_TRUE(wait(api().SetMixerInputLevel(2, 1, 3, -7)));
    EXPECT_DOUBLE_EQ(wait(api().MixerInputLevel(2, 1, 3)), -7.0);
    EXPECT_TRUE(wait(api().SetMixerInputMute(2, 1, 3, true)));
    EXPECT_TRUE(wait(api().MixerInputMute(2, 1, 3)));
    EXPECT_TRUE(wait(api().SetMixerInputStereo(2, 1, 3, true)));
    EXPECT_TRUE(wait(api().MixerInputStereo(2, 1, 3)));
    EXPECT_TRUE(wait(api().SetMixerInputSolo(2, 1, 3, true)));
    EXPECT_TRUE(wait(api().MixerInputSolo(2, 1, 3)));
    EXPECT_TRUE(wait(api().SetMixerInputPan(2, 1, 3, -40)));
    EXPECT_EQ(wait(api().MixerInputPan(2, 1, 3)), -40);
    EXPECT_FALSE(wait(api().MixerInputMute(2, 2, 3))) << "another mix keeps its own controls";

    EXPECT_TRUE(wait(api().SetMixerOutputLevel(2, -20)));
    EXPECT_DOUBLE_EQ(wait(api().MixerOutputLevel(2)), -20.0);
    EXPECT_TRUE(wait(api().SetMixerOutputMuteStatus(2, true)));
    EXPECT_TRUE(wait(api().MixerOutputMuteStatus(2)));
    EXPECT_EQ(hexText(sent(0x5E).at(0)), "00 02 01");
    // The write lands on outputControls {2, 1} only; {2, 2} keeps mute off.
    EXPECT_TRUE(state().gen1Audio.outputControls.at({2, 1}).mute);
    EXPECT_FALSE(state().gen1Audio.outputControls.at({2, 2}).mute);
}

TEST_F(Gen1AudioTest, MixerInputLevelsAreHeldWithinTheirRange)
{
    // Expected last three bytes per level: 10 sends what 6 sends, and every level from -60 down,
    // and NaN, sends what -60 sends; only levels below -128 log the low line.
    const struct
    {
        double level;
        const char* bytes;
        bool lowLine;
    } cases[] = {
        {0, "00 00 00", false},     {6, "00 0C 00", false},     {10, "00 0C 00", false},
        {-10, "7F 6C 00", false},   {-59.9, "7F 08 1A", false}, {-60, "7E 00 01", false},
        {-128, "7E 00 01", false},  {-128.5, "7E 00 01", true}, {-200, "7E 00 01", true},
        {std::numeric_limits<double>::quiet_NaN(), "7E 00 01", false},
    };
    set([](SimState& s) { s.gen1Audio.inputControls[{1, 1, 2}] = control(0x01); });
    for (const auto& c : cases)
    {
        logs.clear();
        EXPECT_TRUE(wait(api().SetMixerInputLevel(1, 1, 2, c.level))) << c.level;
        // The six bytes before the level stay the same for control 1/1/2 with flags 01.
        EXPECT_EQ(tail(sent(setInputControl).back(), 0), std::string("01 00 01 01 02 01 ") + c.bytes) << c.level;
        EXPECT_EQ(logs.has(LogLevel::ERROR, "Input too low, setting to -128"), c.lowLine) << c.level;
    }
}

TEST_F(Gen1AudioTest, MixerOutputLevelsOutsideTheirRangeAreRefused)
{
    // Levels from -129 to 0 are accepted: 0.5 and -129.5 are refused and logged, and nothing is
    // sent.
    EXPECT_FALSE(wait(api().SetMixerOutputLevel(1, 0.5)));
    EXPECT_FALSE(wait(api().SetMixerOutputLevel(1, -129.5)));
    EXPECT_EQ(logs.count(LogLevel::ERROR, "Input not within range."), 2);
    EXPECT_EQ(sentCountAfterBarrier(), 0u);

    EXPECT_TRUE(wait(api().SetMixerOutputLevel(1, 0)));
    EXPECT_EQ(tail(sent(setOutputControl).at(0), 0), "01 00 01 01 03 00 00 00 00");
    EXPECT_TRUE(wait(api().SetMixerOutputLevel(1, -129)));
    // From index 5: for -129 the level bytes match those -60 gives on inputs, followed by 00.
    EXPECT_EQ(tail(sent(setOutputControl).at(1), 5), "7E 00 01 00");
}

TEST_F(Gen1AudioTest, PanIsHeldWithinPlusMinus127AndTravelsWithItsExtraByte)
{
    set([](SimState& s) {
        auto c = control(0x40);
        // The extra byte 9 must travel unchanged as the last byte of every pan write.
        c.panExtra = 9;
        s.gen1Audio.inputControls[{1, 1, 2}] = c;
    });
    // 300 and -300 are held to ±127, 300 giving 7F.
    for (auto [pan, bytes] : {std::pair{300, "00 00 7F 09"}, {-300, "7F 7F 01 09"}, {0, "00 00 00 09"}})
    {
        EXPECT_TRUE(wait(api().SetMixerInputPan(1, 1, 2, pan)));
        EXPECT_EQ(tail(sent(setInputControl).back(), 6), bytes) << pan;
    }
}

TEST_F(Gen1AudioTest, AMixerSwitchGoesBackWithEveryOtherValueAsRead)
{
    set([](SimState& s) { s.gen1Audio.inputControls[{1, 1, 2}] = control(0x03, -2560); });
    EXPECT_TRUE(wait(api().SetMixerInputMute(1, 1, 2, true)));
    // Flags 03 and the level -2560 go back as read, the same bytes -10 gives above, with only the
    // mute byte set.
    EXPECT_EQ(hexText(sent(setInputControl).at(0)), "01 00 01 01 02 03 7F 6C 00 01");
}

TEST_F(Gen1AudioTest, AMixerValueTheControlDoesNotReportIsNotClaimedAsSet)
{
    set([](SimState& s) {
        // With these flags the input reports neither solo nor pan and the output no level, so each
        // set is refused before anything is sent.
        s.gen1Audio.inputControls[{1, 1, 2}] = control(0x13);
        s.gen1Audio.outputControls[{1, 1}] = control(0x02);
    });
    EXPECT_FALSE(wait(api().SetMixerInputSolo(1, 1, 2, true)));
    EXPECT_FALSE(wait(api().SetMixerInputPan(1, 1, 2, 10)));
    EXPECT_FALSE(wait(api().SetMixerOutputLevel(1, -3)));
    EXPECT_TRUE(logs.hasFragment(LogLevel::ERROR, "SetMixerInputSolo: mixer control 1/1/2 does not report this value"));
    EXPECT_EQ(sentCountOf(setInputControl) + sentCountOf(setOutputControl), 0u);
}

TEST_F(Gen1AudioTest, MixerOperationsAnswerTheirDefaultsWhenAReadFails)
{
    // The unanswered read answers its default of 0.0 and logs the timeout.
    next(SimBehaviour::silent());
    EXPECT_DOUBLE_EQ(wait(api().MixerInputLevel(1, 1, 1)), 0.0);
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for GetMixerInputControlValue"));
    next(SimBehaviour::silent());
    EXPECT_EQ(wait(api().MixerInputPan(1, 1, 1)), 0);
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout waiting for GetMixerInputControlValue"));
    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().MixerOutputMuteStatus(1)));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout waiting for GetMixerOutputControlValue"));
    // A malformed reply to the read stops the write too.
    next(SimBehaviour::malformed());
    EXPECT_FALSE(wait(api().SetMixerInputStereo(1, 1, 1, true)));
    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().SetMixerOutputMuteStatus(1, true)));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for GetMixerOutputControlValue"));
    EXPECT_EQ(sentCountOf(setInputControl) + sentCountOf(setOutputControl), 0u);

    // Queued in order: the read is answered and the write that follows goes unanswered.
    next(SimBehaviour::answer());
    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().SetMixerInputSolo(1, 1, 1, true)));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for SetMixerInputControlValue"));
    next(SimBehaviour::answer());
    // An error reply to the write is reported as false.
    next(SimBehaviour::error(1));
    EXPECT_FALSE(wait(api().SetMixerOutputMuteStatus(1, true)));
}

TEST_F(Gen1AudioTest, MixerMetersCombineFourReads)
{
    set([](SimState& s) {
        auto& m = s.gen1Audio.mixerMeters;
        m[{1, 1, 1}] = {8192, 4096};      // a0, a1
        m[{1, 2, 1}] = {16383, 1};        // b0, b1
        m[{1, 1, 2}] = {8192, 8192, 4096}; // only its last counts
        m[{1, 2, 2}] = {};
    });
    const auto levels = wait(api().GetMixerMeters(1));
    const auto& sentMeters = sent(0x60);
    ASSERT_EQ(sentMeters.size(), 4u);
    EXPECT_EQ(hexText(sentMeters[0]), "00 01 01 01");
    EXPECT_EQ(hexText(sentMeters[1]), "00 01 02 01");
    EXPECT_EQ(hexText(sentMeters[2]), "00 01 01 02");
    EXPECT_EQ(hexText(sentMeters[3]), "00 01 02 02");
    ASSERT_EQ(levels.size(), 5u);
    // Each expected level is 20·log10(v / 8192) of one raw value: 8192 gives 0, 16383 gives
    // 6.0201, 4096 gives -6.0206 and 1 gives -78.2678, in the order a0, b0, a1, b1, then 1/1/2's
    // last value.
    EXPECT_DOUBLE_EQ(levels[0], 0.0);
    EXPECT_NEAR(levels[1], 6.0201, 1e-4);
    EXPECT_NEAR(levels[2], -6.0206, 1e-4);
    EXPECT_NEAR(levels[3], -78.2678, 1e-4);
    EXPECT_NEAR(levels[4], -6.0206, 1e-4);

    set([](SimState& s) {
        s.gen1Audio.mixerMeters[{1, 1, 1}] = {8192, 8192, 8192};
        s.gen1Audio.mixerMeters[{1, 2, 1}] = {4096};
    });
    EXPECT_EQ(wait(api().GetMixerMeters(1)).size(), 3u) << "pairs stop with the shorter read";

    next(SimBehaviour::answer());
    next(SimBehaviour::answer());
    next(SimBehaviour::silent());
    // With the fourth read unanswered the whole result is empty, and one grouped timeout line is
    // logged.
    EXPECT_TRUE(wait(api().GetMixerMeters(1)).empty());
    EXPECT_EQ(logs.count(LogLevel::ERROR, "Timeout while waiting for GetMixerMeterValue (4x)"), 1);
    EXPECT_NEAR(wait(api().GetMixerMeterValue(1, 1, 1)).at(0), 0.0, 1e-9);
}

TEST_F(Gen1AudioTest, ScenesAreSavedBeforeTheyAreLeft)
{
    set([](SimState& s) { s.gen1Audio.scene = 2; });
    EXPECT_EQ(wait(api().GetScene()), 2);
    // GetScene sends a single 7F byte, and the save then names the scene read, 2.
    EXPECT_EQ(hexText(sent(0x6A).at(0)), "7F");
    EXPECT_TRUE(wait(api().SaveCurrentScene()));
    EXPECT_TRUE(logs.has(LogLevel::INFO, "Scene is 2"));
    EXPECT_EQ(hexText(sent(0x6C).at(0)), "01 7F 02");

    set([](SimState& s) { s.gen1Audio.scene = 1; });
    const auto before = commandsSent().size();
    EXPECT_TRUE(wait(api().SetScene(2)));
    const auto commands = commandsSent();
    // Switching reads the scene, saves the one in force (1), then switches to 2, in that order.
    EXPECT_EQ(std::vector<int>(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end()),
              (std::vector<int>{0x6A, 0x6C, 0x6D}));
    EXPECT_EQ(hexText(sent(0x6C).at(1)), "01 7F 01");
    EXPECT_EQ(hexText(sent(0x6D).at(0)), "01 7F 02");
    EXPECT_EQ(state().gen1Audio.scene, 2);
    // Both saves are recorded in order: 2 from SaveCurrentScene, then 1 from the switch.
    EXPECT_EQ(state().gen1Audio.scenesSaved, (std::vector<int>{2, 1}));
}

TEST_F(Gen1AudioTest, ASceneSwitchNeedsTheSceneInForceToBeSaved)
{
    // Only scenes 1 and 2 are accepted; 0 and 3 are refused and logged without sending anything.
    EXPECT_FALSE(wait(api().SetScene(0)));
    EXPECT_FALSE(wait(api().SetScene(3)));
    EXPECT_EQ(logs.count(LogLevel::ERROR, "Input not within range."), 2);
    EXPECT_EQ(sentCountAfterBarrier(), 0u);

    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().SaveCurrentScene()));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for GetScene"));
    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().SetScene(2)));
    next(SimBehaviour::malformed());
    EXPECT_FALSE(wait(api().SetScene(2)));
    // With the scene unread, no save or switch goes out and scene 1 stays in force.
    EXPECT_EQ(sentCountOf(0x6C) + sentCountOf(0x6D), 0u);
    EXPECT_EQ(state().gen1Audio.scene, 1);

    next(SimBehaviour::answer());
    next(SimBehaviour::error(1));
    EXPECT_FALSE(wait(api().SaveCurrentScene())) << "a refused save is not reported as done";
}
