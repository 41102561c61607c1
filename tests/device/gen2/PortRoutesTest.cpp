/*
 * Drives port routing and per-side port feature flags against a simulated interface. A route write
 * first queries the port count, sizes its destination bitmap from it, and reads back as a sorted
 * list. Destinations and feature bits the interface lacks are refused before sending, and stored
 * replies decode back into lists. Settled request counts show which steps reached the simulator.
 */
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Gen2Test;
using Features = std::vector<CorvaneDevice::PortFeatures>;

namespace
{

constexpr int midiPortInfo = 6;

std::map<int, uint8_t> port(uint8_t number)
{
    return {{5, number}};
}

// Plain ints let lists carry values outside PortFeatures, such as 7 and -1, for the refusal
// checks.
Features features(std::initializer_list<int> bits)
{
    Features list;
    for (int bit : bits)
        list.push_back(static_cast<CorvaneDevice::PortFeatures>(bit));
    return list;
}

} // namespace

TEST(PortRoutes, BitmapSizeFollowsThePortCount)
{
    const struct
    {
        int ports;
        std::vector<int> destinations;
        const char* bitmap;
    } cases[] = {
        {8, {1, 4, 5, 8}, "09 09"},
        {9, {9}, "00 00 01 00"},
        {16, {16}, "00 00 00 08"},
        {17, {17}, "00 00 00 00 01 00"},
        {4, {3, 3, 1}, "05 00"},
        {4, {}, "00 00"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ports);
        Bench bench;
        // Each destination is one bit and each byte holds four, lowest first: with 8 ports,
        // destinations 1 and 4 make 09 in byte one, and 5 and 8 make 09 in byte two. The byte
        // count rounds up to an even number, so 9 ports take four bytes and 17 take six.
        bench.sim.withState([&](auto& s) { s.ports.assign(static_cast<size_t>(c.ports), Corvane::Sim::SimPort{"p"}); });
        EXPECT_TRUE(valueOf(bench.device->SetPortRoute(1, c.destinations)));
        EXPECT_EQ(hexText(*bench.sim.snapshot().gen2(midiPortInfo, port(1), 7)), c.bitmap);
        // What was written reads back, in ascending order without repeats.
        std::vector<int> expected = c.destinations;
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(valueOf(bench.device->GetPortRoute(1)), expected);
        EXPECT_EQ(bench.settledRequestCount(), 3u); // count, write, read: no save
    }
}

TEST(PortRoutes, DestinationsTheInterfaceLacksAreRefused)
{
    Bench bench; // four ports
    // Each call queries the port count and throws before writing, so port 2 keeps the simulator's
    // starting route.
    for (int destination : {0, 5, -1, 9})
        EXPECT_THROW(bench.device->SetPortRoute(2, {1, destination}), std::out_of_range) << destination;
    EXPECT_EQ(bench.settledRequestCount(), 4u); // the port counts only
    EXPECT_EQ(hexText(*bench.sim.snapshot().gen2(midiPortInfo, port(2), 7)), "02 00");
}

TEST(PortRoutes, WithoutAPortCountNothingIsSent)
{
    Bench bench;
    // A silent count query makes the write end false within compositeBound with no route sent; a
    // refused one, queued next, makes the call itself throw.
    bench.sim.queueBehaviour(SimBehaviour::silent());
    std::future<bool> result;
    const auto took = timed([&] { result = bench.device->SetPortRoute(1, {2}); });
    EXPECT_LT(took, compositeBound);
    EXPECT_FALSE(valueOf(std::move(result), 0ms));
    EXPECT_EQ(bench.settledRequestCount(), 1u);

    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_THROW(bench.device->SetPortRoute(1, {2}), std::future_error);
}

TEST(PortRoutes, RouteReadDecoding)
{
    const struct
    {
        const char* bytes;
        std::vector<int> destinations;
    } cases[] = {{"05 08", {1, 3, 8}}, {"1F", {1, 2, 3, 4}}, {"", {}}, {"00 00 00 0F", {13, 14, 15, 16}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        Bench bench;
        // Only four bits of each byte are read, so 1F still gives destinations 1 to 4.
        overrideReply(bench, midiPortInfo, 7, std::map<uint8_t, std::vector<uint8_t>>{{7, hex(c.bytes)}});
        EXPECT_EQ(valueOf(bench.device->GetPortRoute(1)), c.destinations);
    }
}

TEST(PortRoutes, RefusedReadsAreNoListAndRefusedWritesAreFalse)
{
    Bench bench;
    CapturedLog log;
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->GetPortRoute(1)));
    bench.sim.queueBehaviour(SimBehaviour::error(1));
    EXPECT_TRUE(endsBroken(bench.device->PortFeatureFlagsIn(1)));
    EXPECT_EQ(log.count(levelError, {"GetPortRoute get a response with wrong response type", "response type=64"}), 1u);
    EXPECT_EQ(log.count(levelError, {"PortFeatureFlagsIn get a response with wrong response type"}), 1u);

    // A refused feature write ends false, whereas refused reads end broken.
    bench.sim.queueBehaviour(SimBehaviour::error(2));
    EXPECT_FALSE(valueOf(bench.device->SetPortFeatureFlagsOut(1, features({0}))));
}

TEST(PortRoutes, FeatureFlagsRoundTripPerSide)
{
    Bench bench;
    EXPECT_TRUE(valueOf(bench.device->SetPortFeatureFlagsIn(2, features({0, 2}))));
    EXPECT_EQ(hexText(bench.body(0)), "10 06 02 05 04 01 05 02 06 03 01 03 08 05");
    EXPECT_TRUE(valueOf(bench.device->SetPortFeatureFlagsOut(2, {})));
    EXPECT_EQ(valueOf(bench.device->PortFeatureFlagsIn(2)), features({0, 2}));
    EXPECT_EQ(valueOf(bench.device->PortFeatureFlagsOut(2)), features({}));
    EXPECT_EQ(hexText(bench.body(3)), "03 06 02 05 04 01 05 02 04 01 01 09");
    EXPECT_EQ(bench.settledRequestCount(), 4u);

    // Reads are not limited to what writes accept: 7F decodes to all seven features on the input
    // side, though writing feature 5 there is refused below.
    overrideReply(bench, midiPortInfo, 8, std::map<uint8_t, std::vector<uint8_t>>{{8, {0x7F}}});
    EXPECT_EQ(valueOf(bench.device->PortFeatureFlagsIn(2)), features({0, 1, 2, 3, 4, 5, 6}));

    // Bits the interface does not have are refused before sending.
    EXPECT_THROW(bench.device->SetPortFeatureFlagsIn(2, features({0, 5})), std::out_of_range);
    EXPECT_THROW(bench.device->SetPortFeatureFlagsOut(2, features({7})), std::out_of_range);
    EXPECT_THROW(bench.device->SetPortFeatureFlagsOut(2, features({-1})), std::out_of_range);
    // The overridden read makes the fifth request; the three refused writes sent nothing.
    EXPECT_EQ(bench.settledRequestCount(), 5u);
}
