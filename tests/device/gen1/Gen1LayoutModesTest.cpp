/*
 * Drives the simulated first-generation audio interface through the layout-mode API and checks
 * what it recognises, what it writes and what it logs. Each test loads a simulated profile through
 * a fixture helper, which resets the simulator and clears the log. It may then tweak the SimState
 * before calling a recognition or setup call and waiting on its result. Results are checked
 * against the returned value, INFO and ERROR log lines, the simulator's state afterwards and
 * counts of sent commands keyed by the command codes below. A second fixture does the same for
 * port 3's headphone and output layouts through HeadphoneSetupStatus and its setup calls.
 */
#include "Gen1AudioTestSupport.h"

#include "tools/sim/SimGen1Layouts.h"

#include <algorithm>
#include <functional>

using namespace Corvane;
using Corvane::Sim::SimLayout;

namespace
{
// Command codes the tests count with sentCountOf, read back with sent and look for in
// commandsSent.
constexpr uint8_t setMixerConfig = 0x51;
constexpr uint8_t setMixerPorts = 0x53;
constexpr uint8_t setAudioPort = 0x43;
constexpr uint8_t setPatchbay = 0x4F;
constexpr uint8_t setMixerInput = 0x55;
constexpr uint8_t setMixerOutput = 0x57;
constexpr uint8_t saveScene = 0x6C;
constexpr uint8_t saveRestore = 0x11;

// One simulated layout: which layout, whether the high sample rates are in force, and the mode
// number the profile is built to hold.
struct Profile
{
    SimLayout layout;
    bool highRate;
    int mode;
};

// Label for SCOPED_TRACE; for example {Vantor, true, 2} gives "Vantor high mode 2".
std::string name(const Profile& p)
{
    return std::string(p.layout == SimLayout::Vantor ? "Vantor" : "Pellin") + (p.highRate ? " high" : " low")
           + " mode " + std::to_string(p.mode);
}

// Fourteen profiles: modes 1 to 3 at high rates and 1 to 4 at low rates for each layout, so mode 4
// is only built at low rates.
const Profile everyProfile[] = {
    {SimLayout::Vantor, true, 1},  {SimLayout::Vantor, true, 2},  {SimLayout::Vantor, true, 3},
    {SimLayout::Vantor, false, 1}, {SimLayout::Vantor, false, 2}, {SimLayout::Vantor, false, 3},
    {SimLayout::Vantor, false, 4}, {SimLayout::Pellin, true, 1},  {SimLayout::Pellin, true, 2},
    {SimLayout::Pellin, true, 3},  {SimLayout::Pellin, false, 1}, {SimLayout::Pellin, false, 2},
    {SimLayout::Pellin, false, 3}, {SimLayout::Pellin, false, 4},
};
} // namespace

class Gen1LayoutModesTest : public Gen1AudioTest
{
protected:
    // Starts every case from a fresh simulator and an empty log, so log checks see only lines
    // written after this point, then builds the profile into the simulated state.
    void profile(const Profile& p)
    {
        fresh();
        logs.clear();
        set([&](SimState& s) { Sim::setLayoutProfile(s.gen1Audio, p.layout, p.highRate, p.mode); });
    }

    // Picks the recognition call by layout. The tests expect -1 when the layout's base is absent,
    // 0 when the base is there but no mode matches, and otherwise the mode number.
    int recognise(SimLayout layout) { return wait(layout == SimLayout::Vantor ? api().VantorMode() : api().PellinMode()); }

    // Picks the setup call by layout and passes the mode through unchanged, including values such
    // as 4 and 9 that ModeFourAndOtherValuesWriteWhatTheLayoutSays covers.
    bool setup(SimLayout layout, int mode)
    {
        return wait(layout == SimLayout::Vantor ? api().SetupVantorMode(mode) : api().SetupPellinMode(mode));
    }

    // A "Set false" line is logged when recognition drops a candidate mode, so its absence shows
    // recognition ended without weighing candidates.
    bool anySetFalseLine() { return logs.hasFragment(LogLevel::INFO, "Set false"); }
};

