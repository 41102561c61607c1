/*
 * Maps a wire type number to a new, empty block of the matching class, so a message reader can
 * create a block from its type byte and then fill it with parse.
 */
#include "device/sysex/DataBlockFactory.h"

#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockBulkHeader.h"
#include "device/sysex/DataBlockCmdDef.h"
#include "device/sysex/DataBlockCmdVal.h"
#include "device/sysex/DataBlockParmDef.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"

namespace Corvane
{

std::shared_ptr<DataBlock> makeDataBlock(int type)
{
    // Each case label is that class's blockType constant, so the mapping follows those constants.
    // An unknown type returns nullptr, which callers must check before they parse.
    switch (type)
    {
    case DataBlockParmList::blockType: return std::make_shared<DataBlockParmList>();
    case DataBlockParmDef::blockType: return std::make_shared<DataBlockParmDef>();
    case DataBlockParmVal::blockType: return std::make_shared<DataBlockParmVal>();
    case DataBlockArgVal::blockType: return std::make_shared<DataBlockArgVal>();
    case DataBlockCmdDef::blockType: return std::make_shared<DataBlockCmdDef>();
    case DataBlockCmdVal::blockType: return std::make_shared<DataBlockCmdVal>();
    case DataBlockBulkHeader::blockType: return std::make_shared<DataBlockBulkHeader>();
    default: return nullptr;
    }
}

} // namespace Corvane
