/*
 * Checks how SysEx2Device reads and writes the addresses of an Ethernet port on a simulated
 * interface. Each test builds a fresh Bench and sometimes replaces the interface's reply to one
 * parameter with overrideReply, or queues an error or silent behaviour. It then calls the device
 * and checks the decoded answer, the request bodies the simulator recorded and the error log. A
 * write is checked as a pair of requests, the write and then the save whose body is
 * saveGlobalBody, so request indexes step by two.
 */
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Gen2Test;

namespace
{

// Data type of the parameters whose replies overrideReply replaces in these tests.
constexpr int hardwareInfo = 4;
const std::map<int, uint8_t> ethernetPort1{{3, 5}, {4, 1}};
// Body of the save request that follows each answered write, refused ones included, compared as
// hex text.
const char* saveGlobalBody = "11 00 01 07 06 01 04 02 02 00";

} // namespace

TEST(EthernetAddressing, CurrentAddressesRequestAndDecoding)
{
    // Each case pairs a raw value of parameter 50 with the three address texts it must decode to.
    // Fifteen bytes make three addresses, and the last case shows that a byte past the fifteenth
    // is ignored.
    const struct
    {
        const char* bytes;
        std::vector<std::string> texts;
    } cases[] = {
        {"00 50 00 00 01 00 00 00 00 00 0F 7F 7F 7F 7F", {"10.0.0.1", "0.0.0.0", "255.255.255.255"}},
        {"0C 05 20 02 0A 0F 7F 7F 7E 00 0C 05 20 02 01", {"192.168.1.10", "255.255.255.0", "192.168.1.1"}},
        {"1F 7F 7F 7F 7F 00 00 00 00 00 00 00 00 00 00", {"255.255.255.255", "0.0.0.0", "0.0.0.0"}},
        {"00 50 00 00 01 00 00 00 00 00 0F 7F 7F 7F 7F 55", {"10.0.0.1", "0.0.0.0", "255.255.255.255"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        Bench bench;
        // Only parameter 50 of the reply is replaced; the request still goes out, and its body is
        // the same for every case.
        overrideReply(bench, hardwareInfo, 50, std::map<uint8_t, std::vector<uint8_t>>{{50, hex(c.bytes)}});
        EXPECT_EQ(valueOf(bench.device->EthCurrentIp(1)), c.texts);
        EXPECT_EQ(hexText(bench.body(0)), "03 04 02 07 04 02 03 05 04 01 04 01 01 32");
    }
}

TEST(EthernetAddressing, ShortOrMissingAddressesGiveNoAnswer)
{
    // The cases are a value one byte short, a value holding one address, a reply carrying only
    // parameter 52, and a reply with no value block; each must break the future and log once.
    const struct
    {
        const char* name;
        std::optional<std::map<uint8_t, std::vector<uint8_t>>> values;
    } cases[] = {
        {"14 bytes", std::map<uint8_t, std::vector<uint8_t>>{{50, hex("00 50 00 00 01 00 00 00 00 00 0F 7F 7F 7F")}}},
        {"one address", std::map<uint8_t, std::vector<uint8_t>>{{50, hex("00 50 00 00 01")}}},
        {"parameter absent", std::map<uint8_t, std::vector<uint8_t>>{{52, {1}}}},
        {"no value block", std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        CapturedLog log;
        overrideReply(bench, hardwareInfo, 50, c.values);
        EXPECT_TRUE(endsBroken(bench.device->EthCurrentIp(1)));
        EXPECT_EQ(log.count(levelError, {"EthCurrentIp got fewer than three addresses"}), 1u);
    }
}

TEST(EthernetAddressing, WrongRepliesToTheReadsLogAndEndInABrokenPromise)
{
    Bench bench;
    CapturedLog log;
    // A queued error answers the next request only, so another is queued before the
    // current-address read.
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->EthDynamicAddressing(1)));
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::EthDynamicAddressing get a response with wrong response type",
                                     "response type=64"}),
              1u);
    bench.sim.queueBehaviour(SimBehaviour::error(1));
    EXPECT_TRUE(endsBroken(bench.device->EthCurrentIp(1)));
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::EthCurrentIp get a response with wrong response type"}), 1u);
}

