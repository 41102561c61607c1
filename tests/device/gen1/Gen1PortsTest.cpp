/*
 * Drives the first-generation device API against the simulated interface to check how port,
 * host-device and port-detail reads and writes are framed and decoded. Each test seeds the
 * simulator through set(), calls api() or device(), blocks on the returned future with wait(),
 * then checks the answer, the request payloads that sent() collects per command byte, and the log.
 * next() queues how the simulator treats the coming requests in order (answer, silent, error code,
 * malformed), so it must be called before the operation it shapes. answerWith() gives one command
 * a fixed reply. Get requests carry the port as two 7-bit bytes, and set requests put a version
 * byte before it.
 */
#include "Gen1Fixture.h"

using namespace Corvane;

namespace
{
// Command bytes the simulator files requests under; sent() with one of these returns the payload
// of every request that used it.
constexpr uint8_t midiInfoCommand = 0x20;
constexpr uint8_t portInfoCommand = 0x22;
constexpr uint8_t setPortNameCommand = 0x23;
constexpr uint8_t portDetailCommand = 0x2A;
constexpr uint8_t setPortDetailCommand = 0x2B;
constexpr uint8_t hostDetailCommand = 0x2E;

// A detail-type 3 record whose fields exercise the 7-bit encoding: 0x1234 = 36·128 + 52 travels as
// 00 24 34, and the empty product name tests a zero length byte.
Sim::Gen1Port hostPort()
{
    Sim::Gen1Port port;
    port.detailType = 3;
    port.reserved = true;
    port.hostDevice = 2;
    port.hostPort = 1;
    port.vendorId = 0xFFFF; // 03 7F 7F on the wire
    port.productId = 0x1234;
    port.vendorName = "Maker";
    port.productName = "";
    return port;
}
} // namespace

TEST_F(Gen1Test, PortCountAndHostPortCountComeFromTheMidiInformation)
{
    set([](SimState& s) {
        s.gen1.setJackPorts(128); // bytes 01 00
        s.gen1.hostDevices[1] = {};
        s.gen1.hostDevices[2] = {};
    });
    // Both counts come from one GetMIDIInfo reply; the host port count here equals the two host
    // devices the simulator holds.
    EXPECT_EQ(wait(api().PortCount()), 128);
    EXPECT_EQ(wait(api().USBHMIDIPortCount(1)), 2);
    // The MIDI information request carries no payload.
    EXPECT_EQ(hexText(sent(midiInfoCommand)[0]), "");
}

TEST_F(Gen1Test, PortNamesReadEveryByteAfterTheFields)
{
    const struct
    {
        std::string name;
    } cases[] = {{"Port 3"}, {""}, {std::string("Keys\0\0", 6)}};
    for (const auto& c : cases)
    {
        set([&](SimState& s) { s.gen1.ports[3].name = c.name; });
        EXPECT_EQ(wait(api().PortNameIn(3)), c.name);
        EXPECT_EQ(wait(api().PortNameOut(3)), c.name);
    }
    const auto asked = sent(portInfoCommand);
    // Three cases times In and Out give six requests, because both directions read the same
    // port-information record.
    ASSERT_EQ(asked.size(), 6u);
    for (const auto& request : asked)
        EXPECT_EQ(hexText(request), "00 03");
}

TEST_F(Gen1Test, PortRenameSendsThePortInformationLayout)
{
    set([](SimState& s) { s.gen1.ports[200] = {}; });
    EXPECT_TRUE(wait(api().SetPortName(3, "")));
    EXPECT_TRUE(wait(api().SetPortNameIn(200, "In")));
    EXPECT_TRUE(wait(api().SetPortNameOut(3, "Out")));
    const auto writes = sent(setPortNameCommand);
    ASSERT_EQ(writes.size(), 3u);
    // Each write is version 01, the port as two 7-bit bytes, six zero bytes, 03, then the raw
    // name; port 200 = 1·128 + 72 becomes 01 48, and an empty name adds no bytes.
    EXPECT_EQ(hexText(writes[0]), "01 00 03 00 00 00 00 00 00 03");
    EXPECT_EQ(hexText(writes[1]), "01 01 48 00 00 00 00 00 00 03 49 6E");
    EXPECT_EQ(hexText(writes[2]), "01 00 03 00 00 00 00 00 00 03 4F 75 74");
    // SetPortNameOut changed the same name that PortNameIn reads back.
    EXPECT_EQ(wait(api().PortNameIn(3)), "Out");
    EXPECT_EQ(state().gen1.ports.at(200).name, "In");
}

