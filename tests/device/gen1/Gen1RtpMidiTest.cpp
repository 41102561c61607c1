/*
 * Tests the RTP-MIDI connection getters and setters on an Ethernet port. Getters read either the
 * connection parameter record (0x7E) or the connection detail record (0x2C), both asked as port
 * then 01. Setters read the parameter record, change one field and write the whole record back
 * with 0x7F. Session names and the Ethernet port number come from the port itself, and the number
 * is asked once, then cached.
 */
#include "Gen1Fixture.h"

using namespace Corvane;

namespace
{
constexpr uint8_t getParmCommand = 0x7E;
constexpr uint8_t setParmCommand = 0x7F;
constexpr uint8_t getDetailCommand = 0x2C;
constexpr uint8_t portDetailCommand = 0x2A;

Sim::Gen1Port ethernetPort()
{
    Sim::Gen1Port port;
    port.detailType = 4;
    port.ethPortNumber = 5004;
    port.name = "Session A";
    port.rtpParm = {3, 4, 0x78, 0xC0A80114, 5006, "Remote"};
    port.rtpDetail = {0xC0A80115, 5008, "Connected"};
    return port;
}
} // namespace

TEST_F(Gen1Test, ConnectionParametersAndDetailsAreRead)
{
    set([](SimState& s) { s.gen1.ports[5] = ethernetPort(); });
    EXPECT_EQ(wait(api().EthSesnFlags(5)), 0x78);
    EXPECT_EQ(wait(api().EthIPAddressR(5)), "192.168.1.20");
    EXPECT_EQ(wait(api().EthPortNumberR(5)), 5006);
    EXPECT_EQ(wait(api().EthSesnNameR(5)), "Remote");
    EXPECT_EQ(wait(api().EthIPAddressX(5)), "192.168.1.21");
    EXPECT_EQ(wait(api().EthPortNumberX(5)), 5008);
    EXPECT_EQ(wait(api().EthSesnNameX(5)), "Connected");
    EXPECT_EQ(hexText(sent(getParmCommand)[0]), "00 05 01");
    EXPECT_EQ(hexText(sent(getDetailCommand)[0]), "00 05 01");
    // Both name getters answer the port's own name, not a name from either record.
    EXPECT_EQ(wait(api().EthSesnName(5)), "Session A");
    EXPECT_EQ(wait(api().EthSesnNameN(5)), "Session A");
}

TEST_F(Gen1Test, ConnectionParameterChangesRewriteOneFieldOfTheRecord)
{
    set([](SimState& s) { s.gen1.ports[5] = ethernetPort(); });
    EXPECT_TRUE(wait(api().SetEthSesnFlags(5, true, false, true)));
    // The whole record is resent, with port 5006 as 27 0E (39·128 + 14) and the name as length 06
    // plus its bytes.
    EXPECT_EQ(hexText(sent(setParmCommand)[0]), "01 00 05 03 04 05 7C 05 20 02 14 00 27 0E 06 52 65 6D 6F 74 65");

    EXPECT_TRUE(wait(api().SetEthPortNumberR(5, 65535)));
    EXPECT_EQ(wait(api().EthPortNumberR(5)), 65535);
    EXPECT_TRUE(wait(api().SetEthIPAddressR(5, "10.0.0.9")));
    EXPECT_EQ(wait(api().EthIPAddressR(5)), "10.0.0.9");
    EXPECT_TRUE(wait(api().SetEthSesnNameR(5, "Stage Left")));
    const auto last = sent(setParmCommand).back();
    // The last 11 bytes are the length 0A (10) and then the new name.
    EXPECT_EQ(hexText(std::vector<uint8_t>(last.end() - 11, last.end())), "0A 53 74 61 67 65 20 4C 65 66 74");

    // Each set kept the fields the others wrote; true, false, true gave flags 1 + 4 = 5.
    const auto parm = state().gen1.ports.at(5).rtpParm;
    EXPECT_EQ(parm.sessionFlags, 5);
    EXPECT_EQ(parm.settingA, 3);
    EXPECT_EQ(parm.settingB, 4);
    EXPECT_EQ(parm.ethPortNumber, 65535u);
    EXPECT_EQ(parm.ipAddress, 0x0A000009u);
    EXPECT_EQ(parm.sessionName, "Stage Left");

    // SetEthSesnName renames the port itself rather than the record.
    EXPECT_TRUE(wait(api().SetEthSesnName(5, "Renamed")));
    EXPECT_EQ(state().gen1.ports.at(5).name, "Renamed");
}

