#pragma once

// The byte layouts of the first-generation hardware block and failover state
// byte: bytes in, records out, and back. No I/O here.
//
// Decoders walk the reply with a ReplyReader: a reply too short for its
// fields (or for the port map it announces) throws ShortReplyError, so a
// read-modify-write never sends made-up zeros back to the interface.

#include "device/gen1/ReplyReader.h"
#include "device/gen1/SysEx1HardwareRecords.h"

#include <cstdint>
#include <vector>

namespace Corvane::HardwareWire
{

using Records = SysEx1HardwareRecords;

// The two bytes after the version byte of every hardware request and reply:
// they name the block (and the state byte) the request is about.
inline constexpr uint8_t blockSelector[] = {0x03, 0x00};
// The byte that names the failover state inside the value requests.
inline constexpr uint8_t valueSelector = 0x03;
// Bytes of the port map a write carries: four ports a byte.
inline constexpr std::size_t portMapBytes = 12;

// Reply 0x83. Three leading bytes skipped; with recovery off (byte 20 = 0)
// nothing after byte 20 is read and the recovery fields stay 0.
Records::HardwareParm decodeHardwareParm(ReplyReader& reader);
// Reply 0x85: four bytes skipped, then the state byte.
Records::HardwareValue decodeHardwareValue(ReplyReader& reader);

// The 38 data bytes of a block write, recovery fields included whatever the
// recovery mode. Throws std::invalid_argument for a recovery port the map
// has no room for (outside 1 to 48).
std::vector<uint8_t> hardwareParmPayload(const Records::HardwareParm& parm);
// 01 03 00 03 and the state byte (2 x alarm + armed).
std::vector<uint8_t> hardwareValuePayload(bool failoverAlarm, bool failoverArmed);

// Port map of a port list (bit (p - 1) mod 4 of byte (p - 1) div 4), and
// back (bits 4 to 6 of a map byte carry no port).
std::vector<uint8_t> portMap(const std::vector<int32_t>& ports);
std::vector<int32_t> portsOfMap(const std::vector<uint8_t>& map);

bool isRecoveryPort(int port);

} // namespace Corvane::HardwareWire
