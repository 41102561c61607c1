/*
 * Tests the second-generation audio information values against a simulated interface: sample rate,
 * clock source and global mute. Rate and clock are addressed with argument 19, while the mute has
 * no arguments. A rate or clock set is followed by save command 514, sent after the set's answer
 * whether or not the set was accepted; the mute is never saved. The tests check request bytes, how
 * stored bytes map to the numbers reported, which replies break the future and which give a fixed
 * value, and that out-of-range values are refused before anything is sent.
 */
#include "support/Gen2Bench.h"

#include "device/sysex/DataBlockCmdVal.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

using namespace Gen2Test;

namespace
{

constexpr int infoType = 8;
const std::map<int, uint8_t> rateArguments{{19, 0x7F}};

std::vector<uint8_t> stored(Bench& bench, const std::map<int, uint8_t>& args, uint8_t id)
{
    return bench.sim.snapshot().gen2(infoType, args, id).value_or(std::vector<uint8_t>{});
}

// The save command (514) of request k, if it is one.
bool isSave(Bench& bench, size_t k)
{
    const auto requests = bench.requests();
    // A request counts as the save only when it is a SetCmdVal whose command block holds exactly
    // one command, with id 514.
    if (k >= requests.size() || requests[k].opcode != Corvane::SetCmdVal)
        return false;
    auto found = requests[k].blocks.find(Corvane::DataBlockCmdVal::blockType);
    if (found == requests[k].blocks.end())
        return false;
    const auto& commands = std::dynamic_pointer_cast<Corvane::DataBlockCmdVal>(found->second)->cmdVals;
    return commands.size() == 1 && commands.begin()->second.cmdID == 514;
}

} // namespace

TEST(AudioInformation, RequestBodies)
{
    Bench bench;
    EXPECT_EQ(valueOf(bench.device->AudioSampleRate()), 5);
    EXPECT_EQ(hexText(bench.body(0)), "03 08 02 05 04 01 13 7F 04 01 01 40");
    EXPECT_EQ(valueOf(bench.device->AudioGlobalMute()), 0);
    EXPECT_EQ(hexText(bench.body(1)), "03 08 02 03 04 00 04 01 01 43");

    EXPECT_TRUE(valueOf(bench.device->SetAudioSampleRate(5)));
    // The set's future resolves on the device's answer, before the save goes out, so the test
    // waits until the fourth request arrives.
    ASSERT_TRUE(bench.waitForRequests(4)); // the save follows the answer
    EXPECT_EQ(hexText(bench.body(2)), "10 08 02 05 04 01 13 7F 06 03 01 03 40 01");
    EXPECT_TRUE(isSave(bench, 3));
    EXPECT_TRUE(valueOf(bench.device->SetAudioGlobalMute(1)));
    EXPECT_EQ(hexText(bench.body(4)), "10 08 02 03 04 00 06 03 01 03 43 01");
    // The five requests are two reads, the rate set, its save, and the mute set.
    EXPECT_EQ(bench.settledRequestCount(), 5u); // no save after the mute
}

TEST(AudioInformation, ValuesRoundTrip)
{
    Bench bench;
    auto& d = *bench.device;
    for (int code : {4, 9, 131})
    {
        SCOPED_TRACE(code);
        EXPECT_TRUE(valueOf(d.SetAudioSampleRate(code)));
        // The stored byte is the code minus 4: 4 → 0, 9 → 5 and 131 → 127, so codes 4 to 131 fit
        // in one 7-bit byte.
        EXPECT_EQ(stored(bench, rateArguments, 64), std::vector<uint8_t>{static_cast<uint8_t>(code - 4)});
        EXPECT_EQ(valueOf(d.AudioSampleRate()), code);
    }
    EXPECT_TRUE(valueOf(d.SetAudioClockSource(2)));
    EXPECT_EQ(valueOf(d.AudioClockSource()), 2);
    EXPECT_TRUE(valueOf(d.SetAudioGlobalMute(1)));
    EXPECT_EQ(valueOf(d.AudioGlobalMute()), 1);
    EXPECT_TRUE(valueOf(d.SetAudioGlobalMute(0)));
    EXPECT_EQ(valueOf(d.AudioGlobalMute()), 0);

    // Every read asks again.
    const size_t before = bench.sim.requestCount();
    valueOf(d.AudioClockSource());
    valueOf(d.AudioClockSource());
    // Each read sends a request; no value is kept from the earlier set.
    EXPECT_EQ(bench.sim.requestCount(), before + 2);
}

