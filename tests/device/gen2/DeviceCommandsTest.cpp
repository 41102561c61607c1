/*
 * Tests the device commands that are sent without the caller awaiting a result: reboot, erase,
 * shutdown and SaveGlobal. Each call logs a warning with its command id, sends one request whose
 * body ends in a per-command byte, and later logs the interface's answer, or an error when the
 * answer refuses it. The Command table ties each call to its expected id, last body byte, log
 * texts and the restart the simulator records. Because nothing is awaited, the tests wait on the
 * bench for requests and poll the log with eventually.
 */
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Gen2Test;

namespace
{

// One row per command: how to call it, and what its warning, request body, answer log and
// simulator restart must look like.
struct Command
{
    const char* name;
    std::function<void(SysEx2Device&)> call;
    unsigned id;
    const char* lastByte;
    const char* sendText;
    const char* answerText;
    const char* restart;
};

const Command commands[] = {
    {"RebootApp", [](SysEx2Device& d) { d.RebootApp(); }, 257, "01", "shhs", "Rebooting to App!", "app"},
    {"RebootBL", [](SysEx2Device& d) { d.RebootBL(); }, 513, "02", "ops", "Rebooting to Bootloader!", "bootloader"},
    {"EraseRebootApp", [](SysEx2Device& d) { d.EraseRebootApp(); }, 769, "03", "sjsj", "Erasing and Rebooting to App!",
     "app"},
    {"EraseRebootBL", [](SysEx2Device& d) { d.EraseRebootBL(); }, 1025, "04", "sjsjsj",
     "Erasing and Rebooting to Bootloader!", "bootloader"},
    {"Shutdown", [](SysEx2Device& d) { d.Shutdown(); }, 1281, "05", "smsk", "Shutting Down!", "shutdown"},
};

} // namespace

TEST(DeviceCommands, EachCommandSendsItsEntryLogsAndLogsTheAnswer)
{
    // The device id the answer log must quote, built from the same value the simulated interface
    // reports.
    const auto deviceId = std::to_string((5ULL << 50) | 0x12345);
    for (const auto& command : commands)
    {
        SCOPED_TRACE(command.name);
        Bench bench;
        CapturedLog log;
        command.call(*bench.device);
        EXPECT_EQ(log.count(levelWarn, {command.sendText, "[my cmdID is] cmd.cmdID=" + std::to_string(command.id)}),
                  1u);
        ASSERT_TRUE(bench.waitForRequests(1));
        // Every command shares this body prefix and differs only in its final byte.
        EXPECT_EQ(hexText(bench.body(0)), std::string("11 00 01 06 06 01 03 01 ") + command.lastByte);
        // The answer is logged on another thread, so this waits for it before the stricter check
        // that also needs the device id and "Ack".
        ASSERT_TRUE(eventually([&] { return log.count(levelInfo, {command.answerText}) == 1; }));
        EXPECT_EQ(log.count(levelInfo, {command.answerText, "deviceID=" + deviceId, "response=", "Ack"}), 1u);
        // The simulator records exactly one restart, of the kind this command asks for.
        EXPECT_EQ(bench.sim.snapshot().restarts, std::vector<std::string>{command.restart});
    }
}

// Two identical shutdowns sent back to back get different transaction ids, so each answer is
// matched to its own request and logged once.
TEST(DeviceCommands, TwoShutdownsTravelUnderTwoIdsAndEachAnswerIsLoggedOnce)
{
    Bench bench;
    CapturedLog log;
    bench.device->Shutdown();
    bench.device->Shutdown();
    ASSERT_TRUE(bench.waitForRequests(2));
    const auto requests = bench.requests();
    EXPECT_NE(requests[0].transactionId, requests[1].transactionId);
    ASSERT_TRUE(eventually([&] { return log.count(levelInfo, {"Shutting Down!"}) == 2; }));
    EXPECT_EQ(bench.settledRequestCount(), 2u);
    EXPECT_EQ(log.count(levelInfo, {"Shutting Down!"}), 2u);
}

// A refusal with code 5 gives one error line naming the command and the code, and no info line for
// the answer.
TEST(DeviceCommands, ARefusedCommandIsLoggedAsAFailure)
{
    Bench bench;
    CapturedLog log;
    bench.sim.queueBehaviour(SimBehaviour::error(5));
    bench.device->EraseRebootApp();
    ASSERT_TRUE(eventually([&] { return log.count(levelError) == 1; }));
    EXPECT_EQ(log.count(levelError, {"Erasing and Rebooting to App! refused by the interface", "error code=5"}), 1u);
    EXPECT_EQ(log.count(levelInfo, {"Erasing and Rebooting to App!"}), 0u);
}

// With a silent interface the call returns within 100ms instead of blocking; after quietPeriod no
// answer line has appeared, but the warning was logged once.
TEST(DeviceCommands, WithoutAnAnswerNothingIsLoggedLater)
{
    Bench bench;
    CapturedLog log;
    bench.sim.setBehaviour(SimBehaviour::silent());
    const auto took = timed([&] { bench.device->RebootApp(); });
    EXPECT_LT(took, 100ms);
    ASSERT_TRUE(bench.waitForRequests(1));
    std::this_thread::sleep_for(quietPeriod);
    EXPECT_EQ(log.count(levelInfo, {"Rebooting to App!"}), 0u);
    EXPECT_EQ(log.count(levelWarn, {"shhs"}), 1u);
}

// The bench must see the first reply before the error is queued, so the refusal hits the second
// SaveGlobal and not the first. Only the refusal is checked in the log.
TEST(DeviceCommands, SaveGlobalSendsCommand514AndLogsOnlyARefusal)
{
    Bench bench;
    CapturedLog log;
    bench.device->SaveGlobal();
    ASSERT_TRUE(bench.waitForRequests(1));
    EXPECT_EQ(hexText(bench.body(0)), "11 00 01 07 06 01 04 02 02 00");
    ASSERT_TRUE(bench.waitForReplies(1));
    bench.sim.queueBehaviour(SimBehaviour::error(4));
    bench.device->SaveGlobal();
    ASSERT_TRUE(eventually([&] { return log.count(levelError) == 1; }));
    EXPECT_EQ(log.count(levelError, {"SaveGlobal was refused", "error code=4"}), 1u);
}
