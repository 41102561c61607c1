/*
 * Parses and builds the first-generation hardware block and the failover state byte.
 * decodeHardwareParm and hardwareParmPayload walk the same field order with the same digit counts,
 * so a decoded record that is edited and re-encoded goes back field for field. Recovery ports
 * travel as a bit map of four ports per byte, built by portMap and read by portsOfMap.
 */
#include "device/gen1/HardwareWire.h"

#include "device/sysex/SysExCodec.h"

#include <stdexcept>
#include <string>

namespace Corvane::HardwareWire
{

namespace
{
constexpr uint8_t version = 1;
constexpr std::size_t leadingBytes = 3; // version and block selector
// These are the same four bytes that hardwareValuePayload puts before the state byte: the version,
// the two block selector bytes and the value selector.
constexpr std::size_t valueLeadingBytes = 4;
constexpr int portsPerMapByte = 4;
// The state byte is 2 x alarm + armed, so alarm and armed together give 0x03.
constexpr uint8_t alarmBit = 0x02;
constexpr uint8_t armedBit = 0x01;

// Reads one 7-bit byte through the reader, which throws ShortReplyError when the reply has run
// out; fourteen does the same with two bytes.
uint8_t seven(ReplyReader& reader)
{
    return static_cast<uint8_t>(reader.sevenBit(1));
}

uint16_t fourteen(ReplyReader& reader)
{
    return static_cast<uint16_t>(reader.sevenBit(2));
}

void put(std::vector<uint8_t>& out, uint32_t value, std::size_t digits)
{
    write7BitValue(out, value, digits);
}
} // namespace

bool isRecoveryPort(int port)
{
    return port >= Records::firstRecoveryPort && port <= Records::lastRecoveryPort;
}

std::vector<uint8_t> portMap(const std::vector<int32_t>& ports)
{
    // The map is always portMapBytes long, so an empty list gives twelve zero bytes.
    std::vector<uint8_t> map(portMapBytes, 0);
    for (int32_t port : ports)
    {
        // A single bad port refuses the whole list, and a duplicate port sets the same bit again.
        if (!isRecoveryPort(port))
            throw std::invalid_argument("recovery port " + std::to_string(port)
                                        + " has no place in the port map, which holds ports 1 to 48");
        // Worked example: port 6 gives index 5, so bit 1 (0x02) of byte 1; port 48 gives index 47,
        // so bit 3 of byte 11.
        const int index = port - 1;
        map[static_cast<std::size_t>(index / portsPerMapByte)] |= static_cast<uint8_t>(1 << (index % portsPerMapByte));
    }
    return map;
}

std::vector<int32_t> portsOfMap(const std::vector<uint8_t>& map)
{
    std::vector<int32_t> ports;
    // The reply can announce a map of any length, and only bits 0 to 3 of each byte are read. For
    // example, byte 2 holding 0x09 yields ports 9 and 12.
    for (std::size_t i = 0; i < map.size(); ++i)
        for (int bit = 0; bit < portsPerMapByte; ++bit)
            if (map[i] & (1 << bit))
                ports.push_back(static_cast<int32_t>(i) * portsPerMapByte + bit + 1);
    return ports;
}

Records::HardwareParm decodeHardwareParm(ReplyReader& reader)
{
    Records::HardwareParm parm;
    reader.skip(leadingBytes);
    parm.opaqueWord1 = fourteen(reader);
    parm.opaqueWord2 = fourteen(reader);
    parm.opaqueByte1 = seven(reader);
    parm.failoverFlags = seven(reader);
    parm.opaqueByte2 = seven(reader);
    parm.opaqueByte3 = seven(reader);
    parm.triggerMode = seven(reader);
    parm.audioTriggerLevel = seven(reader);
    parm.audioTriggerChannel = seven(reader);
    parm.audioTimeout = fourteen(reader);
    parm.midiTriggerLevel = seven(reader);
    parm.midiTriggerChannel = seven(reader);
    parm.midiTimeout = fourteen(reader);
    parm.midiRecoveryMode = seven(reader);
    // With recovery off, the recovery fields keep the record's defaults and any bytes after this
    // field are left unread.
    if (parm.midiRecoveryMode == 0)
        return parm; // recovery off: the interface stops here
    parm.recoveryFlags = seven(reader);
    // Three 7-bit bytes hold up to 21 bits; only the low 16 are kept.
    parm.recoveryChannels = static_cast<uint16_t>(reader.sevenBit(3) & 0xFFFF);
    // The reader takes as many map bytes as the reply announces, and it throws if fewer bytes
    // follow.
    const std::size_t mapBytes = seven(reader);
    parm.recoveryPorts = portsOfMap(reader.raw(mapBytes));
    return parm;
}

Records::HardwareValue decodeHardwareValue(ReplyReader& reader)
{
    reader.skip(valueLeadingBytes);
    const uint8_t value = reader.byte();
    return {(value & alarmBit) != 0, (value & armedBit) != 0};
}

std::vector<uint8_t> hardwareParmPayload(const Records::HardwareParm& parm)
{
    // The map is built first so that a bad port throws before any payload byte exists.
    const auto map = portMap(parm.recoveryPorts); // refuses before anything is built
    std::vector<uint8_t> out{version, blockSelector[0], blockSelector[1]};
    put(out, parm.opaqueWord1, 2);
    put(out, parm.opaqueWord2, 2);
    put(out, parm.opaqueByte1, 1);
    put(out, parm.failoverFlags, 1);
    put(out, parm.opaqueByte2, 1);
    put(out, parm.opaqueByte3, 1);
    put(out, parm.triggerMode, 1);
    put(out, parm.audioTriggerLevel, 1);
    put(out, parm.audioTriggerChannel, 1);
    put(out, parm.audioTimeout, 2);
    put(out, parm.midiTriggerLevel, 1);
    put(out, parm.midiTriggerChannel, 1);
    put(out, parm.midiTimeout, 2);
    put(out, parm.midiRecoveryMode, 1);
    put(out, parm.recoveryFlags, 1);
    put(out, parm.recoveryChannels, 3);
    // The write always announces the fixed map length of 12, whatever length the block was read
    // with.
    out.push_back(static_cast<uint8_t>(portMapBytes));
    out.insert(out.end(), map.begin(), map.end());
    return out;
}

std::vector<uint8_t> hardwareValuePayload(bool failoverAlarm, bool failoverArmed)
{
    // For example, alarm on and armed off gives 01 03 00 03 02.
    return {version, blockSelector[0], blockSelector[1], valueSelector,
            static_cast<uint8_t>((failoverAlarm ? alarmBit : 0) | (failoverArmed ? armedBit : 0))};
}

} // namespace Corvane::HardwareWire
