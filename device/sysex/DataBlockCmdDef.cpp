/*
 * Command definitions use the shared value-entry format, so each method only passes cmdDefs to
 * ValueEntries along with this block's dump labels.
 */
#include "device/sysex/DataBlockCmdDef.h"

#include "device/sysex/DataBlockValueEntries.h"

namespace Corvane
{

std::vector<uint8_t> DataBlockCmdDef::serialize() const
{
    return ValueEntries::serialize(cmdDefs);
}

bool DataBlockCmdDef::parse(const std::vector<uint8_t>& content)
{
    return ValueEntries::parse(content, cmdDefs);
}

std::string DataBlockCmdDef::toString() const
{
    return ValueEntries::toString("CmdDef", "Num CmdDefs: ", cmdDefs);
}

} // namespace Corvane
