/*
 * Checks the failover mode and the four failover flag bits of SysEx2Device on a simulated
 * interface. The flags share one device-feature parameter, so each writer reads that word, changes
 * its own bit and writes the word back. The tests set the word directly with setFlagsWord. They
 * then check reads, the written byte, refusals of words too big for one byte, and what happens
 * when the interface is silent or refuses.
 */
#include "FeatureBench.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Gen2Test;

namespace
{

constexpr uint8_t flagsParameter = 20;

// Replaces the flags word in the simulator's state, so a test starts from a known bit pattern
// without sending a request.
void setFlagsWord(Bench& bench, std::vector<uint8_t> word)
{
    bench.sim.withState([&](auto& s) { s.setGen2(deviceFeature, {}, flagsParameter, word, true); });
}

struct Flag
{
    const char* name;
    std::function<std::future<bool>(SysEx2Device&)> read;
    std::function<std::future<bool>(SysEx2Device&, bool)> write;
};

// Ordered so that entry k reads and writes bit k of the flags word, as the 0x0A case below shows.
const Flag flags[] = {
    {"AutoArm", [](SysEx2Device& d) { return d.AutoArm(); }, [](SysEx2Device& d, bool on) { return d.SetAutoArm(on); }},
    {"AutoSwitchScene", [](SysEx2Device& d) { return d.AutoSwitchScene(); },
     [](SysEx2Device& d, bool on) { return d.SetAutoSwitchScene(on); }},
    {"FailoverClearAlarm", [](SysEx2Device& d) { return d.FailoverClearAlarm(); },
     [](SysEx2Device& d, bool on) { return d.SetFailoverClearAlarm(on); }},
    {"FailoverMidiPanic", [](SysEx2Device& d) { return d.FailoverMidiPanic(); },
     [](SysEx2Device& d, bool on) { return d.SetFailoverMidiPanic(on); }},
};

} // namespace

TEST(FailoverMode, ModeRoundTripsAndAModeOneByteCannotCarryIsRefused)
{
    Bench bench;
    // SetFailoverMode prints a line to standard output, which is captured so it can be checked.
    testing::internal::CaptureStdout();
    const bool written = valueOf(bench.device->SetFailoverMode(3));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(written);
    EXPECT_EQ(printed, "TESTING SET FAILOVER MODE 3\n");
    EXPECT_EQ(hexText(bench.body(0)), "10 03 01 06 03 01 03 13 03");
    EXPECT_EQ(valueOf(bench.device->FailoverMode()), 3);
    EXPECT_EQ(hexText(bench.body(1)), "03 03 01 04 01 01 13");

    CapturedLog log;
    // Modes 130 and -1 are refused at once, logged and never sent, so the count stays at the two
    // requests above.
    EXPECT_FALSE(valueOf(bench.device->SetFailoverMode(130), 0ms));
    EXPECT_FALSE(valueOf(bench.device->SetFailoverMode(-1), 0ms));
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::SetFailoverMode refused"}), 2u);
    EXPECT_EQ(bench.settledRequestCount(), 2u);

    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->FailoverMode()));
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::FailoverMode get a response with wrong response type",
                                     "response type=64"}),
              1u);
}

TEST(FailoverFlags, ReadersAnswerTheirBits)
{
    Bench bench;
    // 0x0A has bits 1 and 3 set, so the second and fourth flags read true.
    setFlagsWord(bench, {0x0A});
    const bool expected[] = {false, true, false, true};
    for (size_t k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(flags[k].name);
        EXPECT_EQ(valueOf(flags[k].read(*bench.device)), expected[k]);
    }
    EXPECT_EQ(hexText(bench.body(0)), "03 03 01 04 01 01 14");
}