TEST_F(Gen1LayoutModesTest, EveryProfileIsRecognisedAsItsMode)
{
    for (const auto& p : everyProfile)
    {
        SCOPED_TRACE(name(p));
        profile(p);
        EXPECT_EQ(recognise(p.layout), p.mode);
        // No profile holds the other layout's base.
        EXPECT_EQ(recognise(p.layout == SimLayout::Vantor ? SimLayout::Pellin : SimLayout::Vantor), -1);
        // The -1 for the other layout is expected to come with a "Not Base (" line, unlike the
        // Pellin stream case in CandidatesAreDroppedWithTheirLines.
        EXPECT_TRUE(logs.hasFragment(LogLevel::INFO, "Not Base ("));
    }
}

TEST_F(Gen1LayoutModesTest, CandidatesAreDroppedWithTheirLines)
{
    // Vantor, high rates, port 3 fed as play1: play2 goes at input 1, record at input 3.
    profile({SimLayout::Vantor, true, 2});
    // Mode 2 remains because the other candidates are dropped, each with its own Set false line.
    EXPECT_EQ(recognise(SimLayout::Vantor), 2);
    EXPECT_TRUE(logs.has(LogLevel::INFO, "Set false play2: Finding Mode (High Sample Rates), 0"));
    EXPECT_TRUE(logs.has(LogLevel::INFO, "Set false record: Finding Mode (High Sample Rates), 2"));

    // Vantor, low rates, record but for input 8 of port 3.
    profile({SimLayout::Vantor, false, 1});
    set([](SimState& s) { s.gen1Audio.mixerInputs[{3, 8}] = {1, 2}; });
    // With record broken as well every candidate is dropped; the answer is 0 rather than -1
    // because the base still matches.
    EXPECT_EQ(recognise(SimLayout::Vantor), 0);
    EXPECT_TRUE(logs.has(LogLevel::INFO, "Set false play2: Finding Mode (Low Sample Rates), 0"));
    EXPECT_TRUE(logs.has(LogLevel::INFO, "Set false play1 and play2: Finding Mode (Low Sample Rates), 2"));
    EXPECT_TRUE(logs.has(LogLevel::INFO, "Set false record and stream: Finding Mode (Low Sample Rates), 7"));

    // Vantor stream with mixer output 2 of port 2 driving nothing.
    profile({SimLayout::Vantor, false, 4});
    set([](SimState& s) { s.gen1Audio.mixerOutputs[{2, 2}].outputs.clear(); });
    // Losing only stream1 leaves no candidate, so the answer is 0.
    EXPECT_EQ(recognise(SimLayout::Vantor), 0);
    EXPECT_TRUE(logs.has(LogLevel::INFO, "Set false stream1: Finding Mode (Low Sample Rates), 1"));

    // Pellin's stream base with one mismatch is not even the base, and says nothing of it.
    profile({SimLayout::Pellin, false, 4});
    set([](SimState& s) { s.gen1Audio.mixerInputs[{2, 7}] = {1, 1}; });
    EXPECT_EQ(recognise(SimLayout::Pellin), -1);
    EXPECT_FALSE(logs.hasFragment(LogLevel::INFO, "Not Base"));
}

TEST_F(Gen1LayoutModesTest, PellinHighRecognitionLooksAtFourPatchBlocksOnly)
{
    // Block 5 of patchbay 1 lies outside the compared blocks, so changing it still gives mode 3;
    // block 3 lies inside them, and changing it gives 0.
    profile({SimLayout::Pellin, true, 3});
    set([](SimState& s) { s.gen1Audio.patchbays[1][5] = {0, 7, 7}; });
    EXPECT_EQ(recognise(SimLayout::Pellin), 3);
    set([](SimState& s) { s.gen1Audio.patchbays[1][3] = {0, 7, 7}; });
    // Cleared so the Set false check covers only the second recognition.
    logs.clear();
    EXPECT_EQ(recognise(SimLayout::Pellin), 0);
    // The mismatch ends recognition without dropping candidates line by line.
    EXPECT_FALSE(anySetFalseLine());
}

