/*
 * Tests how the device reads MIDI info counts from a simulated interface. It covers the bodies and
 * decoded values of PortCount and MIDIPortNameMax, and the refusal of an error reply or of a count
 * no port number can address. It also covers how portGroupCount turns the port count into groups
 * of eight. Each test builds a fresh Bench and may script the simulator with queued behaviours,
 * replaced replies or a new port list. It then checks futures, captured error logs and how many
 * requests settled. portGroupCount keeps a good count after its first read, but falls back to
 * eight without keeping it when the count is missing, late, an error or out of range.
 */
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Gen2Test;

namespace
{

// Data type of the MIDI info replies that overrideReply replaces; it is also the second byte of
// the request bodies checked below.
constexpr int midiInfo = 5;

} // namespace

TEST(MidiInfoCounts, PortCountAndNameLimit)
{
    Bench bench;
    EXPECT_EQ(valueOf(bench.device->PortCount()), 4);
    // A read lists one parameter id as the last body byte: 1 for the port count here, 7 for the
    // name limit below. The default simulator answers 4 ports and 24 characters.
    EXPECT_EQ(hexText(bench.body(0)), "03 05 01 04 01 01 01");
    EXPECT_EQ(valueOf(bench.device->MIDIPortNameMax()), 24);
    EXPECT_EQ(hexText(bench.body(1)), "03 05 01 04 01 01 07");

    // Parameter 1 answered with the single byte 0x10 reads as 16, while a reply with no values at
    // all reads as 0 rather than failing.
    overrideReply(bench, midiInfo, 1, std::map<uint8_t, std::vector<uint8_t>>{{1, {0x10}}});
    EXPECT_EQ(valueOf(bench.device->PortCount()), 16);
    overrideReply(bench, midiInfo, 1, std::map<uint8_t, std::vector<uint8_t>>{});
    EXPECT_EQ(valueOf(bench.device->PortCount()), 0);
}

TEST(MidiInfoCounts, AnAckIsNoCount)
{
    Bench bench;
    CapturedLog log;
    // An error reply with code 0 comes back with response type 64, which is no count. PortCount
    // ends broken and logs that once, and MIDIPortNameMax ends broken the same way.
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->PortCount()));
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::PortCount get a response with wrong response type",
                                     "response type=64"}),
              1u);
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->MIDIPortNameMax()));
}

TEST(MidiInfoCounts, ACountNoPortNumberCanAddressIsNoCount)
{
    // Each value byte is a 7-bit digit, most significant first. "01 00" is 1×128 = 128, one more
    // than port number 127 can name. "07 7F 7F 7F 7F" is 7×2^28 + 2^28 − 1 = 2^31 − 1.
    const struct
    {
        const char* digits;
        const char* logged;
    } cases[] = {{"01 00", "port count=128"},
                 {"07 7F 7F 7F 7F", "port count=2147483647"},
                 // Counts whose digits pass 64 bits and would wrap to 5 if
                 // they were read as one number.
                 {"02 00 00 00 00 00 00 00 00 05", "port count=more than 18446744073709551615"},
                 {"01 00 00 00 00 00 00 00 00 00 05", "port count=more than 18446744073709551615"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.digits);
        Bench bench;
        CapturedLog log;
        // The oversized reply is installed again before every call below that reads the count.
        auto claim = [&] { overrideReply(bench, midiInfo, 1, std::map<uint8_t, std::vector<uint8_t>>{{1, hex(c.digits)}}); };
        claim();
        ASSERT_TRUE(endsBroken(bench.device->PortCount()));
        EXPECT_EQ(log.count(levelError, {"SysEx2Device::PortCount got more ports than a port number can address",
                                         c.logged}),
                  1u);

        // Nothing sized by the claim runs: no route bitmap, no port of
        // ClearAll, only the fallback groups. The broken count leaves the
        // route write and ClearAll as an error, or, when it comes after their
        // wait on a loaded machine, they give up; either way only the count
        // reads reach the interface.
        auto withoutCount = [](auto call) {
            // Only std::future_error is swallowed, so any other exception still fails the test.
            try
            {
                call();
            }
            catch (const std::future_error&)
            {
            }
        };
        claim();
        withoutCount([&] { bench.device->SetPortRoute(1, {}); });
        claim();
        withoutCount([&] { bench.device->ClearAll(); });
        claim();
        // Eight groups is the fallback when no usable count arrives.
        EXPECT_EQ(bench.device->portGroupCount(), 8);
        // Four reads, one each from PortCount, SetPortRoute, ClearAll and portGroupCount.
        EXPECT_EQ(bench.settledRequestCount(), 4u);
    }
}

TEST(MidiInfoCounts, PortGroupsCoverThePorts)
{
    const struct
    {
        int ports;
        int groups;
    } cases[] = {{1, 1}, {8, 1}, {9, 2}, {16, 2}, {64, 8}, {65, 9}, {127, 16}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ports);
        Bench bench;
        // The simulator's port list decides the count the device reads.
        bench.sim.withState([&](auto& s) { s.ports.assign(static_cast<size_t>(c.ports), Corvane::Sim::SimPort{"p"}); });
        EXPECT_EQ(bench.device->portGroupCount(), c.groups);
        // Kept: the second call answers at once without asking.
        const auto took = timed([&] { EXPECT_EQ(bench.device->portGroupCount(), c.groups); });
        EXPECT_LT(took, 50ms);
        // One request in all, because the kept count answered the second call.
        EXPECT_EQ(bench.settledRequestCount(), 1u);
    }
}

TEST(MidiInfoCounts, PortGroupsFallBackToEightWithoutKeepingIt)
{
    {
        Bench bench;
        bench.sim.withState([](auto& s) { s.ports.clear(); });
        // Zero ports give the fallback of 8, not 0 groups. The fallback is not kept, so the next
        // call asks again, sees 20 ports and gives ceil(20/8) = 3, making two requests in all.
        EXPECT_EQ(bench.device->portGroupCount(), 8);
        bench.sim.withState([](auto& s) { s.ports.assign(20, Corvane::Sim::SimPort{"p"}); });
        EXPECT_EQ(bench.device->portGroupCount(), 3);
        EXPECT_EQ(bench.sim.requestCount(), 2u);
    }
    {
        Bench bench;
        bench.sim.queueBehaviour(SimBehaviour::silent());
        int groups = 0;
        // The unanswered first read waits at least 150 ms before falling back to 8.
        const auto took = timed([&] { groups = bench.device->portGroupCount(); });
        EXPECT_EQ(groups, 8);
        EXPECT_GE(took, 150ms);
        EXPECT_LT(took, compositeBound);
        // A late or missing count is asked again, and then kept.
        EXPECT_EQ(bench.device->portGroupCount(), 1);
        EXPECT_EQ(bench.device->portGroupCount(), 1);
        EXPECT_EQ(bench.settledRequestCount(), 2u);
    }
    {
        Bench bench;
        bench.sim.queueBehaviour(SimBehaviour::error(0));
        // An error reply also falls back to 8 without keeping it, so the next call reads the real
        // count.
        EXPECT_EQ(bench.device->portGroupCount(), 8);
        EXPECT_EQ(bench.device->portGroupCount(), 1);
    }
}

TEST(MidiInfoCounts, SilentInterfaceLeavesThePortCountPending)
{
    Bench bench;
    bench.sim.setBehaviour(SimBehaviour::silent());
    auto count = bench.device->PortCount();
    // With no reply at all the future stays unready through the quiet period.
    EXPECT_FALSE(readyWithin(count, quietPeriod));
}
