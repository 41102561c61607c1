/*
 * Checks the first-generation Ethernet operations against a simulated address record. A read
 * answers the addresses in use as dotted text along with the addressing mode. A change reads the
 * record first and writes it back with the mode or the static addresses as read, so a silent or
 * refused step ends in false. Malformed addresses throw before any request.
 */
#include "Gen1Fixture.h"

using namespace Corvane;

namespace
{
constexpr uint8_t getEthernetCommand = 0x0D;
constexpr uint8_t setEthernetCommand = 0x0E;
} // namespace

TEST_F(Gen1Test, EthernetReadsAnswerTheAddressesInUseAndTheMode)
{
    set([](SimState& s) {
        s.gen1.ethernet.currentIp[0] = 0xC0A8010A;
        s.gen1.ethernet.currentIp[1] = 0xFFFFFF00;
        s.gen1.ethernet.currentIp[2] = 0xC0A80101;
        s.gen1.ethernet.dynamicAddressing = false;
    });
    // Each address is stored as one 32-bit number, so 0xC0A8010A reads as 192.168.1.10.
    EXPECT_EQ(wait(api().EthCurrentIp(7)),
              (std::vector<std::string>{"192.168.1.10", "255.255.255.0", "192.168.1.1"}));
    EXPECT_FALSE(wait(api().EthDynamicAddressing(1)));
    // The request payload is 00 01 whether the port argument is 7 or 1.
    for (const auto& request : sent(getEthernetCommand))
        EXPECT_EQ(hexText(request), "00 01");
    const auto info = wait(device().GetEthernetPortInfo());
    EXPECT_EQ(info.fixedText, "001D7E010203");
    EXPECT_EQ(info.name, "Sim Ethernet");
    EXPECT_EQ(info.staticIp1, "192.168.1.10");
}

TEST_F(Gen1Test, StaticAddressesAreWrittenWithTheModeAsRead)
{
    set([](SimState& s) { s.gen1.ethernet.dynamicAddressing = false; });
    EXPECT_TRUE(wait(api().SetEthStaticIP(1, {"192.168.1.10", "255.255.255.0", "192.168.1.1", "ignored"})));
    ASSERT_EQ(sent(setEthernetCommand).size(), 1u);
    // Each address goes out as five 7-bit groups of its signed 32-bit value, so 0xC0A8010A becomes
    // 7C 05 20 02 0A. The 00 before the addresses is the static mode as read, and the fourth
    // string is not sent.
    EXPECT_EQ(hexText(sent(setEthernetCommand)[0]),
              "01 00 01 00 7C 05 20 02 0A 7F 7F 7F 7E 00 7C 05 20 02 01 " + hexText(std::vector<uint8_t>(27, 0))
                  + " 01 00");

    set([](SimState& s) {
        s.gen1.ethernet.staticIp[0] = 0x0A000002;
        s.gen1.ethernet.staticIp[1] = 0xFF000000;
        s.gen1.ethernet.staticIp[2] = 0x0A000001;
    });
    EXPECT_TRUE(wait(api().SetEthDynamicAddressing(1, true)));
    const auto write = sent(setEthernetCommand)[1];
    EXPECT_EQ(hexText(std::vector<uint8_t>(write.begin(), write.begin() + 19)),
              "01 00 01 01 00 50 00 00 02 7F 78 00 00 00 00 50 00 00 01");
    EXPECT_TRUE(state().gen1.ethernet.dynamicAddressing);
}

TEST_F(Gen1Test, AddressesThatAreNotFourBytesAreRefusedBeforeAnythingIsSent)
{
    // A part above 255, three parts, a non-digit part or only two addresses each throw from the
    // call itself.
    for (const std::vector<std::string>& addresses :
         {std::vector<std::string>{"192.168.1.300", "255.255.255.0", "192.168.1.1"},
          std::vector<std::string>{"10.0.1", "255.0.0.0", "10.0.0.1"},
          std::vector<std::string>{"10.0.0.2", "255.0.0.0", "1.2.3.x"},
          std::vector<std::string>{"10.0.0.2", "255.0.0.0"}})
        EXPECT_THROW(api().SetEthStaticIP(1, addresses), std::invalid_argument) << addresses[0];
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
}

TEST_F(Gen1Test, EthernetOperationsAnswerTheirDefaultsOnTimeOut)
{
    next(SimBehaviour::silent());
    EXPECT_EQ(wait(api().EthCurrentIp(1)), (std::vector<std::string>{"0.0.0.0", "0.0.0.0", "0.0.0.0"}));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for GetEthernetPortInfo"));
    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().EthDynamicAddressing(1)));
    next(SimBehaviour::answer());
    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().SetEthDynamicAddressing(1, false)));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for SetEthernetPortInfo"));
    next(SimBehaviour::answer());
    next(SimBehaviour::error(2));
    EXPECT_FALSE(wait(api().SetEthStaticIP(1, {"10.0.0.2", "255.0.0.0", "10.0.0.1"})));
    next(SimBehaviour::malformed());
    // A malformed reply throws from the call, not through the future.
    EXPECT_THROW(api().EthCurrentIp(1), ShortReplyError);
}

TEST_F(Gen1Test, EthernetConfigurationIsNotOfThisGeneration)
{
    // Both futures are ready at once but hold no value, so get() throws std::future_error.
    auto configuration = api().EthConfiguration();
    auto set = api().SetEthConfiguration();
    ASSERT_EQ(configuration.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    ASSERT_EQ(set.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_THROW(configuration.get(), std::future_error);
    EXPECT_THROW(set.get(), std::future_error);
    EXPECT_TRUE(logs.has(LogLevel::WARN, "Function does not return a meaningful value"));
    EXPECT_TRUE(logs.has(LogLevel::WARN, "Function does not set anything"));
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
}