TEST(FailoverFlags, WritersChangeOneBitAndKeepTheOthers)
{
    const struct
    {
        uint8_t word;
        size_t flag;
        bool on;
        uint8_t written;
    } cases[] = {
        {0x0A, 3, true, 0x0A}, {0x0A, 3, false, 0x02}, {0x00, 0, false, 0x00},
        {0x00, 0, true, 0x01}, {0x70, 2, true, 0x74}, {0x7F, 1, false, 0x7D},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(flags[c.flag].name) + (c.on ? " on" : " off") + " over " + std::to_string(c.word));
        Bench bench;
        setFlagsWord(bench, {c.word});
        EXPECT_TRUE(valueOf(flags[c.flag].write(*bench.device, c.on)));
        EXPECT_EQ(featureValue(bench, flagsParameter), std::vector<uint8_t>{c.written});
        const auto writes = requestsOf(bench, Corvane::SetParmVal);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(hexText(writes[0].serializeBody()), "10 03 01 06 03 01 03 14 " + hexText({c.written}));
    }
}

// A word with bits above bit 6 cannot go back in one byte: writing it would
// drop those bits, so nothing is written.
TEST(FailoverFlags, AWordAbove127IsNotWrittenBack)
{
    Bench bench;
    CapturedLog log;
    setFlagsWord(bench, {0x01, 0x0A}); // 138
    EXPECT_TRUE(valueOf(bench.device->AutoSwitchScene()));
    // The word reads as 138, more than one byte can carry, so the writer refuses without writing
    // while the reader above still answers.
    EXPECT_FALSE(valueOf(bench.device->SetAutoArm(true)));
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::SetAutoArm refused", "138"}), 1u);
    EXPECT_TRUE(requestsOf(bench, Corvane::SetParmVal).empty());
    EXPECT_EQ(featureValue(bench, flagsParameter), (std::vector<uint8_t>{0x01, 0x0A}));

    EXPECT_FALSE(valueOf(bench.device->SetFailoverFlags(200), 0ms));
    EXPECT_FALSE(valueOf(bench.device->SetFailoverFlags(-2), 0ms));
    // Only the two reads made above reached the interface; both SetFailoverFlags refusals sent
    // nothing.
    EXPECT_EQ(bench.settledRequestCount(), 2u);
}

TEST(FailoverFlags, WithoutAnAnswerReadersAndWritersAnswerFalseAfterTheirWait)
{
    for (const auto& flag : flags)
    {
        SCOPED_TRACE(flag.name);
        Bench bench;
        setFlagsWord(bench, {0x0F});
        bench.sim.setBehaviour(SimBehaviour::silent());
        std::future<bool> read;
        // The reader blocks for failoverFlagsWait before answering false, so its future is ready
        // on return.
        const auto readTook = timed([&] { read = flag.read(*bench.device); });
        EXPECT_FALSE(valueOf(std::move(read), 0ms));
        EXPECT_GE(readTook, SysEx2Device::failoverFlagsWait);
        // The writer cannot read the word either, so it writes nothing and answers false.
        EXPECT_FALSE(valueOf(flag.write(*bench.device, false), 0ms));
        EXPECT_TRUE(requestsOf(bench, Corvane::SetParmVal).empty());
    }
}

TEST(FailoverFlags, AnUnansweredWriteAnswersFalseAndARefusedOneToo)
{
    Bench bench;
    // Queued behaviours answer the read of the word, then leave the write unanswered or, below,
    // refuse it.
    bench.sim.queueBehaviour(SimBehaviour::answer());
    bench.sim.queueBehaviour(SimBehaviour::silent());
    EXPECT_FALSE(valueOf(bench.device->SetFailoverMidiPanic(true)));
    bench.sim.queueBehaviour(SimBehaviour::answer());
    bench.sim.queueBehaviour(SimBehaviour::error(2));
    EXPECT_FALSE(valueOf(bench.device->SetFailoverMidiPanic(true)));
    EXPECT_EQ(requestsOf(bench, Corvane::SetParmVal).size(), 2u);
}
