// RTP-MIDI session settings of the interface's network MIDI ports.
#include "device/gen2/EthernetSessionTable.h"
#include "device/sysex/Ipv4Text.h"
#include "device/gen2/ReplyValues.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/SysExCodec.h"

#include <stdexcept>

namespace Corvane
{

namespace
{

// Ids of the session settings written here; they match rows of the session read table (48 flags,
// 50 name, 55 to 57 the R address, port number and name).
constexpr unsigned char flagsParameter = 48;
constexpr unsigned char nameParameter = 50;
constexpr unsigned char addressRParameter = 55;
constexpr unsigned char portNumberRParameter = 56;
constexpr unsigned char nameRParameter = 57;

// An IPv4 address travels as five 7-bit digits (35 bits, room for 32) and a session port number as
// three.
constexpr size_t addressDigits = 5;
constexpr size_t portNumberDigits = 3;
// Three 7-bit digits hold 21 bits, so the largest port number is (1 << 21) - 1 = 2097151.
constexpr int maxPortNumber = (1 << (7 * portNumberDigits)) - 1;

} // namespace

// Each table row becomes one reader that takes the port. For example, EthPortNumber(port) calls
// getPortInfoParm<int>(49, port, true), the one row allowed to answer from the cache.
#define SYSEX2_DEFINE_SESSION_READ(Name, Result, id, reader, useCache) \
    std::future<Result> SysEx2Device::Name(int port) { return reader(id, port, useCache); }
SYSEX2_ETHERNET_SESSION_READS(SYSEX2_DEFINE_SESSION_READ)
#undef SYSEX2_DEFINE_SESSION_READ

std::future<bool> SysEx2Device::writePortValue(int port, unsigned char id, std::vector<uint8_t> value,
                                               const char* operation)
{
    // Builds the port's info message and sets a value block under parameterBlockKey, so one raw
    // value is sent in place of a parameter list.
    auto request = makePortInfoMessage(port, true, -1);
    auto values = std::make_shared<DataBlockParmVal>();
    values->values[id] = std::move(value);
    request->blocks[parameterBlockKey] = values;
    return write(request, operation, true);
}

std::future<bool> SysEx2Device::SetEthSesnFlags(int port, bool bit0, bool bit1, bool bit2)
{
    // Each flag is one bit: bit0 and bit2 on with bit1 off gives 1 | 4 = 5, sent as a single byte.
    const auto flags = static_cast<uint8_t>((bit0 ? 1 : 0) | (bit1 ? 2 : 0) | (bit2 ? 4 : 0));
    return writePortValue(port, flagsParameter, {flags}, "SysEx2Device::SetEthSesnFlags");
}

std::future<bool> SysEx2Device::SetEthSesnName(int port, std::string name)
{
    return setPortString(nameParameter, port, std::move(name));
}

std::future<bool> SysEx2Device::SetEthIPAddressR(int port, std::string address)
{
    std::vector<uint8_t> value;
    // The address becomes a number and then five 7-bit digits, so the value sent is five bytes
    // long.
    write7BitValue(value, ipv4FromString(address), addressDigits);
    return writePortValue(port, addressRParameter, std::move(value), "SysEx2Device::SetEthIPAddressR");
}

std::future<bool> SysEx2Device::SetEthPortNumberR(int port, int number)
{
    // Three 7-bit digits carry 0 to 2097151; anything else would arrive as
    // another number.
    if (number < 0 || number > maxPortNumber)
        throw std::out_of_range("session port number " + std::to_string(number) + " is outside 0 to "
                                + std::to_string(maxPortNumber));
    std::vector<uint8_t> value;
    // After the check the number is non-negative, so the cast to uint64_t keeps its value.
    write7BitValue(value, static_cast<uint64_t>(number), portNumberDigits);
    return writePortValue(port, portNumberRParameter, std::move(value), "SysEx2Device::SetEthPortNumberR");
}

std::future<bool> SysEx2Device::SetEthSesnNameR(int port, std::string name)
{
    return setPortString(nameRParameter, port, std::move(name));
}

} // namespace Corvane
