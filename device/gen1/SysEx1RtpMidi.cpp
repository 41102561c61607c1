// RTP-MIDI connections of the Ethernet ports of a first-generation
// interface: the parameters the user sets (session flags, remote address and
// port, session name) and the connection the port reports.

#include "device/gen1/Ipv4Field.h"
#include "device/gen1/SysEx1Device.h"

namespace Corvane
{

namespace
{
// The address that the address reads report when their read fails.
constexpr const char* noAddress = "0.0.0.0";
// The cache key under which EthPortNumber keeps the number taken from the port detail, together
// with the port.
constexpr int ethPortCategory = 0x0137;
constexpr int ethPortSub = 0x29;
// The session name's length is sent as a single count byte. This limit, checked by checkSysExText,
// keeps that byte within 7 bits.
constexpr std::size_t maxCountedText = 127;

std::vector<uint8_t> portAndOne(int port)
{
    checkSevenBitField(port, 2, "Port number");
    // Shift binds tighter than &, so this is the high 7 bits of the port. For example, port 300
    // gives {2, 44, 1}.
    return {static_cast<uint8_t>(port >> 7 & 0x7F), static_cast<uint8_t>(port & 0x7F), 1};
}

// The fields are read in the same order SetRTPMIDIConnectionParm writes them after its leading
// byte, so a record that is read, changed and written back keeps its layout.
SysEx1Records::RTPMIDIConnectionParm decodeParm(ReplyReader& reader)
{
    SysEx1Records::RTPMIDIConnectionParm parm;
    reader.skip(1);
    parm.portId = static_cast<uint16_t>(reader.sevenBit(2));
    parm.settingA = static_cast<uint8_t>(reader.sevenBit(1));
    parm.settingB = static_cast<uint8_t>(reader.sevenBit(1));
    parm.sessionFlags = static_cast<uint8_t>(reader.sevenBit(1));
    parm.ipAddress = readIpv4Field(reader);
    // Three 7-bit bytes, high first, carry the 16-bit network port; the setter writes the same
    // three groups.
    parm.ethPortNumber = static_cast<uint16_t>(reader.sevenBit(3));
    parm.sessionName = reader.countedText();
    return parm;
}

SysEx1Records::RTPMIDIConnectionDetail decodeDetail(ReplyReader& reader)
{
    SysEx1Records::RTPMIDIConnectionDetail detail;
    reader.skip(1);
    detail.portId = static_cast<uint16_t>(reader.sevenBit(2));
    // The detail reply has one more byte between the port and the address than the parameter
    // reply, which is skipped here.
    reader.skip(1);
    detail.ipAddress = readIpv4Field(reader);
    detail.ethPortNumber = static_cast<uint16_t>(reader.sevenBit(3));
    detail.sessionName = reader.countedText();
    return detail;
}

// One value of a record, or its default with the operation's time-out line.
template <typename T, typename Record, typename Field>
std::future<T> readField(const std::string& operation, const SysEx1Command& request, std::future<Record> record,
                         Field field, T fallback)
{
    // The time-out line joins the operation and the request name, so each accessor's failure can
    // be told apart.
    auto value = SysEx1Device::awaitReply(std::move(record),
                                          "Timeout while waiting for " + operation + " - " + request.name);
    // The read is waited for here, so the future returned is already ready. A failed read gives
    // the fallback, and static_cast widens fields such as the uint8_t flags to int.
    return makeReadyFuture(value ? static_cast<T>(field(*value)) : std::move(fallback));
}
} // namespace

std::future<SysEx1Device::RTPMIDIConnectionParm> SysEx1Device::GetRTPMIDIConnectionParm(int port)
{
    return sendGet<RTPMIDIConnectionParm>(SysEx1Commands::GetRTPMIDIConnectionParm, portAndOne(port), decodeParm);
}

std::future<bool> SysEx1Device::SetRTPMIDIConnectionParm(RTPMIDIConnectionParm parm)
{
    // Every field is checked before the payload is built, so a record that fails a check is not
    // sent.
    checkSevenBitField(parm.portId, 2, "Port number");
    checkSevenBitField(parm.settingA, 1, "RTP-MIDI setting");
    checkSevenBitField(parm.settingB, 1, "RTP-MIDI setting");
    checkSevenBitField(parm.sessionFlags, 1, "Session flags");
    checkSysExText(parm.sessionName, maxCountedText, "Session name");
    std::vector<uint8_t> payload{1,
                                 static_cast<uint8_t>(parm.portId >> 7 & 0x7F),
                                 static_cast<uint8_t>(parm.portId & 0x7F),
                                 parm.settingA,
                                 parm.settingB,
                                 parm.sessionFlags};
    writeIpv4Field(payload, parm.ipAddress);
    // For example, network port 5004 is sent as 0, 39, 12, since 5004 is 39 × 128 + 12.
    for (int shift : {14, 7, 0})
        payload.push_back(static_cast<uint8_t>(parm.ethPortNumber >> shift & 0x7F));
    // The count byte comes first, then the raw name bytes with no terminator.
    payload.push_back(static_cast<uint8_t>(parm.sessionName.size()));
    payload.insert(payload.end(), parm.sessionName.begin(), parm.sessionName.end());
    return sendSet(SysEx1Commands::SetRTPMIDIConnectionParm, std::move(payload));
}

std::future<SysEx1Device::RTPMIDIConnectionDetail> SysEx1Device::GetRTPMIDIConnectionDetail(int port)
{
    return sendGet<RTPMIDIConnectionDetail>(SysEx1Commands::GetRTPMIDIConnectionDetail, portAndOne(port),
                                            decodeDetail);
}

// --- Connection parameters ---

std::future<int> SysEx1Device::EthSesnFlags(int port)
{
    return readField<int>("EthSesnFlags", SysEx1Commands::GetRTPMIDIConnectionParm, GetRTPMIDIConnectionParm(port),
                          [](const RTPMIDIConnectionParm& parm) { return parm.sessionFlags; }, 0);
}

std::future<std::string> SysEx1Device::EthIPAddressR(int port)
{
    return readField<std::string>("EthIPAddressR", SysEx1Commands::GetRTPMIDIConnectionParm,
                                  GetRTPMIDIConnectionParm(port),
                                  [](const RTPMIDIConnectionParm& parm) { return parm.ipAddress; }, noAddress);
}

std::future<int> SysEx1Device::EthPortNumberR(int port)
{
    return readField<int>("EthPortNumberR", SysEx1Commands::GetRTPMIDIConnectionParm, GetRTPMIDIConnectionParm(port),
                          [](const RTPMIDIConnectionParm& parm) { return parm.ethPortNumber; }, 0);
}

std::future<std::string> SysEx1Device::EthSesnNameR(int port)
{
    return readField<std::string>("EthSesnNameR", SysEx1Commands::GetRTPMIDIConnectionParm,
                                  GetRTPMIDIConnectionParm(port),
                                  [](const RTPMIDIConnectionParm& parm) { return parm.sessionName; }, {});
}

namespace
{
template <typename Change>
std::future<bool> changeParm(SysEx1Device& device, const std::string& operation, int port, Change change)
{
    // changeRecord is given both the read future and a way to write, and its bool is wrapped in a
    // ready future, so the change has run by the time this returns.
    return makeReadyFuture(SysEx1Device::changeRecord(
        operation, SysEx1Commands::GetRTPMIDIConnectionParm, device.GetRTPMIDIConnectionParm(port),
        SysEx1Commands::SetRTPMIDIConnectionParm, change,
        [&device](SysEx1Records::RTPMIDIConnectionParm parm) { return device.SetRTPMIDIConnectionParm(parm); }));
}
} // namespace

std::future<bool> SysEx1Device::SetEthSesnFlags(int port, bool bit0, bool bit1, bool bit2)
{
    // All session flags are replaced, not merged. bit0 and bit2 give 5, and any higher bits the
    // interface held are cleared.
    const auto flags = static_cast<uint8_t>((bit0 ? 1 : 0) | (bit1 ? 2 : 0) | (bit2 ? 4 : 0));
    return changeParm(*this, "SetEthSesnFlags", port, [flags](RTPMIDIConnectionParm& parm) { parm.sessionFlags = flags; });
}

std::future<bool> SysEx1Device::SetEthIPAddressR(int port, std::string address)
{
    ipv4FromString(address); // a text that is no address is refused before anything is sent
    // Capturing address by reference is sound because changeParm completes before this function
    // returns.
    return changeParm(*this, "SetEthIPAddressR", port,
                      [&address](RTPMIDIConnectionParm& parm) { parm.ipAddress = address; });
}

std::future<bool> SysEx1Device::SetEthPortNumberR(int port, int number)
{
    // A network port is 16 bits; a larger number must not turn into another port.
    if (number < 0 || number > 0xFFFF)
        throw std::invalid_argument("Network port number " + std::to_string(number) + " is outside 0 to 65535");
    // The range check above makes this narrowing exact.
    return changeParm(*this, "SetEthPortNumberR", port,
                      [number](RTPMIDIConnectionParm& parm) { parm.ethPortNumber = static_cast<uint16_t>(number); });
}

std::future<bool> SysEx1Device::SetEthSesnNameR(int port, std::string name)
{
    // The name is checked against the same limit before the record is read, and
    // SetRTPMIDIConnectionParm checks it again before sending.
    checkSysExText(name, maxCountedText, "Session name");
    return changeParm(*this, "SetEthSesnNameR", port,
                      [&name](RTPMIDIConnectionParm& parm) { parm.sessionName = name; });
}

// --- Connection detail ---

std::future<std::string> SysEx1Device::EthIPAddressX(int port)
{
    return readField<std::string>("EthIPAddressX", SysEx1Commands::GetRTPMIDIConnectionDetail,
                                  GetRTPMIDIConnectionDetail(port),
                                  [](const RTPMIDIConnectionDetail& detail) { return detail.ipAddress; }, noAddress);
}

std::future<int> SysEx1Device::EthPortNumberX(int port)
{
    return readField<int>("EthPortNumberX", SysEx1Commands::GetRTPMIDIConnectionDetail,
                          GetRTPMIDIConnectionDetail(port),
                          [](const RTPMIDIConnectionDetail& detail) { return detail.ethPortNumber; }, 0);
}

std::future<std::string> SysEx1Device::EthSesnNameX(int port)
{
    return readField<std::string>("EthSesnNameX", SysEx1Commands::GetRTPMIDIConnectionDetail,
                                  GetRTPMIDIConnectionDetail(port),
                                  [](const RTPMIDIConnectionDetail& detail) { return detail.sessionName; }, {});
}

// --- The port itself ---

std::future<int> SysEx1Device::EthPortNumber(int port)
{
    // The cache key is the port narrowed to int16_t; for example, port 70000 is keyed as 4464.
    const int id = static_cast<int16_t>(port);
    // A cached number is returned without any request to the interface.
    if (auto cached = parameterCache.get<int>(ethPortCategory, ethPortSub, id))
        return makeReadyFuture(*cached);
    auto detail = awaitReply(GetMIDIPortDetail(port), "Timeout while waiting for EthPortNumber - GetMIDIPortDetail");
    // A failed read returns 0 and stores nothing, so the next call asks the interface again.
    if (!detail)
        return makeReadyFuture(0);
    const int number = detail->ethPortNumber;
    parameterCache.store(ethPortCategory, ethPortSub, id, number);
    return makeReadyFuture(number);
}

std::future<std::string> SysEx1Device::EthSesnName(int port)
{
    // The session name read here is the port's input name as reported by PortNameIn; EthSesnNameN
    // returns the same value.
    return static_cast<CorvaneDevice*>(this)->PortNameIn(port);
}

std::future<std::string> SysEx1Device::EthSesnNameN(int port)
{
    return static_cast<CorvaneDevice*>(this)->PortNameIn(port);
}

std::future<bool> SysEx1Device::SetEthSesnName(int port, std::string name)
{
    // Setting the session name sets the port's name through SetPortName.
    return static_cast<CorvaneDevice*>(this)->SetPortName(port, std::move(name));
}

} // namespace Corvane
