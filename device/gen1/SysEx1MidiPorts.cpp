// MIDI information, port information and detail, port names and the MIDI
// devices on USB-host ports of a first-generation interface.

#include "device/gen1/SysEx1Device.h"

#include <array>
#include <string_view>

namespace Corvane
{

namespace
{
// 16383 is the largest value two 7-bit digits can hold: 127 × 128 + 127.
constexpr std::size_t maxPayload = 16383;
// The bytes SetPortName puts before the name: the version byte, two port digits and seven fixed
// bytes, 1 + 2 + 7 = 10.
constexpr std::size_t portNameHeader = 10;

// Splits the port into two 7-bit digits, high digit first, after checkSevenBitField has checked it
// against a width of two digits; port 200 (128 + 72) goes out as 0x01, 0x48.
std::vector<uint8_t> portIdField(int port)
{
    checkSevenBitField(port, 2, "Port number");
    return {static_cast<uint8_t>((port >> 7) & 0x7F), static_cast<uint8_t>(port & 0x7F)};
}

// The fields must be read in this order, since each skip and sevenBit call moves the reader on
// through the reply: one skipped byte, two 2-digit numbers, then seven 1-digit bytes.
SysEx1Records::MidiInfo decodeMidiInfo(ReplyReader& reader)
{
    SysEx1Records::MidiInfo info;
    reader.skip(1);
    info.portCount = static_cast<uint16_t>(reader.sevenBit(2));
    info.devPortId = static_cast<uint16_t>(reader.sevenBit(2));
    info.midiInfoByte5 = static_cast<uint8_t>(reader.sevenBit(1));
    info.midiInfoByte6 = static_cast<uint8_t>(reader.sevenBit(1));
    info.midiInfoByte7 = static_cast<uint8_t>(reader.sevenBit(1));
    info.midiInfoByte8 = static_cast<uint8_t>(reader.sevenBit(1));
    info.midiInfoByte9 = static_cast<uint8_t>(reader.sevenBit(1));
    info.usbHostPortCount = static_cast<uint8_t>(reader.sevenBit(1));
    info.midiInfoByte11 = static_cast<uint8_t>(reader.sevenBit(1));
    return info;
}

// The reply holds the version, two port digits, byte 3, four raw jack bytes, bytes 8 and 9, then
// the name to the end of the message; SetPortName builds its payload in the same layout.
SysEx1Records::MidiPortInfo decodeMidiPortInfo(ReplyReader& reader)
{
    SysEx1Records::MidiPortInfo info;
    reader.skip(3); // version and port id
    info.portInfoByte3 = static_cast<uint8_t>(reader.sevenBit(1));
    info.jackBytes = reader.raw(4);
    info.portInfoByte8 = static_cast<uint8_t>(reader.sevenBit(1));
    info.portInfoByte9 = static_cast<uint8_t>(reader.sevenBit(1));
    info.name = reader.restAsText();
    return info;
}

// The detail type read third decides which fields follow. Fields a type does not carry keep their
// default values.
SysEx1Records::MidiPortDetail decodeMidiPortDetail(ReplyReader& reader)
{
    SysEx1Records::MidiPortDetail detail;
    reader.skip(1);
    detail.portId = static_cast<uint16_t>(reader.sevenBit(2));
    detail.detailType = static_cast<uint8_t>(reader.sevenBit(1));
    switch (detail.detailType)
    {
    case 1:
        break;
    case 2:
        detail.connectFlag = static_cast<uint8_t>(reader.sevenBit(1));
        break;
    case 3:
        // A raw byte, not a 7-bit digit, read only as zero or not.
        detail.reserved = reader.byte() != 0;
        detail.hostDevice = static_cast<uint8_t>(reader.sevenBit(1));
        detail.hostPort = static_cast<uint8_t>(reader.sevenBit(1));
        // Vendor and product ids take three 7-bit digits each (21 bits) but are kept in 16 bits.
        detail.vendorId = static_cast<uint16_t>(reader.sevenBit(3));
        detail.productId = static_cast<uint16_t>(reader.sevenBit(3));
        detail.vendorName = reader.countedText();
        detail.productName = reader.countedText();
        break;
    case 4:
        detail.ethPortNumber = static_cast<uint16_t>(reader.sevenBit(3));
        detail.ethConnectFlag = static_cast<uint8_t>(reader.sevenBit(1));
        detail.ethString = reader.countedText();
        break;
    // Nothing more is read for an unknown type, and its type number is replaced.
    default:
        // An unknown kind of port reads as an Ethernet port with nothing set.
        detail.detailType = 4;
        break;
    }
    return detail;
}

SysEx1Records::USBHostMIDIDeviceDetail decodeUsbHostDetail(ReplyReader& reader)
{
    SysEx1Records::USBHostMIDIDeviceDetail detail;
    // Matches the version and host-port bytes that GetUSBHostMIDIDeviceDetail sends.
    reader.skip(2); // version and host port
    detail.detailByte2 = static_cast<uint8_t>(reader.sevenBit(1));
    detail.portCountIn = static_cast<uint8_t>(reader.sevenBit(1));
    detail.portCountOut = static_cast<uint8_t>(reader.sevenBit(1));
    detail.vendorId = static_cast<uint16_t>(reader.sevenBit(3));
    detail.productId = static_cast<uint16_t>(reader.sevenBit(3));
    detail.vendorName = reader.countedText();
    detail.productName = reader.countedText();
    return detail;
}

// Model classes of the firmware-capable window.
int modelClass(std::string_view model)
{
    // Answers 2 for this model, 1 for the four below, and 0 for any other text, including an empty
    // one. FirmwareCapable uses the class to pick its window.
    if (model == "qvlink-to")
        return 2;
    constexpr std::array classOne{"qvlink-te", "unit-hi", "unit-ho", "qvtonesu"};
    for (std::string_view name : classOne)
        if (model == name)
            return 1;
    return 0;
}
} // namespace

// --- Request builders ---

std::future<SysEx1Device::MidiInfo> SysEx1Device::GetMIDIInfo()
{
    // The request carries no payload; the whole reply goes to decodeMidiInfo.
    return sendGet<MidiInfo>(SysEx1Commands::GetMIDIInfo, {}, decodeMidiInfo);
}

std::future<SysEx1Device::MidiPortInfo> SysEx1Device::GetMIDIPortInfo(int port)
{
    return sendGet<MidiPortInfo>(SysEx1Commands::GetMIDIPortInfo, portIdField(port), decodeMidiPortInfo);
}

std::future<SysEx1Device::MidiPortDetail> SysEx1Device::GetMIDIPortDetail(int port)
{
    return sendGet<MidiPortDetail>(SysEx1Commands::GetMIDIPortDetail, portIdField(port), decodeMidiPortDetail);
}

std::future<bool> SysEx1Device::SetMIDIPortDetail(MidiPortDetail detail)
{
    // The payload is version 1, two port digits and the type. Only type 3 adds fields: the
    // reserved byte, host device and host port. The connect flags, ids, names and Ethernet fields
    // are never sent.
    std::vector<uint8_t> payload{1};
    const auto port = portIdField(detail.portId);
    payload.insert(payload.end(), port.begin(), port.end());
    checkSevenBitField(detail.detailType, 1, "Port detail type");
    payload.push_back(detail.detailType);
    if (detail.detailType == 3)
    {
        checkSevenBitField(detail.hostDevice, 1, "USB host device");
        checkSevenBitField(detail.hostPort, 1, "USB host port");
        payload.push_back(detail.reserved ? 1 : 0);
        payload.push_back(detail.hostDevice);
        payload.push_back(detail.hostPort);
    }
    return sendSet(SysEx1Commands::SetMIDIPortDetail, std::move(payload));
}

std::future<SysEx1Device::USBHostMIDIDeviceDetail> SysEx1Device::GetUSBHostMIDIDeviceDetail(int hostPort)
{
    checkSevenBitField(hostPort, 1, "USB host port");
    // Version byte 1, then the host port as one 7-bit digit.
    return sendGet<USBHostMIDIDeviceDetail>(SysEx1Commands::GetUSBHostMIDIDeviceDetail,
                                            {1, static_cast<uint8_t>(hostPort)}, decodeUsbHostDetail);
}

// --- Interface operations ---

std::future<int> SysEx1Device::DevMIDIPortInfo()
{
    return answerNow<int>(
        [this]
        {
            // The two requests run one after the other, because the port detail needs devPortId
            // from the first reply.
            auto info = awaitReply(GetMIDIInfo(), "Timeout while waiting for GetMIDIInfo");
            if (!info)
                return 0;
            auto detail = awaitReply(GetMIDIPortDetail(info->devPortId), "Timeout while waiting for GetMIDIPortDetail");
            // A failed first read answers 0, but a failed detail read answers 4, the same type an
            // unknown detail decodes to.
            return detail ? static_cast<int>(detail->detailType) : 4;
        });
}

std::future<bool> SysEx1Device::FirmwareCapable()
{
    return answerNow<bool>(
        [this]
        {
            // Both requests are started before either is awaited, so the two round trips overlap.
            // ModelNumber may already be answered from the cache.
            auto infoFuture = GetMIDIInfo();
            auto modelFuture = ModelNumber();
            auto info = awaitReply(std::move(infoFuture), "Timeout while waiting for GetMIDIInfo");
            if (!info)
                return false;
            auto model = awaitReply(std::move(modelFuture), "Timeout while waiting for GetMIDIInfo");
            if (!model)
                return false;
            const uint32_t cls = static_cast<uint32_t>(modelClass(*model));
            // midiInfoByte5 is the window's base and midiInfoByte9 its width; the model class
            // picks which window.
            const uint32_t base = info->midiInfoByte5;
            const uint32_t step = info->midiInfoByte9;
            const uint32_t port = info->devPortId;
            LogStream::create(LogLevel::INFO) << "Firmware Capable check: " << base << " " << port << " " << step
                                              << " with model " << *model << " " << cls;
            // The window is open below and closed above, in unsigned arithmetic. With base 0, step
            // 16 and class 1 it is 16 < port ≤ 32: port 20 gives true, 16 false and 32 true.
            return base + step * cls < port && port <= base + step * (cls + 1);
        });
}

std::future<int> SysEx1Device::PortCount()
{
    return answerNow<int>(
        [this]
        {
            auto info = awaitReply(GetMIDIInfo(), "Timeout waiting for GetMIDIInfo");
            // Answers 0 when the MIDI information cannot be read.
            return info ? static_cast<int>(info->portCount) : 0;
        });
}

std::future<std::string> SysEx1Device::PortNameIn(int port)
{
    return answerNow<std::string>(
        [this, port]
        {
            // Input and output ask the same request and answer the same name field, so the two
            // always agree.
            auto info = awaitReply(GetMIDIPortInfo(port), "Timeout waiting for GetMIDIPortInfo");
            return info ? info->name : std::string();
        });
}

std::future<std::string> SysEx1Device::PortNameOut(int port)
{
    return answerNow<std::string>(
        [this, port]
        {
            auto info = awaitReply(GetMIDIPortInfo(port), "Timeout waiting for GetMIDIPortInfo");
            return info ? info->name : std::string();
        });
}

std::future<bool> SysEx1Device::SetPortName(int port, std::string name)
{
    traceLine("Entering");
    // With the 10 header bytes the name may take up to 16373 bytes of payload.
    checkSysExText(name, maxPayload - portNameHeader, "Port name");
    // The layout of the port information reply: version, port, the fields
    // that a rename leaves alone as zeros, 3, then the name to the end.
    std::vector<uint8_t> payload{1};
    const auto portId = portIdField(port);
    payload.insert(payload.end(), portId.begin(), portId.end());
    // The six zeros stand where the reply has byte 3, the four jack bytes and byte 8; the 3 stands
    // where the reply has byte 9.
    payload.insert(payload.end(), {0, 0, 0, 0, 0, 0, 3});
    payload.insert(payload.end(), name.begin(), name.end());
    auto future = sendSet(SysEx1Commands::SetPortName, std::move(payload));
    traceLine("Returning");
    return future;
}

std::future<bool> SysEx1Device::SetPortNameIn(int port, std::string name)
{
    traceLine("Entering");
    // Both directions pass the same port and name to SetPortName through the CorvaneDevice
    // interface, so a port keeps one name for input and output.
    return static_cast<CorvaneDevice*>(this)->SetPortName(port, name);
}

std::future<bool> SysEx1Device::SetPortNameOut(int port, std::string name)
{
    traceLine("Entering");
    return static_cast<CorvaneDevice*>(this)->SetPortName(port, name);
}

std::future<int> SysEx1Device::PortType(int port)
{
    return answerNow<int>(
        [this, port]
        {
            auto detail = awaitReply(GetMIDIPortDetail(port), "Timeout waiting for GetMIDIPortDetail");
            // Answers 0 when the detail cannot be read, while DevMIDIPortInfo answers 4 in the
            // same case.
            return detail ? static_cast<int>(detail->detailType) : 0;
        });
}

std::future<int> SysEx1Device::PortConnectFlags(int port)
{
    return answerNow<int>(
        [this, port]
        {
            auto detail = awaitReply(GetMIDIPortDetail(port), "Timeout while waiting for GetMIDIPortDetail");
            if (!detail)
                return 0;
            // Type 1 always counts as connected. Types 2, 3 and 4 count as connected when the
            // connect flag, host device or Ethernet connect flag is nonzero. Every case that does
            // not return 1 reaches the log line and answers 0.
            switch (detail->detailType)
            {
            case 1:
                return 1;
            case 2:
                if (detail->connectFlag != 0)
                    return 1;
                break;
            case 3:
                if (detail->hostDevice != 0)
                    return 1;
                break;
            case 4:
                if (detail->ethConnectFlag != 0)
                    return 1;
                break;
            default:
                break;
            }
            LogStream::create(LogLevel::ERROR) << "Unknown device type: " << static_cast<int>(detail->detailType);
            return 0;
        });
}

// The int argument is not used; the count comes from the single MIDI information reply.
std::future<int> SysEx1Device::USBHMIDIPortCount(int)
{
    return answerNow<int>(
        [this]
        {
            auto info = awaitReply(GetMIDIInfo(), "Timeout waiting for GetMIDIInfo");
            return info ? static_cast<int>(info->usbHostPortCount) : 0;
        });
}

namespace
{
// The six host-port operations differ only in the field they answer and in
// the wording of their time-out line.
constexpr const char* hostDetailTimeout = "Timeout waiting for GetUSBHostMIDIDeviceDetail";
// The six host-port operations use one of two texts, so the wording of a time-out line differs
// between them.
constexpr const char* hostDetailTimeoutWhile = "Timeout while waiting for GetUSBHostMIDIDeviceDetail";
} // namespace

// The first argument is not used. Each of the six operations sends its own
// GetUSBHostMIDIDeviceDetail, so reading both ids costs two round trips.
std::future<int> SysEx1Device::USBHMIDIVID(int, int hostPort)
{
    return answerNow<int>(
        [this, hostPort]
        {
            auto detail = awaitReply(GetUSBHostMIDIDeviceDetail(hostPort), hostDetailTimeout);
            return detail ? static_cast<int>(detail->vendorId) : 0;
        });
}

std::future<int> SysEx1Device::USBHMIDIPID(int, int hostPort)
{
    return answerNow<int>(
        [this, hostPort]
        {
            auto detail = awaitReply(GetUSBHostMIDIDeviceDetail(hostPort), hostDetailTimeout);
            return detail ? static_cast<int>(detail->productId) : 0;
        });
}

std::future<std::string> SysEx1Device::USBHMIDIVName(int, int hostPort)
{
    return answerNow<std::string>(
        [this, hostPort]
        {
            auto detail = awaitReply(GetUSBHostMIDIDeviceDetail(hostPort), hostDetailTimeout);
            // Answers an empty name when the host-port detail cannot be read.
            return detail ? detail->vendorName : std::string();
        });
}

std::future<std::string> SysEx1Device::USBHMIDIPName(int, int hostPort)
{
    return answerNow<std::string>(
        [this, hostPort]
        {
            auto detail = awaitReply(GetUSBHostMIDIDeviceDetail(hostPort), hostDetailTimeoutWhile);
            return detail ? detail->productName : std::string();
        });
}

std::future<int> SysEx1Device::USBHMIDIPortCountIn(int, int hostPort)
{
    return answerNow<int>(
        [this, hostPort]
        {
            auto detail = awaitReply(GetUSBHostMIDIDeviceDetail(hostPort), hostDetailTimeoutWhile);
            // Answers 0 when the detail cannot be read, the same as a device with no input ports.
            return detail ? static_cast<int>(detail->portCountIn) : 0;
        });
}

std::future<int> SysEx1Device::USBHMIDIPortCountOut(int, int hostPort)
{
    return answerNow<int>(
        [this, hostPort]
        {
            auto detail = awaitReply(GetUSBHostMIDIDeviceDetail(hostPort), hostDetailTimeout);
            // Answers 0 when the detail cannot be read, the same as a device with no output ports.
            return detail ? static_cast<int>(detail->portCountOut) : 0;
        });
}

} // namespace Corvane
