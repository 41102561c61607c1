#pragma once

#include "device/gen1/SysEx1Commands.h"

namespace Corvane
{

// The first-generation hardware commands (41 nn). The reads are answered
// under the command bytes 01 03 and 01 05, which read as the 14-bit numbers
// 0x83 and 0x85; sets accept any reply but an error acknowledgement.
namespace SysEx1HardwareCommands
{
inline constexpr SysEx1Command GetHardwareParm{"GetHardwareParm", 0x4102, 0x83};
inline constexpr SysEx1Command SetHardwareParm{"SetHardwareParm", 0x4103, anyReply};
inline constexpr SysEx1Command GetHardwareValue{"GetHardwareValue", 0x4104, 0x85};
inline constexpr SysEx1Command SetHardwareValue{"SetHardwareValue", 0x4105, anyReply};
} // namespace SysEx1HardwareCommands

} // namespace Corvane