TEST_F(Gen1Test, PortRenameFailsWhenTheInterfaceAnswersAnErrorCode)
{
    EXPECT_FALSE(wait(api().SetPortName(99, "Nowhere"))); // the interface has no port 99
    // error(5) makes the interface answer with code 5; the stored name stays "Port 1" and the code
    // is logged.
    next(SimBehaviour::error(5));
    EXPECT_FALSE(wait(api().SetPortName(1, "Refused")));
    EXPECT_EQ(state().gen1.ports.at(1).name, "Port 1");
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "SetPortName was refused by the interface with error code 5"));
}

TEST_F(Gen1Test, PortTypeAndConnectFlagsFollowTheDetailType)
{
    const struct
    {
        int detailType;
        uint8_t flag; // the flag of that type's group
        int portType;
        int connect;
    } cases[] = {
        {1, 0, 1, 1}, {2, 1, 2, 1}, {2, 0, 2, 0}, {3, 1, 3, 1}, {3, 0, 3, 0},
        {4, 5, 4, 1}, {4, 0, 4, 0}, {0, 0, 4, 0}, {5, 0, 4, 0}, {127, 0, 4, 0},
    };
    // Detail types 1 to 4 pass through as the port type, and 0, 5 and 127 answer 4. Type 2 uses
    // connectFlag, type 3 hostDevice and type 4 ethConnectFlag, and any nonzero value gives 1, so
    // flag 5 still gives 1. Type 1 reports 1 with a zero flag, and the unknown types report 0.
    for (const auto& c : cases)
    {
        set([&](SimState& s) {
            Sim::Gen1Port& port = s.gen1.ports[2];
            port.detailType = c.detailType;
            // Only the field of the matching group is set, so a flag from another group cannot
            // reach the answer.
            port.connectFlag = c.detailType == 2 ? c.flag : 0;
            port.hostDevice = c.detailType == 3 ? c.flag : 0;
            port.ethConnectFlag = c.detailType == 4 ? c.flag : 0;
        });
        EXPECT_EQ(wait(api().PortType(2)), c.portType) << "type " << c.detailType;
        EXPECT_EQ(wait(api().PortConnectFlags(2)), c.connect) << "type " << c.detailType << " flag " << int(c.flag);
    }
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Unknown device type: 2"));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Unknown device type: 4"));
}

TEST_F(Gen1Test, UsbHostPortDetailDecodesIdsAndCountedNames)
{
    set([](SimState& s) { s.gen1.ports[5] = hostPort(); });
    // The reply's vendor id 03 7F 7F is 3·16384 + 127·128 + 127 = 65535, and each name is a length
    // byte followed by that many bytes.
    auto detail = wait(device().GetMIDIPortDetail(5));
    EXPECT_EQ(detail.portId, 5);
    EXPECT_EQ(detail.detailType, 3);
    EXPECT_TRUE(detail.reserved);
    EXPECT_EQ(detail.hostDevice, 2);
    EXPECT_EQ(detail.hostPort, 1);
    EXPECT_EQ(detail.vendorId, 65535);
    EXPECT_EQ(detail.productId, 0x1234);
    EXPECT_EQ(detail.vendorName, "Maker");
    EXPECT_EQ(detail.productName, "");
}

TEST_F(Gen1Test, EthernetPortDetailDecodesItsGroup)
{
    // A type-4 record carries the Ethernet number, connect flag and string in place of the host
    // fields.
    Sim::Gen1Port port;
    port.detailType = 4;
    port.ethPortNumber = 5004;
    port.ethConnectFlag = 1;
    port.ethString = "session";
    set([&](SimState& s) { s.gen1.ports[6] = port; });
    auto detail = wait(device().GetMIDIPortDetail(6));
    EXPECT_EQ(detail.detailType, 4);
    EXPECT_EQ(detail.ethPortNumber, 5004);
    EXPECT_EQ(detail.ethConnectFlag, 1);
    EXPECT_EQ(detail.ethString, "session");
}