TEST_F(Gen1LayoutModesTest, PortsAreComparedWhole)
{
    // Ports 257 and 259 share their low byte with ports 1 and 3.
    const struct
    {
        const char* name;
        std::function<void(SimState&)> change;
    } cases[] = {
        {"mixer input from port 257", [](SimState& s) { s.gen1Audio.mixerInputs[{3, 1}].sourcePort = 257; }},
        {"patch block from port 259", [](SimState& s) { s.gen1Audio.patchbays[1][0].inputAudioPort = 259; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        profile({SimLayout::Vantor, true, 1});
        set(c.change);
        // 0 shows the port numbers are compared in full: 257 is 0x101 and 259 is 0x103, so
        // comparing only low bytes would still find mode 1.
        EXPECT_EQ(recognise(SimLayout::Vantor), 0);
    }
}

TEST_F(Gen1LayoutModesTest, AShortMixerListIsNoBaseAndIsNeverWrittenOver)
{
    profile({SimLayout::Vantor, false, 1});
    set([](SimState& s) { s.gen1Audio.mixerPorts.resize(2); });
    // A two-entry mixer list fails the base check, and the log lists every size read, with the
    // list's size as 2.
    EXPECT_EQ(recognise(SimLayout::Vantor), -1);
    EXPECT_TRUE(logs.has(LogLevel::INFO, "Not Base (Low Sample Rates):\n  audioUSB1.inputChannelCount: 8\n"
                                         "  audioUSB1.outputChannelCount: 8\n  audioUSB2.inputChannelCount: 8\n"
                                         "  audioUSB2.outputChannelCount: 8\n  mixerPortsConfig.size(): 2\n"
                                         "  mixerPortsConfig[0].mixerInputCount: 8\n"
                                         "  mixerPortsConfig[0].mixerOutputCount: 2\n"
                                         "  mixerPortsConfig[1].mixerInputCount: 8\n"
                                         "  mixerPortsConfig[1].mixerOutputCount: 2"));
    // The base setup checks the list before writing, so no configuration, mixer-size or audio-port
    // command goes out.
    EXPECT_FALSE(wait(api().SetupVantorBase()));
    EXPECT_TRUE(logs.has(LogLevel::INFO, "Exit: Mixer count is all messed up (Low Sample Rate)"));
    EXPECT_EQ(sentCountOf(setMixerConfig) + sentCountOf(setMixerPorts) + sentCountOf(setAudioPort), 0u);
}

TEST_F(Gen1LayoutModesTest, BaseSetupsWriteTheirRowAndAreRecognised)
{
    struct Case
    {
        SimLayout layout;
        bool highRate;
        const char* sent; // configuration, mixer sizes, USB 1
    };
    // Expected hex in the order configuration, mixer sizes, then the first six bytes of the USB 1
    // port command.
    const Case cases[] = {
        {SimLayout::Pellin, false, "01 02|01 03 00 01 00 00 00 02 00 00 00 03 08 06|01 00 01 00 06 08"},
        {SimLayout::Pellin, true, "01 01|01 03 00 01 00 00 00 02 00 00 00 03 04 06|01 00 01 00 06 06"},
        {SimLayout::Vantor, false, "01 01|01 03 00 01 08 02 00 02 08 02 00 03 08 06|01 00 01 00 08 08"},
        {SimLayout::Vantor, true, "01 01|01 03 00 01 00 00 00 02 00 00 00 03 06 06|01 00 01 00 06 06"},
    };
    for (const auto& c : cases)
    {
        // The routing of record is in place, the sizes are not.
        profile({c.layout, c.highRate, 1});
        set([](SimState& s) {
            // Every mixer port sized 2 by 2 and USB output counts of 2 break the base while mode
            // 1's record routing stays in place.
            s.gen1Audio.mixerPorts = {{1, 2, 2}, {2, 2, 2}, {3, 2, 2}};
            s.gen1Audio.ports[1].outputChannelCount = s.gen1Audio.ports[2].outputChannelCount = 2;
        });
        SCOPED_TRACE(name({c.layout, c.highRate, 1}));
        EXPECT_EQ(recognise(c.layout), -1);
        EXPECT_TRUE(wait(c.layout == SimLayout::Vantor ? api().SetupVantorBase() : api().SetupPellinBase()));
        // Only the first payload of each command is compared; substr(0, 17) keeps six bytes, since
        // six two-digit bytes and five separating spaces make 17 characters.
        const auto sentText = hexText(sent(setMixerConfig).at(0)) + "|" + hexText(sent(setMixerPorts).at(0)) + "|"
                              + hexText(sent(setAudioPort).at(0)).substr(0, 17);
        EXPECT_EQ(sentText, c.sent);
        // The base setup restores the sizes, and the routing left in place is then recognised as
        // mode 1.
        EXPECT_EQ(recognise(c.layout), 1);
    }
}

TEST_F(Gen1LayoutModesTest, SetupThenRecognitionAnswersTheModeSet)
{
    for (const auto& target : everyProfile)
    {
        // Pellin's stream at low rates is a base of its own that no setup writes.
        if (target.layout == SimLayout::Pellin && target.mode == 4)
            continue;
        // Starts from a different mode so the setup has to change something: mode 1 starts from 3,
        // every other mode from 1.
        const int from = target.mode == 1 ? 3 : 1;
        SCOPED_TRACE(name(target) + " from mode " + std::to_string(from));
        profile({target.layout, target.highRate, from});
        EXPECT_TRUE(setup(target.layout, target.mode));
        EXPECT_EQ(recognise(target.layout), target.mode);
        // A "Setting " line is what a failed write group logs, as ADroppedWriteStopsTheLaterGroups
        // shows, so none may appear here.
        EXPECT_FALSE(logs.hasFragment(LogLevel::INFO, "Setting "));
    }
}

TEST_F(Gen1LayoutModesTest, ModeFourAndOtherValuesWriteWhatTheLayoutSays)
{
    // Vantor stream at low rates: USB patch blocks unfed, USB mixer outputs 1 and 2 driving 1 and 2.
    profile({SimLayout::Vantor, false, 2});
    EXPECT_TRUE(setup(SimLayout::Vantor, 4));
    EXPECT_EQ(state().gen1Audio.patchbays.at(1).at(7).inputAudioPort, 0);
    EXPECT_EQ(state().gen1Audio.mixerOutputs.at({2, 2}).outputs, std::vector<uint8_t>{2});
    // 37 is the total of patchbay, mixer input and mixer output writes for this change from mode 2
    // to mode 4.
    EXPECT_EQ(sentCountOf(setPatchbay) + sentCountOf(setMixerInput) + sentCountOf(setMixerOutput), 37u);
    // And back to record: the USB mixer outputs are emptied.
    EXPECT_TRUE(setup(SimLayout::Vantor, 1));
    EXPECT_TRUE(state().gen1Audio.mixerOutputs.at({1, 1}).outputs.empty());

    // Pellin's mode 4 writes the record routing at low rates...
    profile({SimLayout::Pellin, false, 2});
    EXPECT_TRUE(setup(SimLayout::Pellin, 4));
    EXPECT_EQ(recognise(SimLayout::Pellin), 1);
    // ...and leaves port 3's inputs as read at high rates, as 9 does everywhere.
    for (const auto layout : {SimLayout::Pellin, SimLayout::Vantor})
    {
        profile({layout, true, 3});
        EXPECT_TRUE(setup(layout, 4));
        EXPECT_EQ(recognise(layout), 3);
        EXPECT_TRUE(setup(layout, 9));
        EXPECT_EQ(recognise(layout), 3);
    }
    profile({SimLayout::Vantor, false, 2});
    // Copied so mode 9 can be shown to leave every mixer input's source as it was.
    const auto before = state().gen1Audio.mixerInputs;
    EXPECT_TRUE(setup(SimLayout::Vantor, 9));
    // Compares keys and sources only; std::equal walks the whole of before, so the state
    // afterwards must hold at least as many entries.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), state().gen1Audio.mixerInputs.begin(),
                           [](const auto& a, const auto& b)
                           { return a.first == b.first && a.second.sourcePort == b.second.sourcePort
                                    && a.second.sourceChannel == b.second.sourceChannel; }));
    EXPECT_EQ(recognise(SimLayout::Vantor), 2);
}

