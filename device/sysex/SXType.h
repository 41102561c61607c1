#pragma once

#include <cstdint>
#include <string>

namespace Corvane
{

// Opcodes of a second-generation body.
enum SXType : int32_t
{
    SXTypeUndef = 0x00, // no body at all
    HstSesnVal = 0x01,  // host session value: the discovery request
    GetParmDef = 0x02,
    GetParmVal = 0x03,
    GetCmdDef = 0x04,
    SetParmVal = 0x10,
    SetCmdVal = 0x11,
    Ack = 0x40, // carries the answered opcode, data type and an error code
    DevSesnVal = 0x41,
    RetParmDef = 0x42,
    RetParmVal = 0x43,
    RetCmdDef = 0x44,
    NotParmVal = 0x50, // a value the device reports unasked
    BulkTransfer = 0x70,
};

// Data types of a second-generation body. The audio code also uses 8 to 11,
// which have no text.
enum DataType : int32_t
{
    DataTypeNull = 0, // commands
    SessionInfo = 1,
    DeviceInfo = 2,
    DeviceFeature = 3,
    HardwareInfo = 4,
    MIDIInfo = 5,
    MIDIPortInfo = 6,
    MIDIFeature = 7,
    BulkData = 0x70,
};

// "GetParmVal:" and the like; empty for an unknown opcode.
std::string sxTypeText(int opcode);
// "DeviceInfo" and the like; empty for a data type without a text.
std::string dataTypeText(int dataType);

} // namespace Corvane
