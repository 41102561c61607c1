#pragma once

#include <array>
#include <cstdint>

namespace Corvane
{

// One first-generation command: the request's two command bytes (0x40 nn,
// kept as the value 0x40nn), and the reply number a get expects (nn + 1,
// read as 14 bits). Sets accept any reply that is not an error
// acknowledgement, so their reply number is anyReply.
struct SysEx1Command
{
    const char* name;
    uint16_t request;
    int reply;
};

inline constexpr int anyReply = -1;

// The reply number of an acknowledgement. Its payload is three bytes, the
// last one the error code; 0 means success.
inline constexpr int sysEx1AckCommand = 0x0F;

// Every command the first-generation device sends for its MIDI, identity and
// network settings. Audio and mixer commands live beside the audio code.
namespace SysEx1Commands
{
inline constexpr SysEx1Command DevOpMode{"DevOpMode", 0x4001, 0x02};
inline constexpr SysEx1Command GetInfo{"GetInfo", 0x4007, 0x08};
inline constexpr SysEx1Command SetInfo{"SetInfo", 0x4008, anyReply};
inline constexpr SysEx1Command GetEthernetPortInfo{"GetEthernetPortInfo", 0x400D, 0x0E};
inline constexpr SysEx1Command SetEthernetPortInfo{"SetEthernetPortInfo", 0x400E, anyReply};
inline constexpr SysEx1Command Reset{"Reset", 0x4010, anyReply};
inline constexpr SysEx1Command SaveRestore{"SaveRestore", 0x4011, anyReply};
inline constexpr SysEx1Command GetMIDIInfo{"GetMIDIInfo", 0x4020, 0x21};
inline constexpr SysEx1Command GetMIDIPortInfo{"GetMIDIPortInfo", 0x4022, 0x23};
inline constexpr SysEx1Command SetPortName{"SetPortName", 0x4023, anyReply};
inline constexpr SysEx1Command GetMIDIPortFilter{"GetMIDIPortFilter", 0x4024, 0x25};
inline constexpr SysEx1Command SetMIDIPortFilter{"SetMIDIPortFilter", 0x4025, anyReply};
inline constexpr SysEx1Command GetMIDIPortRemap{"GetMIDIPortRemap", 0x4026, 0x27};
inline constexpr SysEx1Command SetMIDIPortRemap{"SetMIDIPortRemap", 0x4027, anyReply};
inline constexpr SysEx1Command GetPortRoute{"GetPortRoute", 0x4028, 0x29};
inline constexpr SysEx1Command SetPortRoute{"SetPortRoute", 0x4029, anyReply};
inline constexpr SysEx1Command GetMIDIPortDetail{"GetMIDIPortDetail", 0x402A, 0x2B};
inline constexpr SysEx1Command SetMIDIPortDetail{"SetMIDIPortDetail", 0x402B, anyReply};
inline constexpr SysEx1Command GetRTPMIDIConnectionDetail{"GetRTPMIDIConnectionDetail", 0x402C, 0x2D};
inline constexpr SysEx1Command GetUSBHostMIDIDeviceDetail{"GetUSBHostMIDIDeviceDetail", 0x402E, 0x2F};
inline constexpr SysEx1Command GetRTPMIDIConnectionParm{"GetRTPMIDIConnectionParm", 0x407E, 0x7F};
inline constexpr SysEx1Command SetRTPMIDIConnectionParm{"SetRTPMIDIConnectionParm", 0x407F, anyReply};

// The whole table, in command order.
inline constexpr std::array all{
    DevOpMode,          GetInfo,           SetInfo,
    GetEthernetPortInfo, SetEthernetPortInfo, Reset,
    SaveRestore,        GetMIDIInfo,       GetMIDIPortInfo,
    SetPortName,        GetMIDIPortFilter, SetMIDIPortFilter,
    GetMIDIPortRemap,   SetMIDIPortRemap,  GetPortRoute,
    SetPortRoute,       GetMIDIPortDetail, SetMIDIPortDetail,
    GetRTPMIDIConnectionDetail, GetUSBHostMIDIDeviceDetail, GetRTPMIDIConnectionParm,
    SetRTPMIDIConnectionParm,
};
} // namespace SysEx1Commands

} // namespace Corvane