TEST_F(Gen1LayoutModesTest, AShortUsbPatchbayIsRefusedBeforeTheFirstWrite)
{
    profile({SimLayout::Vantor, false, 1});
    set([](SimState& s) { s.gen1Audio.patchbays[2].resize(4); });
    // A USB patchbay of four blocks leaves the base in place but matches no mode.
    EXPECT_EQ(recognise(SimLayout::Vantor), 0);
    // The setup checks the patchbay size before its first write, so nothing is sent.
    EXPECT_FALSE(setup(SimLayout::Vantor, 2));
    EXPECT_EQ(sentCountOf(setPatchbay) + sentCountOf(setMixerInput) + sentCountOf(setMixerOutput), 0u);

    // Four blocks are all that the Pellin high recognition compares: the
    // setup goes ahead and the count stays 4.
    profile({SimLayout::Pellin, true, 1});
    set([](SimState& s) { s.gen1Audio.patchbays[1].resize(4); });
    EXPECT_TRUE(setup(SimLayout::Pellin, 2));
    // The setup does not grow the patchbay; four blocks stay, and they still hold mode 2
    // afterwards.
    EXPECT_EQ(state().gen1Audio.patchbays.at(1).size(), 4u);
    EXPECT_EQ(recognise(SimLayout::Pellin), 2);
}

