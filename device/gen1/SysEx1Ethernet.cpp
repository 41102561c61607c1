// The Ethernet port settings of a first-generation interface: addressing
// mode, three fixed IPv4 addresses and the three in use, in one record that
// is read, changed and written back whole.

#include "device/gen1/Ipv4Field.h"
#include "device/gen1/SysEx1Device.h"

namespace Corvane
{

namespace
{
// The interface has one Ethernet port; every request names it.
constexpr int ethernetPort = 1;
constexpr std::size_t fixedTextBytes = 12;
constexpr const char* noAddress = "0.0.0.0";

SysEx1Records::EthernetPortInfo decodeEthernetPortInfo(ReplyReader& reader)
{
    SysEx1Records::EthernetPortInfo info;
    reader.skip(1);
    info.portId = static_cast<uint16_t>(reader.sevenBit(2));
    info.dynamicAddressing = reader.sevenBit(1) != 0;
    info.staticIp1 = readIpv4Field(reader);
    info.staticIp2 = readIpv4Field(reader);
    info.staticIp3 = readIpv4Field(reader);
    info.currentIp1 = readIpv4Field(reader);
    info.currentIp2 = readIpv4Field(reader);
    info.currentIp3 = readIpv4Field(reader);
    const auto fixed = reader.raw(fixedTextBytes);
    info.fixedText.assign(fixed.begin(), fixed.end());
    info.name = reader.countedText();
    return info;
}
} // namespace

std::future<SysEx1Device::EthernetPortInfo> SysEx1Device::GetEthernetPortInfo()
{
    return sendGet<EthernetPortInfo>(SysEx1Commands::GetEthernetPortInfo, {0, ethernetPort}, decodeEthernetPortInfo);
}

std::future<bool> SysEx1Device::SetEthernetPortInfo(EthernetPortInfo info)
{
    checkSevenBitField(info.portId, 2, "Ethernet port number");
    // The addresses are converted first: a text that is no address stops
    // the write before anything is sent.
    std::vector<uint8_t> addresses;
    writeIpv4Field(addresses, info.staticIp1);
    writeIpv4Field(addresses, info.staticIp2);
    writeIpv4Field(addresses, info.staticIp3);

    std::vector<uint8_t> payload{1, static_cast<uint8_t>(info.portId >> 7 & 0x7F),
                                 static_cast<uint8_t>(info.portId & 0x7F),
                                 static_cast<uint8_t>(info.dynamicAddressing ? 1 : 0)};
    payload.insert(payload.end(), addresses.begin(), addresses.end());
    // The addresses in use and the fixed text are the interface's to say;
    // the name goes as an empty counted text.
    payload.insert(payload.end(), 15 + fixedTextBytes, 0);
    payload.insert(payload.end(), {1, 0});
    return sendSet(SysEx1Commands::SetEthernetPortInfo, std::move(payload));
}

std::future<std::vector<std::string>> SysEx1Device::EthCurrentIp(int)
{
    return answerNow<std::vector<std::string>>(
        [this]
        {
            auto info = awaitReply(GetEthernetPortInfo(), "Timeout while waiting for GetEthernetPortInfo");
            if (!info)
                return std::vector<std::string>{noAddress, noAddress, noAddress};
            return std::vector<std::string>{info->currentIp1, info->currentIp2, info->currentIp3};
        });
}

std::future<bool> SysEx1Device::EthDynamicAddressing(int)
{
    return answerNow<bool>(
        [this]
        {
            auto info = awaitReply(GetEthernetPortInfo(), "Timeout while waiting for GetEthernetPortInfo");
            return info && info->dynamicAddressing;
        });
}

namespace
{
// The write operations name only the request in their time-out lines.
constexpr const char* getTimeout = "Timeout while waiting for GetEthernetPortInfo";
constexpr const char* setTimeout = "Timeout while waiting for SetEthernetPortInfo";
} // namespace

std::future<bool> SysEx1Device::SetEthStaticIP(int, std::vector<std::string> addresses)
{
    return answerNow<bool>(
        [&]
        {
            if (addresses.size() < 3)
                throw std::invalid_argument("Three IPv4 addresses are needed (address, mask, gateway); "
                                            + std::to_string(addresses.size()) + " were given");
            for (std::size_t i = 0; i < 3; ++i)
                ipv4FromString(addresses[i]); // refuses a text that is no address before anything is sent
            auto info = awaitReply(GetEthernetPortInfo(), getTimeout);
            if (!info)
                return false;
            info->staticIp1 = addresses[0];
            info->staticIp2 = addresses[1];
            info->staticIp3 = addresses[2];
            return awaitReply(SetEthernetPortInfo(*info), setTimeout).value_or(false);
        });
}

std::future<bool> SysEx1Device::SetEthDynamicAddressing(int, bool enable)
{
    return answerNow<bool>(
        [&]
        {
            auto info = awaitReply(GetEthernetPortInfo(), getTimeout);
            if (!info)
                return false;
            info->dynamicAddressing = enable;
            return awaitReply(SetEthernetPortInfo(*info), setTimeout).value_or(false);
        });
}

// The first generation has no record of this shape: callers get a future
// that fails at once instead of a made-up configuration.
std::future<CorvaneDevice::EthernetPortConfiguration> SysEx1Device::EthConfiguration()
{
    traceLine("Entering");
    LogStream::create(LogLevel::WARN) << "Function does not return a meaningful value";
    traceLine("Returning");
    return makeAbandonedFuture<EthernetPortConfiguration>();
}

std::future<void> SysEx1Device::SetEthConfiguration()
{
    traceLine("Entering");
    LogStream::create(LogLevel::WARN) << "Function does not set anything";
    traceLine("Returning");
    return makeAbandonedFuture<void>();
}

} // namespace Corvane