TEST_F(Gen1Test, PortDetailWriteCarriesTheHostFieldsOnlyForUsbHostPorts)
{
    set([](SimState& s) { s.gen1.ports[5] = hostPort(); });
    SysEx1Device::MidiPortDetail plain;
    plain.portId = 2;
    plain.detailType = 2;
    plain.connectFlag = 1;
    // The connect flag set here, and the Ethernet number set below, are not carried: a write of
    // any other type stops after the type byte (01 00 02 02).
    EXPECT_TRUE(wait(device().SetMIDIPortDetail(plain)));
    plain.detailType = 4;
    plain.ethPortNumber = 77;
    EXPECT_TRUE(wait(device().SetMIDIPortDetail(plain)));

    // A read, edit and write-back of the type-3 record sends reserved, host device and host port
    // after the type: 01 00 05 03 00 04 03.
    auto host = wait(device().GetMIDIPortDetail(5));
    host.reserved = false;
    host.hostDevice = 4;
    host.hostPort = 3;
    EXPECT_TRUE(wait(device().SetMIDIPortDetail(host)));

    const auto writes = sent(setPortDetailCommand);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(hexText(writes[0]), "01 00 02 02");
    EXPECT_EQ(hexText(writes[1]), "01 00 02 04");
    EXPECT_EQ(hexText(writes[2]), "01 00 05 03 00 04 03");
    EXPECT_FALSE(state().gen1.ports.at(5).reserved);
    EXPECT_EQ(state().gen1.ports.at(5).hostDevice, 4);
}

TEST_F(Gen1Test, UsbHostDeviceDetailAnswersEachField)
{
    Sim::Gen1HostDevice attached;
    attached.portCountIn = 2;
    attached.portCountOut = 3;
    attached.vendorId = 0x0582;
    attached.productId = 0x0101;
    attached.vendorName = "Keys Inc";
    attached.productName = "Keyboard";
    set([&](SimState& s) { s.gen1.hostDevices[2] = attached; });

    EXPECT_EQ(wait(api().USBHMIDIVID(1, 2)), 0x0582);
    EXPECT_EQ(wait(api().USBHMIDIPID(1, 2)), 0x0101);
    EXPECT_EQ(wait(api().USBHMIDIVName(1, 2)), "Keys Inc");
    EXPECT_EQ(wait(api().USBHMIDIPName(1, 2)), "Keyboard");
    EXPECT_EQ(wait(api().USBHMIDIPortCountIn(1, 2)), 2);
    EXPECT_EQ(wait(api().USBHMIDIPortCountOut(1, 2)), 3);
    // Six getters make six host-detail requests; the first carries host 01 then device 02.
    const auto asked = sent(hostDetailCommand);
    ASSERT_EQ(asked.size(), 6u);
    EXPECT_EQ(hexText(asked[0]), "01 02");
}

TEST_F(Gen1Test, PortNumbersTheFrameCannotCarryAreRefused)
{
    EXPECT_THROW(api().USBHMIDIVID(1, 130), std::invalid_argument); // would ask for host port 2
    EXPECT_THROW(api().PortNameIn(16384), std::invalid_argument);  // would ask for port 0
    EXPECT_THROW(api().PortType(-1), std::invalid_argument);
    // 16385 would likewise wrap to port 1. Every refusal throws before a frame is queued, which
    // the barrier count confirms.
    EXPECT_THROW(api().SetPortName(16385, "x"), std::invalid_argument);
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
}