TEST_F(Gen1LayoutModesTest, ADroppedReadEndsRecognitionWithItsGroupsLine)
{
    // The first request of each of Vantor's low-rate groups: (command, payload, text number).
    struct Drop
    {
        // text is the number expected in the Exit line for that request's group.
        uint16_t command;
        std::vector<uint8_t> payload;
        int text;
    };
    const Drop drops[] = {{0x404E, {0, 1}, 1},    {0x4054, {0, 1, 1}, 2}, {0x4054, {0, 1, 4}, 3},
                          {0x4054, {0, 1, 8}, 3}, {0x4056, {0, 2, 2}, 4}, {0x4054, {0, 2, 3}, 5},
                          {0x4054, {0, 2, 5}, 6}, {0x4054, {0, 2, 7}, 7}, {0x404E, {0, 3}, 8},
                          {0x4056, {0, 3, 4}, 9}, {0x4054, {0, 3, 1}, 10}, {0x4054, {0, 3, 3}, 11},
                          {0x4054, {0, 3, 8}, 12}};
    for (const auto& d : drops)
    {
        SCOPED_TRACE(d.text);
        profile({SimLayout::Vantor, false, 1});
        set([&](SimState& s) { Sim::dropReply(s, d.command, d.payload); });
        // A lost reply ends recognition with 0 and the group's Exit line, before any candidate is
        // dropped.
        EXPECT_EQ(recognise(SimLayout::Vantor), 0);
        EXPECT_TRUE(logs.has(LogLevel::INFO, "Exit " + std::to_string(d.text) + ": Finding Mode (Low Sample Rates)"));
        EXPECT_FALSE(anySetFalseLine());
    }
}

TEST_F(Gen1LayoutModesTest, ADroppedWriteStopsTheLaterGroups)
{
    // Pellin at low rates: group 3 (mixer outputs 3 to 5) loses output 4's answer.
    profile({SimLayout::Pellin, false, 1});
    set([](SimState& s) { Sim::dropReply(s, 0x4057, {1, 0, 3, 4}); });
    // The failed group stops the setup: three patchbay writes and five mixer output writes went
    // out, and no mixer input write followed.
    EXPECT_FALSE(setup(SimLayout::Pellin, 2));
    EXPECT_TRUE(logs.has(LogLevel::INFO, "Setting 10: Setting Mode (Low Sample Rates)"));
    EXPECT_EQ(sentCountOf(setPatchbay), 3u);
    EXPECT_EQ(sentCountOf(setMixerOutput), 5u);
    EXPECT_EQ(sentCountOf(setMixerInput), 0u);

    // Vantor at high rates: mixer input 6 travels in the first group.
    profile({SimLayout::Vantor, true, 1});
    set([](SimState& s) { Sim::dropReply(s, 0x4055, {1, 0, 3, 6}); });
    EXPECT_FALSE(setup(SimLayout::Vantor, 2));
    // Logged as Setting 1, with two patchbay writes already sent.
    EXPECT_TRUE(logs.has(LogLevel::INFO, "Setting 1: Setting Mode (High Sample Rates)"));
    EXPECT_EQ(sentCountOf(setPatchbay), 2u);

    // A refused write is answered, so the groups go on, but the answer is false.
    profile({SimLayout::Vantor, true, 1});
    set([](SimState& s) {
        auto& row = s.gen1Commands.at(0x4055);
        // The old reply is captured by value so the wrapper calls it rather than itself.
        row.reply = [answer = row.reply](SimState& st, const std::vector<uint8_t>& p)
        {
            auto request = p;
            // The size test guards index 3; only the request carrying 5 at that position is
            // changed.
            if (request.size() > 3 && request[3] == 5)
                request[0] = 0; // not a request the interface takes: refused
            return answer(st, request);
        };
    });
    EXPECT_FALSE(setup(SimLayout::Vantor, 2));
    // Six mixer input writes go out in all, the refused one included.
    EXPECT_EQ(sentCountOf(setMixerInput), 6u);
}

