/*
 * Tests port routing on the first-generation interface. A route write first asks GetMIDIInfo for
 * the port count and sizes its bitmap from it. Each bitmap byte carries four ports in its low four
 * bits, with port 1 in bit 0 of the first byte. Reads decode the same layout, and writes sort the
 * targets and drop duplicates. A write whose port count cannot be had is not sent.
 */
#include "Gen1Fixture.h"

using namespace Corvane;

namespace
{
constexpr uint8_t midiInfoCommand = 0x20;
constexpr uint8_t getRouteCommand = 0x28;
constexpr uint8_t setRouteCommand = 0x29;
} // namespace

TEST_F(Gen1Test, RouteWritesSizeTheirBitmapByThePortCount)
{
    const struct
    {
        int ports;
        int port;
        std::vector<int> route;
        const char* payload;
    } cases[] = {
        {8, 3, {1, 5, 8}, "01 00 03 01 09"},
        {8, 3, {8, 5, 1, 5}, "01 00 03 01 09"},
        {8, 1, {}, "01 00 01 00 00"},
        {10, 2, {10}, "01 00 02 00 00 02 00"},
        {12, 2, {12, 9}, "01 00 02 00 00 09 00"},
        {16, 2, {16}, "01 00 02 00 00 00 08"},
        {1, 1, {1}, "01 00 01 01 00"},
    };
    // Worked cases: {1, 5, 8} on 8 ports gives 01 (port 1) and 09 (bits 0 and 3 of the second
    // byte, ports 5 and 8). Ten or twelve ports need three bytes and sixteen need four, while a
    // one-port interface still gets two.
    for (const auto& c : cases)
    {
        fresh();
        set([&](SimState& s) { s.gen1.setJackPorts(c.ports); });
        EXPECT_TRUE(wait(api().SetPortRoute(c.port, c.route)));
        ASSERT_EQ(sent(setRouteCommand).size(), 1u);
        EXPECT_EQ(hexText(sent(setRouteCommand)[0]), c.payload) << c.ports << " ports";
        // Each write is preceded by the empty MIDI-information request.
        EXPECT_EQ(hexText(sent(midiInfoCommand)[0]), "");
    }
}

TEST_F(Gen1Test, RoutesRoundTripThroughTheInterface)
{
    set([](SimState& s) { s.gen1.setJackPorts(10); });
    EXPECT_TRUE(wait(api().SetPortRoute(4, {10, 2, 7, 2})));
    // The duplicate 2 is stored once, and the read comes back sorted.
    EXPECT_EQ(wait(api().GetPortRoute(4)), (std::vector<int>{2, 7, 10}));
    EXPECT_EQ(hexText(sent(getRouteCommand)[0]), "00 04");
    EXPECT_EQ(state().gen1.ports.at(4).route, (std::set<int>{2, 7, 10}));
    EXPECT_TRUE(wait(api().SetPortRoute(4, {})));
    EXPECT_TRUE(wait(api().GetPortRoute(4)).empty());
}

TEST_F(Gen1Test, RouteReadDecodesTheLowFourBitsOfEveryByte)
{
    const struct
    {
        const char* reply;
        std::vector<int> route;
    } cases[] = {
        {"01 00 01 0F 00 02", {1, 2, 3, 4, 10}},
        {"01 00 01 0F 00 02 00", {1, 2, 3, 4, 10}},
        {"01 00 01 70 01", {5}},
        {"01 00 01", {}},
    };
    // 0x70 has no low bits set, so only 01 counts and the answer is port 5. An extra zero byte
    // adds nothing, and a bare header means an empty route.
    for (const auto& c : cases)
    {
        answerWith(getRouteCommand, hex(c.reply));
        EXPECT_EQ(wait(api().GetPortRoute(1)), c.route) << c.reply;
    }
}

TEST_F(Gen1Test, RouteReadOfAReplyShorterThanItsHeaderFails)
{
    // Two bytes cannot hold the version and the two-byte port, so the read fails.
    answerWith(getRouteCommand, hex("01 00"));
    auto future = api().GetPortRoute(1);
    ASSERT_EQ(future.wait_for(testDeadline), std::future_status::ready);
    EXPECT_THROW(future.get(), ShortReplyError);

    fresh();
    next(SimBehaviour::error(3));
    auto refused = api().GetPortRoute(1);
    ASSERT_EQ(refused.wait_for(testDeadline), std::future_status::ready);
    EXPECT_THROW(refused.get(), DeviceErrorReply);
}

TEST_F(Gen1Test, RouteIsNotWrittenWhileThePortCountIsUnknown)
{
    // A write sized for an unknown count would cover ports 1 to 4 only and
    // clear every route to a higher port.
    set([](SimState& s) { s.gen1.ports[2].route = {6, 8}; });
    for (const auto& behaviour : {SimBehaviour::silent(), SimBehaviour::late(std::chrono::milliseconds(700)),
                                  SimBehaviour::error(1), SimBehaviour::malformed()})
    {
        // late(700 ms) answers after the count request's wait has ended, so it counts as unknown
        // like the other three.
        next(behaviour);
        EXPECT_FALSE(wait(api().SetPortRoute(2, {1}))) << int(behaviour.kind);
    }
    EXPECT_EQ(sentCountOf(setRouteCommand), 0u);
    EXPECT_EQ(state().gen1.ports.at(2).route, (std::set<int>{6, 8}));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Route of port 2 not written: the interface did not tell its port count"));
}

TEST_F(Gen1Test, RouteToAPortTheInterfaceLacksIsRefusedNotFolded)
{
    // Ports the interface lacks and target 0 throw rather than being masked into the bitmap; port
    // 16384 would wrap to 0 in two 7-bit bytes.
    EXPECT_THROW(api().SetPortRoute(1, {1, 9}), std::invalid_argument);
    EXPECT_THROW(api().SetPortRoute(1, {0}), std::invalid_argument);
    EXPECT_THROW(api().SetPortRoute(16384, {1}), std::invalid_argument);
    EXPECT_THROW(api().GetPortRoute(-2), std::invalid_argument);
    EXPECT_EQ(sentCountOf(setRouteCommand), 0u);
    EXPECT_EQ(sentCountOf(getRouteCommand), 0u);
}

TEST_F(Gen1Test, RouteWriteFailsOnAnErrorReplyAndSucceedsOnAnyOther)
{
    // Each write takes two replies: the port count, then the write's own.
    next(SimBehaviour::answer());
    next(SimBehaviour::error(2));
    EXPECT_FALSE(wait(api().SetPortRoute(1, {2})));
    next(SimBehaviour::answer());
    next(SimBehaviour::malformed()); // an acknowledgement cut to one byte
    EXPECT_TRUE(wait(api().SetPortRoute(1, {2})));
}
