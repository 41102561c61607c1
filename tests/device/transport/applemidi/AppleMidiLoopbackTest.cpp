/*
 * Runs two peers over real UDP on the local machine. Each invites the other's control port, and
 * both must connect and see sync packets of all three counts. They then exchange short messages
 * and SysEx of up to 10000 bytes in both directions, received in order. Stopping one side must end
 * the other's session within a deadline.
 */
#include "support/AppleMidiUdpPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;
using appleMidiTest::AppleMidiUdpPeer;

namespace
{

// Generous wall-clock bounds for real sockets. Each ASSERT fails if its condition is not met in
// time.
constexpr auto connectDeadline = 5000ms;
// The first synchronisation cycles start 0.5 s and 1 s after connecting.
constexpr auto syncDeadline = 5000ms;
constexpr auto deliveryDeadline = 5000ms;
constexpr auto goodbyeDeadline = 2000ms;

// The seed differs per side, so A's and B's SysEx differ at equal sizes.
std::vector<uint8_t> sysEx(size_t size, uint8_t seed)
{
    std::vector<uint8_t> m(size);
    m.front() = 0xF0;
    for (size_t i = 1; i + 1 < size; ++i)
        m[i] = static_cast<uint8_t>((i * 13 + seed) & 0x7F);
    m.back() = 0xF7;
    return m;
}

} // namespace

TEST(AppleMidiLoopbackTest, TwoBridgesConnectKeepSyncAndCarryMidiBothWays)
{
    AppleMidiUdpPeer a;
    AppleMidiUdpPeer b;
    a.start("Loopback A", b.controlPort());
    b.start("Loopback B", a.controlPort());

    ASSERT_TRUE(a.waitUntil([&] { return a.connected == 1; }, connectDeadline));
    ASSERT_TRUE(b.waitUntil([&] { return b.connected == 1; }, connectDeadline));

    // Each side starts its own synchronisation and answers the other's, so
    // each sees CK of all three counts.
    auto synced = [](AppleMidiUdpPeer& p) { return p.syncSeen[0] > 0 && p.syncSeen[1] > 0 && p.syncSeen[2] > 0; };
    ASSERT_TRUE(a.waitUntil([&] { return synced(a); }, syncDeadline));
    ASSERT_TRUE(b.waitUntil([&] { return synced(b); }, syncDeadline));

    std::vector<std::vector<uint8_t>> fromA = {{0x90, 0x3C, 0x40}, {0xC0, 0x05}, {0xF8}};
    std::vector<std::vector<uint8_t>> fromB = {{0x80, 0x3C, 0x00}, {0xB0, 0x07, 0x64}, {0xFE}};
    // Every message is sent before any waiting, so both directions are in flight together.
    for (const size_t size : {300, 498, 499, 4095, 4096, 10000})
    {
        fromA.push_back(sysEx(size, 1));
        fromB.push_back(sysEx(size, 2));
    }
    for (size_t i = 0; i < fromA.size(); ++i)
    {
        EXPECT_TRUE(a.send(fromA[i]));
        EXPECT_TRUE(b.send(fromB[i]));
    }
    ASSERT_TRUE(b.waitUntil([&] { return b.received.size() >= fromA.size(); }, deliveryDeadline));
    ASSERT_TRUE(a.waitUntil([&] { return a.received.size() >= fromB.size(); }, deliveryDeadline));
    // The size waits above guarantee everything has arrived, so the contents are checked with a
    // zero wait.
    EXPECT_TRUE(a.waitUntil([&] { return a.received == fromB; }, 0ms)) << "byte for byte, in order";
    EXPECT_TRUE(b.waitUntil([&] { return b.received == fromA; }, 0ms)) << "byte for byte, in order";
    EXPECT_TRUE(a.waitUntil([&] { return a.disconnected == 0 && a.bridgeExceptions == 0; }, 0ms));
    EXPECT_TRUE(b.waitUntil([&] { return b.disconnected == 0 && b.bridgeExceptions == 0; }, 0ms));

    // Ending one side's session reaches the other.
    a.stop();
    EXPECT_TRUE(b.waitUntil([&] { return b.disconnected == 1; }, goodbyeDeadline));
}
