/*
 * Turns opcode and data-type numbers into log texts by a linear search through two fixed tables; a
 * number absent from its table gives an empty text.
 */
#include "device/sysex/SXType.h"

#include <array>
#include <utility>

namespace Corvane
{

namespace
{

// Each opcode text ends in a colon so that messageTypeText can put the data type's text straight
// after it.
constexpr std::array<std::pair<int, const char*>, 14> opcodeTexts{{
    {SXTypeUndef, "SXTypeUndef:"},
    {HstSesnVal, "HstSesnVal:"},
    {GetParmDef, "GetParmDef:"},
    {GetParmVal, "GetParmVal:"},
    {GetCmdDef, "GetCmdDef:"},
    {SetParmVal, "SetParmVal:"},
    {SetCmdVal, "SetCmdVal:"},
    {Ack, "Ack:"},
    {DevSesnVal, "DevSesnVal:"},
    {RetParmDef, "RetParmDef:"},
    {RetParmVal, "RetParmVal:"},
    {RetCmdDef, "RetCmdDef:"},
    {NotParmVal, "NotParmVal:"},
    {BulkTransfer, "BulkTransfer:"},
}};

constexpr std::array<std::pair<int, const char*>, 9> dataTypeTexts{{
    {DataTypeNull, "DataTypeNull"},
    {SessionInfo, "SessionInfo"},
    {DeviceInfo, "DeviceInfo"},
    {DeviceFeature, "DeviceFeature"},
    {HardwareInfo, "HardwareInfo"},
    {MIDIInfo, "MIDIInfo"},
    {MIDIPortInfo, "MIDIPortInfo"},
    {MIDIFeature, "MIDIFeature"},
    {BulkData, "BulkData"},
}};

// Returns the text of the first matching key; the keys are unique in both tables.
template <typename Table>
std::string lookUp(const Table& table, int value)
{
    for (const auto& [key, text] : table)
    {
        if (key == value)
            return text;
    }
    return {};
}

} // namespace

std::string sxTypeText(int opcode)
{
    return lookUp(opcodeTexts, opcode);
}

std::string dataTypeText(int dataType)
{
    return lookUp(dataTypeTexts, dataType);
}

} // namespace Corvane
