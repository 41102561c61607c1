/*
 * Tests MIDI port filter reads and writes, stored under feature 6 with argument 5 for the port and
 * argument 6 for the channel. Each write first reads the side's feature flags, writes them back
 * with filtering switched on, and only then writes the filter, so one call makes three requests
 * and a failure at an earlier step stops the rest. Lists are checked as they round-trip through
 * the stored bytes. Kinds or channels without a place in those bytes are refused with out_of_range
 * before sending.
 */
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Gen2Test;
using ChannelList = std::vector<CorvaneDevice::ChannelFilters>;
using SystemList = std::vector<CorvaneDevice::SystemFilters>;

namespace
{

constexpr int midiPortInfo = 6;

// Casts plain ints to the list's element type, so tables can name kinds by number, including
// numbers outside the accepted range.
template <typename List>
List listOf(std::initializer_list<int> values)
{
    List list;
    for (int v : values)
        list.push_back(static_cast<typename List::value_type>(v));
    return list;
}

// Raw bytes the simulator holds for parameter id under the given arguments, or empty when nothing
// is stored.
std::vector<uint8_t> stored(const Bench& bench, std::map<int, uint8_t> args, uint8_t id)
{
    return bench.sim.snapshot().gen2(midiPortInfo, args, id).value_or(std::vector<uint8_t>{});
}

} // namespace

TEST(PortFilters, ChannelFilterWritesSwitchTheSideOnThenWriteAndReadBack)
{
    // Rows give side, port, channel, the list written, the stored filter value and the list
    // expected back: {3, 0, 3} is stored with bits 0 and 3 set (09) and reads back without the
    // repeat, ascending, as {0, 3}; all seven kinds give 7F.
    const struct
    {
        const char* name;
        bool input;
        int port;
        int channel;
        ChannelList filters;
        const char* value;
        ChannelList readBack;
    } cases[] = {
        {"in, none", true, 1, 1, {}, "01 00", {}},
        {"out, 3 0 3", false, 2, 10, listOf<ChannelList>({3, 0, 3}), "01 09", listOf<ChannelList>({0, 3})},
        {"in, all", true, 3, 16, listOf<ChannelList>({6, 5, 4, 3, 2, 1, 0}), "01 7F",
         listOf<ChannelList>({0, 1, 2, 3, 4, 5, 6})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        // The side's feature flags live in parameter 8 for input and 9 for output; the filter
        // values live in 14 and 15.
        const uint8_t featureId = c.input ? 8 : 9;
        // The flags start at 30 so the test can see the bits already set survive the switch.
        bench.sim.withState([&](auto& s) { s.setGen2(midiPortInfo, {{5, c.port}}, featureId, {0x30}, true); });
        auto written = c.input ? bench.device->SetFilterChannelIn(c.port, c.channel, c.filters)
                               : bench.device->SetFilterChannelOut(c.port, c.channel, c.filters);
        EXPECT_TRUE(valueOf(std::move(written)));
        // The side's other feature flags survive the switch.
        EXPECT_EQ(hexText(stored(bench, {{5, c.port}}, featureId)), "37");
        const std::map<int, uint8_t> address{{5, c.port}, {6, c.channel}};
        EXPECT_EQ(hexText(stored(bench, address, c.input ? 14 : 15)), c.value);
        auto read = c.input ? bench.device->FilterChannelIn(c.port, c.channel)
                            : bench.device->FilterChannelOut(c.port, c.channel);
        EXPECT_EQ(valueOf(std::move(read)), c.readBack);
        EXPECT_EQ(bench.settledRequestCount(), 4u); // flags read, flags write, filter write, filter read
    }
}

TEST(PortFilters, SystemFilterWritesAndReads)
{
    Bench bench;
    EXPECT_TRUE(valueOf(bench.device->SetFilterSystemIn(1, listOf<SystemList>({3, 8, 11}))));
    EXPECT_EQ(hexText(stored(bench, {{5, 1}}, 12)), "01 08 02 09");
    // body(2) is the third request, the filter write that follows the flags read and write.
    EXPECT_EQ(hexText(bench.body(2)), "10 06 02 05 04 01 05 01 09 03 01 06 0C 01 08 02 09"); // no argument 6
    EXPECT_EQ(valueOf(bench.device->FilterSystemIn(1)), listOf<SystemList>({3, 8, 11}));

    // An empty list still writes a value rather than nothing.
    EXPECT_TRUE(valueOf(bench.device->SetFilterSystemOut(1, {})));
    EXPECT_EQ(hexText(stored(bench, {{5, 1}}, 13)), "01 00 02 00");
    EXPECT_EQ(valueOf(bench.device->FilterSystemOut(1)), SystemList{});
}

TEST(PortFilters, ReadDecoding)
{
    const struct
    {
        const char* value;
        ChannelList list;
    } channel[] = {{"01 45", listOf<ChannelList>({0, 2, 6})}, {"00 45", listOf<ChannelList>({0, 2, 6})}, {"01 00", {}}};
    // 01 45 and 00 45 decode to the same list, so the first byte has no effect on it; 45 has bits
    // 0, 2 and 6 set.
    for (const auto& c : channel)
    {
        SCOPED_TRACE(c.value);
        Bench bench;
        overrideReply(bench, midiPortInfo, 14, std::map<uint8_t, std::vector<uint8_t>>{{14, hex(c.value)}});
        EXPECT_EQ(valueOf(bench.device->FilterChannelIn(1, 1)), c.list);
    }
    const struct
    {
        const char* value;
        SystemList list;
    } system[] = {{"01 48 02 09", listOf<SystemList>({3, 6, 8, 11})},
                  {"02 01 01 10", listOf<SystemList>({4, 8})},
                  {"01 00 02 00", {}}};
    // System values are four bytes, and each row pins the list one of them decodes to.
    for (const auto& c : system)
    {
        SCOPED_TRACE(c.value);
        Bench bench;
        overrideReply(bench, midiPortInfo, 13, std::map<uint8_t, std::vector<uint8_t>>{{13, hex(c.value)}});
        EXPECT_EQ(valueOf(bench.device->FilterSystemOut(1)), c.list);
    }
}

TEST(PortFilters, RefusedOrShortReadsAreNoList)
{
    Bench bench;
    CapturedLog log;
    // An error reply of the wrong type breaks the future and is logged once.
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->FilterChannelIn(1, 1)));
    EXPECT_EQ(log.count(levelError, {"FilterChannelIn get a response with wrong response type"}), 1u);
    // Three bytes where system values take four, one byte where channel values take two, and a
    // reply with no value all count as shorter than the layout, giving three log lines.
    overrideReply(bench, midiPortInfo, 12, std::map<uint8_t, std::vector<uint8_t>>{{12, hex("01 08 02")}});
    EXPECT_TRUE(endsBroken(bench.device->FilterSystemIn(1)));
    overrideReply(bench, midiPortInfo, 15, std::map<uint8_t, std::vector<uint8_t>>{{15, hex("01")}});
    EXPECT_TRUE(endsBroken(bench.device->FilterChannelOut(1, 2)));
    overrideReply(bench, midiPortInfo, 15, std::nullopt);
    EXPECT_TRUE(endsBroken(bench.device->FilterChannelOut(1, 2)));
    EXPECT_EQ(log.count(levelError, {"got a filter value shorter than its layout"}), 3u);
}