TEST(AudioInformation, RepliesDecode)
{
    Bench bench;
    auto& d = *bench.device;
    bench.sim.withState([](auto& s) {
        s.setGen2(infoType, rateArguments, 64, {0x00}, true);
        s.setGen2(infoType, rateArguments, 65, {0x01, 0x05}, true);
        s.setGen2(infoType, {}, 67, {0x02}, true);
    });
    // A stored 0 reads as rate code 4, the clock's two bytes 01 05 read as 1 × 128 + 5 = 133, and
    // a stored mute of 2 reads as 1.
    EXPECT_EQ(valueOf(d.AudioSampleRate()), 4);
    EXPECT_EQ(valueOf(d.AudioClockSource()), 133);
    EXPECT_EQ(valueOf(d.AudioGlobalMute()), 1);

    // A RetParmVal that lacks the parameter.
    const std::map<uint8_t, std::vector<uint8_t>> other{{66, {0x01}}};
    overrideReply(bench, infoType, 64, other);
    // The reply has a value block but not the parameter asked for, so the rate reads as code 4
    // (stored 0), the clock as 0 and the mute as -1.
    EXPECT_EQ(valueOf(d.AudioSampleRate()), 4);
    overrideReply(bench, infoType, 65, other);
    EXPECT_EQ(valueOf(d.AudioClockSource()), 0);
    overrideReply(bench, infoType, 67, other);
    EXPECT_EQ(valueOf(d.AudioGlobalMute()), -1);
}

TEST(AudioInformation, OnlyAStatedValueIsAnswered)
{
    Bench bench;
    auto& d = *bench.device;
    // No rate code 5 or clock 0 for an answer that is no value.
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    // An error reply breaks the future instead of giving a made-up code.
    EXPECT_TRUE(endsBroken(d.AudioSampleRate()));
    bench.sim.queueBehaviour(SimBehaviour::error(1));
    EXPECT_TRUE(endsBroken(d.AudioClockSource()));
    // A reply with no value block at all also breaks the future, unlike a block that only lacks
    // the parameter.
    overrideReply(bench, infoType, 64, std::nullopt);
    EXPECT_TRUE(endsBroken(d.AudioSampleRate()));
    overrideReply(bench, infoType, 65, std::nullopt);
    EXPECT_TRUE(endsBroken(d.AudioClockSource()));
    // The global mute has its own word for that: -1, unknown.
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_EQ(valueOf(d.AudioGlobalMute()), -1);
    overrideReply(bench, infoType, 67, std::nullopt);
    EXPECT_EQ(valueOf(d.AudioGlobalMute()), -1);
    // Even with the value present, a reply of type NotParmVal reads as unknown.
    overrideReply(bench, infoType, 67, std::map<uint8_t, std::vector<uint8_t>>{{67, {0x00}}}, Corvane::NotParmVal);
    EXPECT_EQ(valueOf(d.AudioGlobalMute()), -1);
}

TEST(AudioInformation, RefusedWritesAnswerFalseAndRateAndClockAreStillSaved)
{
    const struct
    {
        const char* name;
        std::function<std::future<bool>(SysEx2Device&)> set;
        bool saved;
    } cases[] = {
        {"sample rate", [](SysEx2Device& d) { return d.SetAudioSampleRate(6); }, true},
        {"clock source", [](SysEx2Device& d) { return d.SetAudioClockSource(1); }, true},
        {"global mute", [](SysEx2Device& d) { return d.SetAudioGlobalMute(1); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        bench.sim.queueBehaviour(SimBehaviour::error(1));
        EXPECT_FALSE(valueOf(c.set(*bench.device)));
        // Two requests are the set and then the save, which is sent despite the refusal.
        EXPECT_EQ(bench.settledRequestCount(), c.saved ? 2u : 1u);
        EXPECT_EQ(isSave(bench, 1), c.saved);
    }
}

TEST(AudioInformation, ValuesTheByteCannotCarryAreRefusedNotMasked)
{
    const struct
    {
        const char* name;
        std::function<std::future<bool>(SysEx2Device&)> set;
    } cases[] = {
        {"rate code 3", [](SysEx2Device& d) { return d.SetAudioSampleRate(3); }},
        {"rate code 132", [](SysEx2Device& d) { return d.SetAudioSampleRate(132); }},
        {"rate code INT_MIN", [](SysEx2Device& d) { return d.SetAudioSampleRate(INT_MIN); }},
        {"clock 128", [](SysEx2Device& d) { return d.SetAudioClockSource(128); }},
        {"clock -1", [](SysEx2Device& d) { return d.SetAudioClockSource(-1); }},
        {"mute 256", [](SysEx2Device& d) { return d.SetAudioGlobalMute(256); }},
    };
    // INT_MIN is among the cases to show that values are checked rather than reduced into range.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        CapturedLog log;
        EXPECT_FALSE(valueOf(c.set(*bench.device)));
        EXPECT_EQ(log.count(levelError, {"refused", "does not fit"}), 1u);
        EXPECT_EQ(bench.settledRequestCount(), 0u); // neither the write nor a save
    }
}