TEST_F(Gen1Test, ReadsAnswerTheirDefaultWithTheirTimeoutLine)
{
    using Check = std::function<bool()>;
    const struct
    {
        Check answersDefault;
        const char* line;
    } cases[] = {
        {[&] { return wait(api().PortCount()) == 0; }, "Timeout waiting for GetMIDIInfo"},
        {[&] { return wait(api().USBHMIDIPortCount(1)) == 0; }, "Timeout waiting for GetMIDIInfo"},
        {[&] { return wait(api().PortNameIn(1)).empty(); }, "Timeout waiting for GetMIDIPortInfo"},
        {[&] { return wait(api().PortNameOut(1)).empty(); }, "Timeout waiting for GetMIDIPortInfo"},
        {[&] { return wait(api().PortType(1)) == 0; }, "Timeout waiting for GetMIDIPortDetail"},
        {[&] { return wait(api().PortConnectFlags(1)) == 0; }, "Timeout while waiting for GetMIDIPortDetail"},
        {[&] { return wait(api().USBHMIDIVID(1, 1)) == 0; }, "Timeout waiting for GetUSBHostMIDIDeviceDetail"},
        {[&] { return wait(api().USBHMIDIPID(1, 1)) == 0; }, "Timeout waiting for GetUSBHostMIDIDeviceDetail"},
        {[&] { return wait(api().USBHMIDIVName(1, 1)).empty(); }, "Timeout waiting for GetUSBHostMIDIDeviceDetail"},
        {[&] { return wait(api().USBHMIDIPName(1, 1)).empty(); },
         "Timeout while waiting for GetUSBHostMIDIDeviceDetail"},
        {[&] { return wait(api().USBHMIDIPortCountIn(1, 1)) == 0; },
         "Timeout while waiting for GetUSBHostMIDIDeviceDetail"},
        {[&] { return wait(api().USBHMIDIPortCountOut(1, 1)) == 0; },
         "Timeout waiting for GetUSBHostMIDIDeviceDetail"},
    };
    set([](SimState& s) { s.gen1.hostDevices[1] = {}; });
    for (const auto& c : cases)
    {
        // Logs are cleared per case so the trace counts cover a single call.
        logs.clear();
        // With a silent interface each read waits out its timeout, at least 480 ms, then answers 0
        // or an empty string.
        next(SimBehaviour::silent());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(c.answersDefault()) << c.line;
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(480)) << c.line;
        EXPECT_TRUE(logs.has(LogLevel::ERROR, c.line)) << c.line;
        // Exactly one Entering and one Returning trace line per call, even on a timeout.
        EXPECT_EQ(logs.count(LogLevel::TRACE, "Entering"), 1) << c.line;
        EXPECT_EQ(logs.count(LogLevel::TRACE, "Returning"), 1) << c.line;
    }
}

TEST_F(Gen1Test, TornAndRefusedRepliesFailReadsWithoutOverReading)
{
    using Call = std::function<void()>;
    // These four calls use four different replies: MIDI information, port information, port detail
    // and host-device detail.
    const Call calls[] = {
        [&] { api().PortCount(); },
        [&] { api().PortNameIn(1); },
        [&] { api().PortType(1); },
        [&] { api().USBHMIDIVID(1, 1); },
    };
    set([](SimState& s) {
        s.gen1.ports[1].name = "A long port name";
        s.gen1.hostDevices[1] = {};
    });
    for (const auto& call : calls)
    {
        // A malformed reply throws ShortReplyError, and an error reply throws DeviceErrorReply,
        // instead of a default answer.
        next(SimBehaviour::malformed());
        EXPECT_THROW(call(), ShortReplyError);
        next(SimBehaviour::error(3));
        EXPECT_THROW(call(), DeviceErrorReply);
    }
}

TEST_F(Gen1Test, CountedNameLongerThanTheReplyFailsTheRead)
{
    // The vendor name's length byte says 5; one byte of it is left.
    answerWith(portDetailCommand, hex("01 00 05 03 01 02 01 03 7F 7F 00 24 34 05 4D"));
    auto future = device().GetMIDIPortDetail(5);
    // The future must resolve with the error rather than time out or read past the frame's end.
    ASSERT_EQ(future.wait_for(testDeadline), std::future_status::ready);
    EXPECT_THROW(future.get(), ShortReplyError);
}

