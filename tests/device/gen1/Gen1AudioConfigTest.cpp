/*
 * Tests reading and setting audio bit depth, sample rate and clock source on a simulated
 * first-generation interface, where the model code it reports picks the message form. One form
 * reads a global parameter holding numbered blocks of depth and rate: setting either value
 * switches the block in force, then stores it. The other models use the configuration-info and
 * clock-info forms. Tests also check that each operation stops at its first failed step, that a
 * block in force which is not among the reported ones answers nothing, and that short or
 * mislabelled replies are handled.
 */
#include "Gen1AudioTestSupport.h"

#include <thread>

using namespace Corvane;

namespace
{
// Command numbers as they appear in the requests the simulated interface receives.
constexpr uint8_t getGlobalParm = 0x40;
constexpr uint8_t setGlobalParm = 0x41;
constexpr uint8_t getConfigInfo = 0x32;
constexpr uint8_t setConfigInfo = 0x33;
constexpr uint8_t setClockInfo = 0x3B;
constexpr uint8_t setClockParm = 0x4D;
constexpr uint8_t store = 0x11;
constexpr uint8_t readScene = 0x6A;
constexpr uint8_t saveScene = 0x6C;
} // namespace

TEST_F(Gen1AudioTest, GlobalParameterModelsReadAndSwitchTheBlockInForce)
{
    model("qvtone-so"); // blocks {1, 24, 2}, {2, 24, 4}, {3, 16, 4}; block 2 in force
    EXPECT_EQ(wait(api().AudioBitDepth()), 24);
    EXPECT_EQ(wait(api().AudioSampleRate()), 4);

    // Depth 16 together with the current rate 4 matches only block 3 {3, 16, 4}, so the switch
    // writes 3 as its last byte and a store follows.
    EXPECT_TRUE(wait(api().SetAudioBitDepth(16)));
    EXPECT_TRUE(logs.has(LogLevel::INFO, "Set block to #3"));
    EXPECT_EQ(hexText(sent(setGlobalParm).at(0)), "01 00 00 00 00 00 00 00 00 03");
    EXPECT_EQ(hexText(sent(store).at(0)), "01");
    EXPECT_EQ(commandsSent().back(), store) << "the store follows the switch";
    EXPECT_EQ(state().gen1Audio.activeBlock, 3);
    EXPECT_EQ(wait(api().AudioBitDepth()), 16);

    set([](SimState& s) { s.gen1Audio.activeBlock = 2; });
    // With block 2 {24, 4} in force, rate 2 together with depth 24 matches block 1 {1, 24, 2}. The
    // global parameter already carries the blocks, so no configuration info is requested.
    EXPECT_TRUE(wait(api().SetAudioSampleRate(2)));
    EXPECT_EQ(state().gen1Audio.activeBlock, 1);
    EXPECT_TRUE(sent(getConfigInfo).empty());

    const auto writes = sentCountOf(setGlobalParm);
    // Depth 32 matches no block, so block 0 is chosen and an error is logged; nothing is written
    // and nothing is stored.
    EXPECT_FALSE(wait(api().SetAudioBitDepth(32)));
    EXPECT_TRUE(logs.has(LogLevel::INFO, "Set block to #0"));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Doesn't match any bit depth/sample rate combination. "));
    EXPECT_EQ(sentCountOf(setGlobalParm), writes);
    // Two stores, one from each switch that succeeded.
    EXPECT_EQ(sentCountOf(store), 2u);
}

TEST_F(Gen1AudioTest, OtherModelsUseTheConfigurationAndClockInfoForms)
{
    for (const char* code : {"", "qvlink-te"})
    {
        fresh();
        model(code);
        set([](SimState& s) { s.gen1Audio.settingA = 5; s.gen1Audio.settingB = 6; });
        EXPECT_EQ(wait(api().AudioSampleRate()), 4);
        EXPECT_TRUE(wait(api().SetAudioSampleRate(2)));
        // The configuration set writes settingA and settingB back unchanged, as they were read.
        EXPECT_EQ(hexText(sent(setConfigInfo).at(0)), "01 00 00 05 00 00 06 01");
        EXPECT_TRUE(sent(getGlobalParm).empty());

        EXPECT_TRUE(wait(api().SetAudioClockSource(3)));
        EXPECT_EQ(hexText(sent(setClockInfo).at(0)), "01 03");
        EXPECT_EQ(wait(api().AudioClockSource()), 3);
        EXPECT_FALSE(logs.hasFragment(LogLevel::ERROR, "Unexpected return command"));
        EXPECT_FALSE(logs.hasFragment(LogLevel::ERROR, "Set as"));
    }
}

TEST_F(Gen1AudioTest, OneModelSavesItsSceneBeforeStoringANewBlock)
{
    // One model reads and saves its scene between the block switch and the store; the other goes
    // straight from the switch to the store.
    const struct
    {
        const char* code;
        std::vector<int> afterSwitch;
    } cases[] = {
        {"sound-ma", {setGlobalParm, readScene, saveScene, store}},
        {"qvtone-so", {setGlobalParm, store}},
    };
    for (const auto& c : cases)
    {
        fresh();
        model(c.code);
        EXPECT_TRUE(wait(api().SetAudioBitDepth(16)));
        auto commands = commandsSent();
        // The reads before the first global parameter set are dropped from the comparison.
        const auto from = std::find(commands.begin(), commands.end(), setGlobalParm);
        EXPECT_EQ(std::vector<int>(from, commands.end()), c.afterSwitch) << c.code;
    }
}

