/*
 * Drives the second-generation channel remap calls against a simulated interface: writes on either
 * side are compared with the simulator's stored value and then read back, stored replies are
 * decoded into tables, and refused, out-of-range and first-generation calls are checked for what
 * they send and log. Each case builds its own Bench, so no simulator state carries over between
 * cases.
 */
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Gen2Test;
using Remap = CorvaneDevice::ChannelRemap;

namespace
{

// Every snapshot lookup and reply override here passes it, so writes, checks and decoded replies
// all address the same stored values.
constexpr int midiPortInfo = 6;

// Casting plain ints lets a table carry kinds outside the enum, such as the 7 that
// RefusalsAndFailures needs refused.
Remap remapOf(std::initializer_list<std::pair<int, int>> entries)
{
    Remap table;
    for (const auto& [kind, channel] : entries)
        table[static_cast<CorvaneDevice::ChannelFilters>(kind)] = channel;
    return table;
}

} // namespace

TEST(PortRemaps, WritesSwitchTheSideOnAndRoundTrip)
{
    const struct
    {
        const char* name;
        bool input;
        int port;
        int channel;
        Remap table;
        const char* value;
    } cases[] = {
        {"identity of channel 5", true, 1, 5, remapOf({{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}),
         "01 05 02 05 03 05 04 05 05 05 06 05 07 05"},
        {"two kinds", false, 2, 1, remapOf({{3, 10}, {0, 2}}), "01 02 04 0A"},
        {"empty", true, 1, 1, {}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        auto written = c.input ? bench.device->SetRemapChannelIn(c.port, c.channel, c.table)
                               : bench.device->SetRemapChannelOut(c.port, c.channel, c.table);
        EXPECT_TRUE(valueOf(std::move(written)));
        // The stored value is keyed by port and channel, and the two sides sit under different
        // ids, 16 in and 17 out. Each kind is written as its number plus one, followed by its
        // channel, in kind order: kinds 3 and 0 with channels 10 and 2 give 01 02 04 0A.
        const std::map<int, uint8_t> address{{5, c.port}, {6, c.channel}};
        EXPECT_EQ(hexText(*bench.sim.snapshot().gen2(midiPortInfo, address, c.input ? 16 : 17)), c.value);
        auto read = c.input ? bench.device->RemapChannelIn(c.port, c.channel)
                            : bench.device->RemapChannelOut(c.port, c.channel);
        EXPECT_EQ(valueOf(std::move(read)), c.table);
    }
}

TEST(PortRemaps, ReadDecoding)
{
    const struct
    {
        const char* value;
        Remap table;
    } cases[] = {
        {"01 03 05 09", remapOf({{0, 3}, {4, 9}})},
        {"02 0A 02 0B", remapOf({{1, 11}})},
        {"01 03 05", remapOf({{0, 3}})},
        {"01", {}},
        {"", {}},
        {"00 04 08 04 07 7F", remapOf({{6, 127}})}, // tags 0 and 8 name no kind
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        Bench bench;
        // The cases show a repeated tag keeping the later channel (02 0A 02 0B gives kind 1,
        // channel 11) and a trailing tag without a channel being dropped.
        overrideReply(bench, midiPortInfo, 17, std::map<uint8_t, std::vector<uint8_t>>{{17, hex(c.value)}});
        EXPECT_EQ(valueOf(bench.device->RemapChannelOut(1, 1)), c.table);
    }
}

TEST(PortRemaps, RefusalsAndFailures)
{
    Bench bench;
    CapturedLog log;
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->RemapChannelIn(1, 1)));
    EXPECT_EQ(log.count(levelError, {"RemapChannelIn get a response with wrong response type"}), 1u);

    // These throw before sending, so the count stays at the one refused read.
    EXPECT_THROW(bench.device->SetRemapChannelIn(1, 1, remapOf({{7, 1}})), std::out_of_range);
    EXPECT_THROW(bench.device->SetRemapChannelOut(1, 1, remapOf({{0, 128}})), std::out_of_range);
    EXPECT_THROW(bench.device->SetRemapChannelOut(1, 1, remapOf({{0, -1}})), std::out_of_range);
    EXPECT_EQ(bench.settledRequestCount(), 1u);

    // The first request is answered and the second refused, so the write ends false.
    bench.sim.queueBehaviour(SimBehaviour::answer());
    bench.sim.queueBehaviour(SimBehaviour::error(1));
    EXPECT_FALSE(valueOf(bench.device->SetRemapChannelIn(1, 1, {}), 0ms));
    EXPECT_EQ(bench.settledRequestCount(), 3u); // no remap after the refused feature switch
}

TEST(PortRemaps, FirstGenerationOperationsThrowAndSendNothing)
{
    Bench bench;
    CorvaneDevice& device = *bench.device;
    const std::function<void()> calls[] = {
        [&] { device.RemapChannelInSysEx1(1, 1); },
        [&] { device.RemapChannelOutSysEx1(1, 1); },
        [&] { device.SetRemapChannelInSysEx1(1, 1, {}); },
        [&] { device.SetRemapChannelOutSysEx1(1, 1, {}); },
    };
    // Each call has its own try, so a call that fails to throw is reported without skipping the
    // rest.
    for (const auto& call : calls)
    {
        try
        {
            call();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "SysEx1 function called for SysEx2 device");
        }
    }
    EXPECT_EQ(bench.settledRequestCount(), 0u);
}