TEST_F(Gen1Test, PortInfoOfExactlyTenBytesHasAnEmptyName)
{
    // Ten bytes: version 01, port 00 01, one byte, jack bytes 05 00 00 00 at offsets 4 to 7, one
    // byte, then byte 9 (03); with nothing after byte 9 the name is empty.
    answerWith(portInfoCommand, hex("01 00 01 00 05 00 00 00 00 03"));
    const auto info = wait(device().GetMIDIPortInfo(1));
    EXPECT_EQ(info.name, "");
    EXPECT_EQ(hexText(info.jackBytes), "05 00 00 00");
    EXPECT_EQ(info.portInfoByte9, 3);
}

TEST_F(Gen1Test, FirmwareCapableTestsTheDevicePortAgainstTheModelWindow)
{
    const struct
    {
        const char* model;
        int base;
        int step;
        int devPortId;
        bool capable;
    } cases[] = {
        {"qvlink-te", 2, 4, 6, false}, {"qvlink-te", 2, 4, 7, true},  {"qvlink-te", 2, 4, 10, true},
        {"qvlink-te", 2, 4, 11, false}, {"unit-ho", 2, 4, 8, true},    {"other", 2, 4, 2, false},
        {"other", 2, 4, 3, true},       {"other", 2, 4, 6, true},     {"other", 2, 4, 7, false},
        {"", 2, 4, 4, true},            {"qvlink-to", 2, 4, 11, true}, {"qvlink-to", 2, 4, 10, false},
        {"QVLINK-TE", 2, 4, 8, false},  {"qvlink-te", 2, 0, 2, false}, {"qvlink-te", 2, 0, 3, false},
    };
    // Base and step give a window per model: the cases accept 3 to 6 for "other" and the empty
    // model and 7 to 10 for qvlink-te; qvlink-to takes 11 but not 10. Upper-case QVLINK-TE at 8 is
    // refused, so the model match is case-sensitive. With step 0, ports 2 and 3 are both refused.
    for (const auto& c : cases)
    {
        fresh();
        // The model is taken from the device's parameter cache, not asked of the interface.
        device().parameterCache.store(0xFFFE, 0, 0, std::string(c.model));
        set([&](SimState& s) {
            // Base and step come from GetMIDIInfo bytes 5 and 9, and the device port from the
            // simulator's devPortId.
            s.gen1.midiInfoByte5 = static_cast<uint8_t>(c.base);
            s.gen1.midiInfoByte9 = static_cast<uint8_t>(c.step);
            s.gen1.devPortId = static_cast<uint16_t>(c.devPortId);
        });
        EXPECT_EQ(wait(api().FirmwareCapable()), c.capable)
            << c.model << " base " << c.base << " step " << c.step << " port " << c.devPortId;
    }
    EXPECT_TRUE(logs.has(LogLevel::INFO, "Firmware Capable check: 2 2 0 with model qvlink-te 1"));
}

TEST_F(Gen1Test, FirmwareCapableIsFalseWhenTheInformationNeverComes)
{
    device().parameterCache.store(0xFFFE, 0, 0, std::string("unit-hi"));
    next(SimBehaviour::silent());
    // With no MIDI information there is nothing to compare, so the answer is false and no check
    // line is logged.
    EXPECT_FALSE(wait(api().FirmwareCapable()));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for GetMIDIInfo"));
    EXPECT_FALSE(logs.hasFragment(LogLevel::INFO, "Firmware Capable check"));
}

TEST_F(Gen1Test, DevMidiPortInfoAnswersTheDetailTypeOfTheReportedPort)
{
    set([](SimState& s) {
        s.gen1.devPortId = 5;
        s.gen1.ports[5] = hostPort();
    });
    // The device port comes from GetMIDIInfo, then that port's detail is asked (00 05), and its
    // detail type is the answer.
    EXPECT_EQ(wait(api().DevMIDIPortInfo()), 3);
    EXPECT_EQ(hexText(sent(portDetailCommand).back()), "00 05");

    // Information answered but detail silent gives 4; information silent gives 0.
    next(SimBehaviour::answer());
    next(SimBehaviour::silent());
    EXPECT_EQ(wait(api().DevMIDIPortInfo()), 4);
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for GetMIDIPortDetail"));

    next(SimBehaviour::silent());
    EXPECT_EQ(wait(api().DevMIDIPortInfo()), 0);
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for GetMIDIInfo"));
}
