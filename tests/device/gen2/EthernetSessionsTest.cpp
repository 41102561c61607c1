/*
 * Checks the per-port session parameters of SysEx2Device against a simulated interface. The tests
 * cover reads of each parameter, writes that must round-trip and be followed by a save, long
 * names, and refused or failing calls. The stored helper reads what the simulator now holds, so
 * writes are checked at the interface as well as by reading back through the device.
 */
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Gen2Test;

namespace
{

// Data type under which the simulator keeps the session parameters that stored reads.
constexpr int midiPortInfo = 6;
const char* saveGlobalBody = "11 00 01 07 06 01 04 02 02 00";

// Returns the hex text of parameter id for the port given as argument 5, or an empty string when
// the simulator holds none.
std::string stored(const Bench& bench, uint8_t port, uint8_t id)
{
    return hexText(bench.sim.snapshot().gen2(midiPortInfo, {{5, port}}, id).value_or(std::vector<uint8_t>{}));
}

} // namespace

TEST(EthernetSessions, ReadsOfEveryParameter)
{
    Bench bench;
    EXPECT_EQ(valueOf(bench.device->EthSesnFlags(2)), 1);
    EXPECT_EQ(valueOf(bench.device->EthSesnName(2)), "Session 2");
    EXPECT_EQ(valueOf(bench.device->EthSesnNameN(2)), "Net 2");
    EXPECT_EQ(valueOf(bench.device->EthIPAddressX(2)), "192.168.1.50");
    EXPECT_EQ(valueOf(bench.device->EthPortNumberX(2)), 5004);
    EXPECT_EQ(valueOf(bench.device->EthSesnNameX(2)), "Remote 2");
    EXPECT_EQ(valueOf(bench.device->EthIPAddressR(2)), "0.0.0.0");
    EXPECT_EQ(valueOf(bench.device->EthPortNumberR(2)), 0);
    EXPECT_EQ(valueOf(bench.device->EthSesnNameR(2)), "");
    // Each of the nine reads sent its own request.
    EXPECT_EQ(bench.sim.requestCount(), 9u);
    EXPECT_EQ(valueOf(bench.device->EthSesnName(2)), "Session 2"); // not cached
    EXPECT_EQ(bench.sim.requestCount(), 10u);

    EXPECT_EQ(valueOf(bench.device->EthPortNumber(3)), 3);
    // A zero wait passes only because the cached value is ready at once; the settled count of 11
    // shows no request was added.
    EXPECT_EQ(valueOf(bench.device->EthPortNumber(3), 0ms), 3); // cached
    EXPECT_EQ(bench.settledRequestCount(), 11u);
}

TEST(EthernetSessions, WritesRoundTripAndAreSaved)
{
    Bench bench;
    const struct
    {
        // The three bools become bits 0, 1 and 2 of the stored byte: true, false, true gives 05.
        bool bit0, bit1, bit2;
        const char* byte;
    } flags[] = {{true, false, true, "05"}, {false, true, false, "02"}, {true, true, true, "07"}, {false, false, false, "00"}};
    for (const auto& f : flags)
    {
        EXPECT_TRUE(valueOf(bench.device->SetEthSesnFlags(1, f.bit0, f.bit1, f.bit2)));
        EXPECT_EQ(stored(bench, 1, 48), f.byte);
    }

    EXPECT_TRUE(valueOf(bench.device->SetEthIPAddressR(1, "192.168.1.20")));
    EXPECT_EQ(stored(bench, 1, 55), "0C 05 20 02 14");
    EXPECT_EQ(valueOf(bench.device->EthIPAddressR(1)), "192.168.1.20");
    EXPECT_TRUE(valueOf(bench.device->SetEthIPAddressR(1, "10.0.0.1")));
    EXPECT_EQ(stored(bench, 1, 55), "00 50 00 00 01");

    EXPECT_TRUE(valueOf(bench.device->SetEthPortNumberR(1, 5004)));
    EXPECT_EQ(stored(bench, 1, 56), "00 27 0C");
    EXPECT_EQ(valueOf(bench.device->EthPortNumberR(1)), 5004);

    EXPECT_TRUE(valueOf(bench.device->SetEthSesnName(1, "Stage")));
    EXPECT_EQ(valueOf(bench.device->EthSesnName(1)), "Stage");
    EXPECT_TRUE(valueOf(bench.device->SetEthSesnNameR(1, "FOH")));
    EXPECT_EQ(valueOf(bench.device->EthSesnNameR(1)), "FOH");

    // Every write is followed by a save: 4 flags, 2 addresses, 1 number, 2 names.
    EXPECT_TRUE(eventually([&] {
        // Saves can arrive after the write futures settle, so the count is polled until all nine
        // are seen.
        size_t saves = 0;
        for (size_t k = 0; k < bench.sim.requestCount(); ++k)
            saves += hexText(bench.body(k)) == saveGlobalBody ? 1 : 0;
        return saves == 9;
    }));
}

TEST(EthernetSessions, SessionNamesLongerThanPortNamesGoOutWhole)
{
    Bench bench; // port names end at 24 characters on this interface; session names do not
    const std::string name = "Front of house rack, left side, stage B"; // 39 characters
    const std::string remote(60, 'r');
    EXPECT_TRUE(valueOf(bench.device->SetEthSesnName(1, name)));
    EXPECT_EQ(valueOf(bench.device->EthSesnName(1)), name);
    EXPECT_TRUE(valueOf(bench.device->SetEthSesnNameR(2, remote)));
    EXPECT_EQ(valueOf(bench.device->EthSesnNameR(2)), remote);
    // A request of data type 5 would fetch the port-name limit, and none may appear.
    for (const auto& request : bench.requests())
        EXPECT_NE(request.dataType, 5) << "the port-name limit was asked for";
}

TEST(EthernetSessions, RefusalsAndFailures)
{
    Bench bench;
    // Each bad address text throws before sending, as do a negative port number, a port number of
    // 1<<21 and port 128.
    for (const char* address : {"192.168.1", "a.b.c.d", "300.1.1.1", ""})
        EXPECT_THROW(bench.device->SetEthIPAddressR(1, address), std::invalid_argument) << address;
    EXPECT_THROW(bench.device->SetEthPortNumberR(1, -1), std::out_of_range);
    EXPECT_THROW(bench.device->SetEthPortNumberR(1, 1 << 21), std::out_of_range);
    EXPECT_THROW(bench.device->SetEthSesnFlags(128, true, true, true), std::out_of_range);
    const size_t sent = bench.settledRequestCount();
    EXPECT_EQ(sent, 0u);

    CapturedLog log;
    // A refused port-number write answers false and is still followed by the save, which is
    // request 1.
    bench.sim.queueBehaviour(SimBehaviour::error(2));
    EXPECT_FALSE(valueOf(bench.device->SetEthPortNumberR(1, 1)));
    ASSERT_TRUE(bench.waitForRequests(2));
    EXPECT_EQ(hexText(bench.body(1)), saveGlobalBody);

    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->EthIPAddressX(1)));
    EXPECT_EQ(log.count(levelError, {"getPortInfoParmImp get a response with wrong response type"}), 1u);
}