// --- Headphone and output layouts of audio port 3 ---

class Gen1OutputLayoutsTest : public Gen1AudioTest
{
protected:
    // Resets the simulator and log like profile above, then builds port 3's headphone or output
    // layout for the given rates and scene.
    void outputs(bool headphones, bool highRate = false, int scene = 1)
    {
        fresh();
        logs.clear();
        set([&](SimState& s) { Sim::setOutputsProfile(s.gen1Audio, headphones, highRate, scene); });
    }
    // The tests expect 2 for the output layout, 3 for the headphone layout, 1 once a USB port's
    // entry is replaced, and 0 for headphones at high rates, a short mixer list or scene 3.
    int status() { return wait(api().HeadphoneSetupStatus()); }
};

TEST_F(Gen1OutputLayoutsTest, ProfilesAreRecognised)
{
    outputs(false);
    EXPECT_EQ(status(), 2);
    EXPECT_TRUE(logs.hasFragment(LogLevel::INFO, "Headphones Gets (Low Sample Rates):\n  audioUSB1.inputChannelCount: 14"));
    outputs(true);
    EXPECT_EQ(status(), 3);
    EXPECT_TRUE(logs.has(LogLevel::INFO, "  mixerOut2Patch.mixerOutputs[0]: 12"));
    outputs(false, true, 2);
    EXPECT_EQ(status(), 2);
    outputs(true, true);
    EXPECT_EQ(status(), 0);
    outputs(true);
    set([](SimState& s) { s.gen1Audio.ports[2] = {0, 8, 8, "USB2"}; });
    EXPECT_EQ(status(), 1);
    outputs(true);
    set([](SimState& s) { s.gen1Audio.mixerPorts.resize(2); });
    EXPECT_EQ(status(), 0);
    // A missing third entry is logged as none.
    EXPECT_TRUE(logs.hasFragment(LogLevel::INFO, "mixerPortsConfig[2].mixerInputCount: none"));
}

TEST_F(Gen1OutputLayoutsTest, SetupsAreRecognisedAndSaveAfterThePatchbay)
{
    for (int scene : {1, 2})
    {
        SCOPED_TRACE(scene);
        outputs(false, false, scene);
        EXPECT_TRUE(wait(api().SetupHeadphones()));
        EXPECT_EQ(status(), 3);
        // The headphone setup feeds mixer input 7 of port 3 from the port numbered as the scene.
        EXPECT_EQ(state().gen1Audio.mixerInputs.at({3, 7}).sourcePort, scene);
        auto commands = commandsSent();
        // The saves must follow the first patchbay write: both save commands are found after it
        // and no save-restore before it.
        const auto patch = std::find(commands.begin(), commands.end(), setPatchbay);
        ASSERT_NE(patch, commands.end());
        EXPECT_NE(std::find(patch, commands.end(), saveScene), commands.end());
        EXPECT_NE(std::find(patch, commands.end(), saveRestore), commands.end());
        EXPECT_EQ(std::find(commands.begin(), patch, saveRestore), patch);

        EXPECT_TRUE(wait(api().SetupOutputs()));
        EXPECT_EQ(status(), 2);
        EXPECT_EQ(state().gen1Audio.patchbays.at(3).at(11).inputAudioPort, scene);
        // One save from each setup.
        EXPECT_EQ(sentCountOf(saveScene), 2u);
    }
    // After the base setup the output layout is in place.
    outputs(true);
    set([](SimState& s) { s.gen1Audio.ports[1] = {0, 8, 8, "USB1"}; });
    EXPECT_EQ(status(), 1);
    // The base setup alone restores the output layout, moving the status from 1 to 2.
    EXPECT_TRUE(wait(api().SetupBase()));
    EXPECT_EQ(status(), 2);
}