TEST(PortFilters, FailedFeatureSwitchSendsNoFilter)
{
    {
        Bench bench; // the flag write refused
        // The flags read is answered and the flags write refused, so only those two requests go
        // out and no filter is written.
        bench.sim.queueBehaviour(SimBehaviour::answer());
        bench.sim.queueBehaviour(SimBehaviour::error(1));
        EXPECT_FALSE(valueOf(bench.device->SetFilterChannelIn(1, 1, {}), 0ms));
        EXPECT_EQ(bench.settledRequestCount(), 2u);
    }
    {
        Bench bench; // the flags never arrive
        bench.sim.setBehaviour(SimBehaviour::silent());
        std::future<bool> result;
        // With the interface silent the call still returns within compositeBound, having sent only
        // the flags read, and its result is already false.
        const auto took = timed([&] { result = bench.device->SetFilterSystemOut(1, {}); });
        EXPECT_LT(took, compositeBound);
        EXPECT_FALSE(valueOf(std::move(result), 0ms));
        EXPECT_EQ(bench.settledRequestCount(), 1u);
    }
    {
        Bench bench; // the filter write itself refused
        bench.sim.queueBehaviour(SimBehaviour::answer());
        bench.sim.queueBehaviour(SimBehaviour::answer());
        // The flags read and write succeed and the third request, the filter write, is refused, so
        // the result is false.
        bench.sim.queueBehaviour(SimBehaviour::error(2));
        EXPECT_FALSE(valueOf(bench.device->SetFilterSystemIn(1, {})));
    }
}

TEST(PortFilters, KindsWithoutAPlaceAreRefusedBeforeSending)
{
    Bench bench;
    // Channel kinds 7 and -1, system kinds 7 and 15, and channel 200 each throw before any
    // request; the count below covers all five calls.
    EXPECT_THROW(bench.device->SetFilterChannelIn(1, 1, listOf<ChannelList>({7})), std::out_of_range);
    EXPECT_THROW(bench.device->SetFilterChannelOut(1, 1, listOf<ChannelList>({-1})), std::out_of_range);
    EXPECT_THROW(bench.device->SetFilterSystemIn(1, listOf<SystemList>({7})), std::out_of_range);
    EXPECT_THROW(bench.device->SetFilterSystemOut(1, listOf<SystemList>({15})), std::out_of_range);
    EXPECT_THROW(bench.device->SetFilterChannelIn(1, 200, {}), std::out_of_range);
    EXPECT_EQ(bench.settledRequestCount(), 0u);
}