TEST(EthernetAddressing, StaticAddressesAreWrittenThenSaved)
{
    Bench bench;
    EXPECT_TRUE(valueOf(bench.device->SetEthStaticIP(1, {"192.168.1.10", "255.255.255.0", "192.168.1.1"})));
    // The write's future settles on its answer, so waiting for two requests makes sure the save
    // has arrived too.
    ASSERT_TRUE(bench.waitForRequests(2));
    EXPECT_EQ(hexText(bench.body(0)),
              "10 04 02 07 04 02 03 05 04 01 14 03 01 11 35 0C 05 20 02 0A 0F 7F 7F 7E 00 0C 05 20 02 01");
    EXPECT_EQ(hexText(bench.body(1)), saveGlobalBody);

    // With dynamic addressing off, the port uses the static addresses.
    EXPECT_TRUE(valueOf(bench.device->SetEthStaticIP(1, {"10.1.2.3", "255.0.0.0", "10.0.0.254"})));
    // Dynamic addressing is turned off after the static write, so the simulator reports the static
    // addresses as current.
    EXPECT_TRUE(valueOf(bench.device->SetEthDynamicAddressing(1, false)));
    EXPECT_FALSE(valueOf(bench.device->EthDynamicAddressing(1)));
    EXPECT_EQ(valueOf(bench.device->EthCurrentIp(1)), (std::vector<std::string>{"10.1.2.3", "255.0.0.0", "10.0.0.254"}));
}

TEST(EthernetAddressing, BadAddressTextsAreRefusedAndNothingIsSent)
{
    // Each list is refused before anything is sent: two addresses, none, a three-part address,
    // letters, an octet of 256 and a leading space.
    const std::vector<std::vector<std::string>> refused = {
        {"192.168.1.10", "255.255.255.0"},
        {},
        {"192.168.1.10", "255.255.255.0", "192.168.1"},
        {"192.168.1.10", "a.b.c.d", "192.168.1.1"},
        {"192.168.1.10", "255.255.255.0", "192.168.1.256"},
        {" 10.0.0.1", "255.255.255.0", "10.0.0.254"},
    };
    Bench bench;
    for (const auto& addresses : refused)
        EXPECT_THROW(bench.device->SetEthStaticIP(1, addresses), std::invalid_argument);
    EXPECT_EQ(bench.settledRequestCount(), 0u);
}

TEST(EthernetAddressing, DynamicAddressingSwitch)
{
    Bench bench;
    // A fresh bench starts with dynamic addressing on; these two reads are requests 0 and 1, so
    // the first write below is request 2.
    EXPECT_TRUE(valueOf(bench.device->EthDynamicAddressing(1)));
    EXPECT_EQ(valueOf(bench.device->EthCurrentIp(1)),
              (std::vector<std::string>{"10.0.0.100", "255.255.255.0", "10.0.0.1"}));

    EXPECT_TRUE(valueOf(bench.device->SetEthDynamicAddressing(1, false)));
    ASSERT_TRUE(bench.waitForRequests(4));
    EXPECT_EQ(hexText(bench.body(2)), "10 04 02 07 04 02 03 05 04 01 06 03 01 03 34 00");
    EXPECT_EQ(hexText(bench.body(3)), saveGlobalBody);

    EXPECT_TRUE(valueOf(bench.device->SetEthDynamicAddressing(1, true)));
    ASSERT_TRUE(bench.waitForRequests(6));
    EXPECT_EQ(hexText(bench.body(4)), "10 04 02 07 04 02 03 05 04 01 06 03 01 03 34 01");
    EXPECT_EQ(hexText(bench.body(5)), saveGlobalBody);

    // A refused write answers false and still asks the interface to save.
    bench.sim.queueBehaviour(SimBehaviour::error(2));
    EXPECT_FALSE(valueOf(bench.device->SetEthDynamicAddressing(1, true)));
    ASSERT_TRUE(bench.waitForRequests(8));
    EXPECT_EQ(hexText(bench.body(7)), saveGlobalBody);

    // A reply without the parameter reads as off.
    overrideReply(bench, hardwareInfo, 52, std::map<uint8_t, std::vector<uint8_t>>{});
    EXPECT_FALSE(valueOf(bench.device->EthDynamicAddressing(1)));
}

TEST(EthernetAddressing, ConfigurationRecordIsNotCarriedOut)
{
    Bench bench;
    auto configuration = bench.device->EthConfiguration();
    auto set = bench.device->SetEthConfiguration();
    // Both futures are broken on return, so no wait is given, and neither call sends a request.
    EXPECT_TRUE(endsBroken(std::move(configuration), 0ms));
    EXPECT_TRUE(endsBroken(std::move(set), 0ms));
    EXPECT_EQ(bench.settledRequestCount(), 0u);
}

TEST(EthernetAddressing, SilentInterfaceLeavesTheFuturesPending)
{
    Bench bench;
    bench.sim.setBehaviour(SimBehaviour::silent());
    auto current = bench.device->EthCurrentIp(1);
    auto set = bench.device->SetEthDynamicAddressing(1, true);
    // The read is watched for the whole quiet period; the write had that same time, so it is then
    // checked without waiting.
    EXPECT_FALSE(readyWithin(current, quietPeriod));
    EXPECT_FALSE(readyWithin(set, 0ms));
    EXPECT_EQ(bench.settledRequestCount(), 2u); // no save before the answer
}
