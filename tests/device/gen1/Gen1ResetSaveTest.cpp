/*
 * Checks the save, restore, erase and reboot commands of the first-generation API against the
 * simulator: which code byte each sends, whether it waits for a reply, and how refusals and
 * malformed replies end.
 */
#include "Gen1Fixture.h"

using namespace Corvane;

namespace
{
constexpr uint8_t resetCommand = 0x10;
constexpr uint8_t saveRestoreCommand = 0x11;
} // namespace

TEST_F(Gen1Test, SaveRestoreAndEraseSendTheirCodeWithoutThePreset)
{
    const struct
    {
        std::function<void()> call;
        const char* code;
    } cases[] = {
        {[&] { api().SaveGlobal(); }, "01"},
        {[&] { api().SavePreset(5); }, "01"},
        {[&] { api().SaveGlobalAndPreset(5); }, "01"},
        {[&] { api().RestoreGlobal(); }, "02"},
        {[&] { api().RestorePreset(5); }, "02"},
        {[&] { api().RestoreGlobalAndPreset(5); }, "02"},
        {[&] { api().EraseRebootApp(); }, "03"},
    };
    // Each call sends only its code: 01 for the saves, 02 for the restores and 03 for the erase.
    // The preset number given to the preset variants never appears, and no reset command goes out.
    for (const auto& c : cases)
        c.call();
    const auto codes = sent(saveRestoreCommand);
    ASSERT_EQ(codes.size(), std::size(cases));
    for (std::size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(hexText(codes[i]), cases[i].code) << i;
    EXPECT_EQ(state().gen1.saveRestoreCodes, (std::vector<uint8_t>{1, 1, 1, 2, 2, 2, 3}));
    EXPECT_EQ(sentCountOf(resetCommand), 0u);
}

TEST_F(Gen1Test, RebootsSendResetAndReturnWithoutWaiting)
{
    next(SimBehaviour::silent());
    const auto start = std::chrono::steady_clock::now();
    // RebootApp sends reset 01 and RebootBL reset 02; both return in under 300 ms even with a
    // silent interface.
    api().RebootApp();
    api().RebootBL();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    // The second reset sends the interface into its boot loader, which
    // answers nothing else: wait for both requests to arrive.
    const auto deadline = std::chrono::steady_clock::now() + testDeadline;
    while (interface().requestCount() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto resets = sent(resetCommand);
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(hexText(resets[0]), "01");
    EXPECT_EQ(hexText(resets[1]), "02");
}

TEST_F(Gen1Test, SaveWaitsHalfASecondForASilentInterface)
{
    next(SimBehaviour::silent());
    const auto start = std::chrono::steady_clock::now();
    // Unlike a reboot, a save waits for its reply, here at least 480 ms.
    api().SaveGlobal();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(480));
    EXPECT_EQ(logs.count(LogLevel::TRACE, "Entering"), 1);
    EXPECT_EQ(logs.count(LogLevel::TRACE, "Returning"), 1);
}

TEST_F(Gen1Test, SaveRefusedByTheInterfaceIsLoggedAsAFailure)
{
    next(SimBehaviour::error(6));
    // Only an error reply fails SaveRestore; a malformed reply still counts as success.
    EXPECT_FALSE(wait(device().SaveRestore(1)));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "SaveRestore was refused by the interface with error code 6"));
    next(SimBehaviour::malformed());
    EXPECT_TRUE(wait(device().SaveRestore(2)));
}