TEST_F(Gen1Test, ConnectionValuesTheFrameCannotCarryAreRefusedBeforeAnythingIsSent)
{
    set([](SimState& s) { s.gen1.ports[5] = ethernetPort(); });
    EXPECT_THROW(api().SetEthPortNumberR(5, 70000), std::invalid_argument); // would become port 4464
    EXPECT_THROW(api().SetEthPortNumberR(5, -1), std::invalid_argument);
    EXPECT_THROW(api().SetEthIPAddressR(5, "192.168.1.300"), std::invalid_argument);
    EXPECT_THROW(api().SetEthIPAddressR(5, "1.2.3.x"), std::invalid_argument);
    // Octets over 255 and non-digits throw. A 128-byte name cannot fit a 7-bit length byte, and
    // the UTF-8 bytes at or over 0x80 in the last name cannot travel as SysEx data.
    EXPECT_THROW(api().SetEthSesnNameR(5, std::string(128, 'n')), std::invalid_argument);
    EXPECT_THROW(api().SetEthSesnNameR(5, "B\xC3\xBChne"), std::invalid_argument);
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
}

TEST_F(Gen1Test, ConnectionOperationsAnswerTheirDefaultsOnTimeOut)
{
    const struct
    {
        std::function<bool()> answersDefault;
        const char* line;
    } cases[] = {
        {[&] { return wait(api().EthSesnFlags(5)) == 0; }, "Timeout while waiting for EthSesnFlags - GetRTPMIDIConnectionParm"},
        {[&] { return wait(api().EthIPAddressR(5)) == "0.0.0.0"; },
         "Timeout while waiting for EthIPAddressR - GetRTPMIDIConnectionParm"},
        {[&] { return wait(api().EthSesnNameR(5)).empty(); },
         "Timeout while waiting for EthSesnNameR - GetRTPMIDIConnectionParm"},
        {[&] { return wait(api().EthIPAddressX(5)) == "0.0.0.0"; },
         "Timeout while waiting for EthIPAddressX - GetRTPMIDIConnectionDetail"},
        {[&] { return wait(api().EthSesnNameX(5)).empty(); },
         "Timeout while waiting for EthSesnNameX - GetRTPMIDIConnectionDetail"},
        {[&] { return !wait(api().SetEthSesnFlags(5, true, true, true)); },
         "Timeout while waiting for SetEthSesnFlags - GetRTPMIDIConnectionParm"},
    };
    set([](SimState& s) { s.gen1.ports[5] = ethernetPort(); });
    for (const auto& c : cases)
    {
        next(SimBehaviour::silent());
        EXPECT_TRUE(c.answersDefault()) << c.line;
        EXPECT_TRUE(logs.has(LogLevel::ERROR, c.line)) << c.line;
    }
    // SetEthSesnFlags timed out on its read, so no set frame went out.
    EXPECT_EQ(sentCountOf(setParmCommand), 0u);

    // The read is answered and the write is dropped, so the log names the set record.
    next(SimBehaviour::answer());
    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().SetEthPortNumberR(5, 1)));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for SetEthPortNumberR - SetRTPMIDIConnectionParm"));
    next(SimBehaviour::answer());
    next(SimBehaviour::error(3));
    EXPECT_FALSE(wait(api().SetEthSesnNameR(5, "Refused")));
    // A refused write leaves the record as it was.
    EXPECT_EQ(state().gen1.ports.at(5).rtpParm.sessionName, "Remote");
}

TEST_F(Gen1Test, EthernetPortNumberIsAskedOnceAndCached)
{
    set([](SimState& s) { s.gen1.ports[5] = ethernetPort(); });
    // A timed-out lookup answers 0 and is not cached, so the next call asks again and caches 5004.
    // Later changes in the simulator are then not seen, leaving two detail requests.
    next(SimBehaviour::silent());
    EXPECT_EQ(wait(api().EthPortNumber(5)), 0);
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for EthPortNumber - GetMIDIPortDetail"));
    EXPECT_EQ(wait(api().EthPortNumber(5)), 5004);
    set([](SimState& s) { s.gen1.ports[5].ethPortNumber = 6000; });
    EXPECT_EQ(wait(api().EthPortNumber(5)), 5004);
    EXPECT_EQ(sentCountOf(portDetailCommand), 2u);
    EXPECT_EQ(wait(api().EthPortNumber(1)), 0); // a jack port's record has no Ethernet number
}
