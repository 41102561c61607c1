/*
 * Builds a hardware-information request from copies of the argument pairs (a block under key 4)
 * and of the parameter ids (a block under key 3); the default blockOrder writes key 4 first.
 */
#include "device/sysex/SXHardwareInfo.h"

#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockParmList.h"

namespace Corvane
{

SXHardwareInfo::SXHardwareInfo(const std::map<uint8_t, uint8_t>& args, const std::vector<uint8_t>& parmIds)
{
    opcode = GetParmVal;
    dataType = HardwareInfo;

    auto arguments = std::make_shared<DataBlockArgVal>();
    for (const auto& [id, value] : args)
        arguments->args[id] = value;
    blocks[4] = arguments;

    auto list = std::make_shared<DataBlockParmList>();
    list->parmIds = parmIds;
    blocks[3] = list;
}

} // namespace Corvane
