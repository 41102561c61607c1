// IPv4 addressing of an interface's Ethernet port (hardware port kind 5):
// the addresses in use, the static addresses and the switch between static
// and dynamic addressing.
#include "device/sysex/Ipv4Text.h"
#include "device/gen2/ReplyValues.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/Logger.h"
#include "device/sysex/SysExCodec.h"

#include <stdexcept>

namespace Corvane
{

namespace
{

constexpr auto ethernetKind = SXHardwareInfo::EthernetPort;
constexpr unsigned char currentAddressesParameter = 50;
constexpr unsigned char dynamicAddressingParameter = 52;
constexpr unsigned char staticAddressesParameter = 53;

// Three addresses of five 7-bit digits each.
constexpr size_t addressCount = 3;
constexpr size_t addressDigits = 5;

} // namespace

std::future<CorvaneDevice::EthernetPortConfiguration> SysEx2Device::EthConfiguration()
{
    // Second-generation interfaces have no such record; callers get a broken
    // promise at once instead of a made-up configuration.
    return makeAbandonedFuture<CorvaneDevice::EthernetPortConfiguration>();
}

std::future<void> SysEx2Device::SetEthConfiguration()
{
    return makeAbandonedFuture<void>();
}

std::future<std::vector<std::string>> SysEx2Device::EthCurrentIp(int port)
{
    auto request = std::make_shared<SXHardwareInfo>(
        std::map<uint8_t, uint8_t>{{3, static_cast<uint8_t>(ethernetKind)}, {4, static_cast<uint8_t>(port & 0x7F)}},
        std::vector<uint8_t>{currentAddressesParameter});
    return ask<std::vector<std::string>>(
        request, [](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<std::vector<std::string>> {
            if (!isReturnedValues(*reply))
            {
                logWrongResponse("SysEx2Device::EthCurrentIp", reply->opcode);
                return std::nullopt;
            }
            const auto* bytes = replyValue(*reply, currentAddressesParameter);
            if (bytes == nullptr || bytes->size() < addressCount * addressDigits)
            {
                // Fewer bytes than three addresses: no answer, rather than
                // addresses read from beyond the value or made up.
                defaultLogger.with("length", bytes == nullptr ? 0 : bytes->size())
                    .errorLine("SysEx2Device::EthCurrentIp got fewer than three addresses");
                return std::nullopt;
            }
            std::vector<std::string> addresses;
            const uint8_t* cursor = bytes->data();
            const uint8_t* end = bytes->data() + bytes->size();
            for (size_t k = 0; k < addressCount; ++k)
                addresses.push_back(ipv4ToString(static_cast<uint32_t>(decode7BitValue(cursor, addressDigits, end))));
            return addresses;
        });
}

std::future<bool> SysEx2Device::EthDynamicAddressing(int port)
{
    auto request = std::make_shared<SXHardwareInfo>(
        std::map<uint8_t, uint8_t>{{3, static_cast<uint8_t>(ethernetKind)}, {4, static_cast<uint8_t>(port & 0x7F)}},
        std::vector<uint8_t>{dynamicAddressingParameter});
    return ask<bool>(request, [](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<bool> {
        if (!isReturnedValues(*reply))
        {
            logWrongResponse("SysEx2Device::EthDynamicAddressing", reply->opcode);
            return std::nullopt;
        }
        return replyValues(*reply).getBool(dynamicAddressingParameter);
    });
}

std::future<bool> SysEx2Device::SetEthStaticIP(int port, std::vector<std::string> addresses)
{
    if (addresses.size() < addressCount)
        throw std::invalid_argument("static addressing needs three IPv4 addresses, got "
                                    + std::to_string(addresses.size()));
    // Every text is checked before anything is queued: one bad address
    // leaves the interface's settings untouched.
    std::vector<uint8_t> bytes;
    for (size_t k = 0; k < addressCount; ++k)
        write7BitValue(bytes, ipv4FromString(addresses[k]), addressDigits);

    auto request = makeHardwareRequest(SXType::SetParmVal, ethernetKind, static_cast<unsigned char>(port), 0);
    auto values = std::make_shared<DataBlockParmVal>();
    values->values[staticAddressesParameter] = std::move(bytes);
    request->blocks[DataBlockParmVal::blockType] = values;
    return write(request, "SysEx2Device::SetEthStaticIP", true);
}

std::future<bool> SysEx2Device::SetEthDynamicAddressing(int port, bool enable)
{
    auto request = makeHardwareRequest(SXType::SetParmVal, ethernetKind, static_cast<unsigned char>(port), 0);
    auto values = std::make_shared<DataBlockParmVal>();
    values->setBool(dynamicAddressingParameter, enable);
    request->blocks[DataBlockParmVal::blockType] = values;
    return write(request, "SysEx2Device::SetEthDynamicAddressing", true);
}

} // namespace Corvane