TEST_F(Gen1OutputLayoutsTest, HighRatesWriteOnlyThePatchbayAndSaveNothing)
{
    outputs(true, true);
    // Headphones at high rates are refused before any write.
    EXPECT_FALSE(wait(api().SetupHeadphones()));
    EXPECT_EQ(sentCountOf(setPatchbay) + sentCountOf(setMixerInput) + sentCountOf(setMixerOutput), 0u);
    EXPECT_TRUE(wait(api().SetupOutputs()));
    EXPECT_EQ(sentCountOf(setPatchbay), 1u);
    EXPECT_EQ(sentCountOf(setMixerOutput) + sentCountOf(saveScene) + sentCountOf(saveRestore), 0u);
    EXPECT_EQ(status(), 2);
}

TEST_F(Gen1OutputLayoutsTest, FailuresAreReported)
{
    // A mixer input that is not answered: logged, the rest still written, the answer false.
    outputs(false);
    set([](SimState& s) { Sim::dropReply(s, 0x4055, {1, 0, 3, 4}); });
    EXPECT_FALSE(wait(api().SetupHeadphones()));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Unable to set mixer input 4"));
    // Ten mixer input writes go out, and input 10 still gets channel 10.
    EXPECT_EQ(sentCountOf(setMixerInput), 10u);
    EXPECT_EQ(state().gen1Audio.mixerInputs.at({3, 10}).sourceChannel, 10);

    // An unanswered mixer output: the patchbay is not written.
    outputs(true);
    set([](SimState& s) { Sim::dropReply(s, 0x4057, {1, 0, 3, 2}); });
    EXPECT_FALSE(wait(api().SetupOutputs()));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for setOut2Future"));
    EXPECT_EQ(sentCountOf(setPatchbay), 0u);

    // An unanswered patchbay write saves nothing.
    outputs(true);
    set([](SimState& s) { Sim::dropReply(s, 0x404F, {1, 0, 3}); });
    EXPECT_FALSE(wait(api().SetupOutputs()));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for setAudioFuture"));
    EXPECT_EQ(sentCountOf(saveScene) + sentCountOf(saveRestore), 0u);

    // A patchbay too short for outputs 11 and 12, or a scene that is no USB port: nothing is written.
    outputs(false);
    set([](SimState& s) { s.gen1Audio.patchbays[3].resize(11); });
    // Resizing to 11 leaves blocks 0 to 10, so block 11 is missing and the setup writes nothing.
    EXPECT_FALSE(wait(api().SetupHeadphones()));
    outputs(false);
    set([](SimState& s) { s.gen1Audio.scene = 3; });
    // Both setups take the scene as the USB port, so scene 3 refuses both.
    EXPECT_FALSE(wait(api().SetupOutputs()));
    EXPECT_FALSE(wait(api().SetupHeadphones()));
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(sentCountOf(setPatchbay) + sentCountOf(setMixerInput) + sentCountOf(setMixerOutput), 0u);
}

TEST_F(Gen1OutputLayoutsTest, PortThreesMixerSizeIsTheBasesNotTheHeadphoneSetups)
{
    // Without port 3's entry in the mixer list the base is not written at all.
    outputs(false);
    set([](SimState& s) { s.gen1Audio.mixerPorts.resize(2); });
    EXPECT_FALSE(wait(api().SetupBase()));
    EXPECT_EQ(sentCountOf(setAudioPort) + sentCountOf(setMixerConfig) + sentCountOf(setMixerPorts), 0u);

    // The headphone setup leaves the mixer's size alone: 4 inputs are no headphone layout.
    outputs(false);
    set([](SimState& s) { s.gen1Audio.mixerPorts[2].inputs = 4; });
    EXPECT_TRUE(wait(api().SetupHeadphones()));
    EXPECT_EQ(status(), 0);
    EXPECT_TRUE(wait(api().SetupBase()));
    // After the base setup the mixer configuration holds the single value 2, and the headphone
    // setup then yields status 3.
    EXPECT_EQ(state().gen1Audio.mixerConfigs, std::vector<uint8_t>{2});
    EXPECT_TRUE(wait(api().SetupHeadphones()));
    EXPECT_EQ(status(), 3);
}