TEST_F(Gen1AudioTest, ClockSourceStaysWithinOneToThree)
{
    model("qvtone-se");
    // Sources 0 and 4 are out of range; each logs an error, and nothing reaches the interface.
    EXPECT_FALSE(wait(api().SetAudioClockSource(0)));
    EXPECT_FALSE(wait(api().SetAudioClockSource(4)));
    EXPECT_EQ(logs.count(LogLevel::ERROR, "Input not within range."), 2);
    EXPECT_EQ(sentCountAfterBarrier(), 0u);

    // This model sets the source through the clock parameter form, logs "Set as 2" at error level,
    // and stores once.
    EXPECT_TRUE(wait(api().SetAudioClockSource(2)));
    EXPECT_EQ(hexText(sent(setClockParm).at(0)), "01 02");
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Set as 2"));
    EXPECT_EQ(sentCountOf(store), 1u);
    EXPECT_EQ(wait(api().AudioClockSource()), 2);
    EXPECT_TRUE(logs.has(LogLevel::INFO, "GetAudioClockParm clock length is 3"));
}

TEST_F(Gen1AudioTest, FormatOperationsStopAtTheFirstFailedStep)
{
    model("qvtone-so");
    next(SimBehaviour::silent());
    // The first read times out on the model number query itself, so the depth read returns 0.
    EXPECT_EQ(wait(api().AudioBitDepth()), 0);
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for ModelNumber"));
    wait(api().ModelNumber()); // known from here on

    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().SetAudioSampleRate(2)));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for GetAudioGlobalParm or GetAudioConfigInfo"));

    // The read is answered, and the write after it times out.
    next(SimBehaviour::answer());
    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().SetAudioSampleRate(2)));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for SetAudioGlobalParm or SetAudioConfigInfo"));

    next(SimBehaviour::answer());
    // The switch is answered with an error code, so the set returns false.
    next(SimBehaviour::error(2));
    EXPECT_FALSE(wait(api().SetAudioSampleRate(2))) << "a refused switch is not reported as done";

    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().SetAudioClockSource(1)));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for SetAudioClockParm"));
    EXPECT_EQ(sentCountOf(store), 0u) << "nothing is stored after a failed step";
    // Block 2 is still in force, since no switch went through.
    EXPECT_EQ(state().gen1Audio.activeBlock, 2);
}

TEST_F(Gen1AudioTest, ABlockInForceThatIsNotReportedAnswersNothing)
{
    model("qvtone-so");
    // Neither 0 nor 4 is one of the three reported blocks, so reads give 0, sets give false, and
    // nothing is written or stored.
    for (uint8_t active : {0, 4})
    {
        set([&](SimState& s) { s.gen1Audio.activeBlock = active; });
        EXPECT_EQ(wait(api().AudioBitDepth()), 0);
        EXPECT_EQ(wait(api().AudioSampleRate()), 0);
        EXPECT_FALSE(wait(api().SetAudioBitDepth(24)));
        EXPECT_FALSE(wait(api().SetAudioSampleRate(4)));
    }
    EXPECT_EQ(sentCountOf(setGlobalParm), 0u);
    EXPECT_EQ(sentCountOf(store), 0u);
}

TEST_F(Gen1AudioTest, AShortFormatReplyIsAFailedRead)
{
    model("qvtone-so");
    wait(api().ModelNumber());
    // A malformed reply is too short for a global parameter, so the read returns 0 and the set
    // fails before writing.
    next(SimBehaviour::malformed());
    EXPECT_EQ(wait(api().AudioSampleRate()), 0);
    next(SimBehaviour::malformed());
    EXPECT_FALSE(wait(api().SetAudioBitDepth(16)));
    EXPECT_EQ(sentCountOf(setGlobalParm), 0u);
    EXPECT_TRUE(logs.hasFragment(LogLevel::ERROR, "GetAudioGlobalParm reply is too short"));
}

TEST_F(Gen1AudioTest, AClockReplyUnderAnotherCommandNumberIsStillRead)
{
    set([](SimState& s) {
        s.gen1Audio.clockSource = 2;
        // The reply to request 0x403A comes back under command 0x3C, which is 60 in decimal. It is
        // logged as unexpected, but its value is still used.
        s.gen1Commands[0x403A].replyCommand = 0x3C;
    });
    EXPECT_EQ(wait(api().AudioClockSource()), 2);
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Unexpected return command: 60"));

    // The clock-info set checks its answer too, and a refusal is not success.
    next(SimBehaviour::error(1));
    // The refusal comes back under another command number and is logged with it; the set fails,
    // and nothing is stored.
    EXPECT_FALSE(wait(api().SetAudioClockSource(1)));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Unexpected return command: 15"));
    EXPECT_EQ(sentCountOf(store), 0u);
}

TEST(Gen1FutureReady, AnswersWhetherTheFutureSettledWithinItsDeadline)
{
    std::promise<int> later;
    auto settled = later.get_future();
    std::thread fulfil([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        later.set_value(7);
    });
    // The value arrives after 100 ms and is seen as ready, so the readiness check waits at least
    // that long.
    EXPECT_TRUE(isFutureReady(settled));
    fulfil.join();
    EXPECT_EQ(settled.get(), 7) << "the value is still there to take";

    std::promise<int> never;
    auto pending = never.get_future();
    // A future that is never set is reported as not ready instead of blocking forever.
    EXPECT_FALSE(isFutureReady(pending));
}
