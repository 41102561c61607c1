/*
 * Fills a device-information request with the caller's parameter ids, moved into a new list block
 * that is the message's only block.
 */
#include "device/sysex/SXDeviceInfo.h"

#include "device/sysex/DataBlockParmList.h"

namespace Corvane
{

SXDeviceInfo::SXDeviceInfo(std::vector<uint8_t> parmIds)
{
    opcode = GetParmVal;
    dataType = DeviceInfo;
    auto list = std::make_shared<DataBlockParmList>();
    list->parmIds = std::move(parmIds);
    blocks[3] = list;
}

} // namespace Corvane
