/*
 * Encodes the parameter list as a one-digit count followed by the raw id bytes, and reads it back
 * the same way.
 */
#include "device/sysex/DataBlockParmList.h"

#include "device/sysex/SysExCodec.h"

namespace Corvane
{

std::vector<uint8_t> DataBlockParmList::serialize() const
{
    std::vector<uint8_t> out;
    write7BitValue(out, parmIds.size(), 1);
    writeBytes(out, parmIds);
    return out;
}

bool DataBlockParmList::parse(const std::vector<uint8_t>& content)
{
    if (content.empty())
        return false;
    const uint8_t* cursor = content.data();
    const uint8_t* end = cursor + content.size();
    const auto count = static_cast<int>(read7BitValue(cursor, end, 1));
    // The remaining bytes must cover count; bytes beyond count are ignored. On false, parmIds
    // keeps whatever it held before.
    if (!hasBytes(cursor, end, count))
        return false;
    parmIds = readBytes(cursor, end, count);
    return true;
}

std::string DataBlockParmList::toString() const
{
    return "ParmList\nNum parmIDs: " + std::to_string(parmIds.size()) + "\n" + toHexDump(parmIds) + "\n";
}

} // namespace Corvane
