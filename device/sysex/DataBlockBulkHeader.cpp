/*
 * Writes a bulk header as the marker 0x40, the message number as four 7-bit digits and a closing
 * 0x00, and reads back only the status byte.
 */
#include "device/sysex/DataBlockBulkHeader.h"

#include "device/sysex/SysExCodec.h"

namespace Corvane
{

std::vector<uint8_t> DataBlockBulkHeader::serialize() const
{
    std::vector<uint8_t> out{0x40};
    write7BitValue(out, static_cast<uint64_t>(number), 4);
    out.push_back(0x00);
    return out;
}

bool DataBlockBulkHeader::parse(const std::vector<uint8_t>& content)
{
    if (content.empty())
        return false;
    status = content.front();
    return true;
}

std::string DataBlockBulkHeader::toString() const
{
    return {};
}

} // namespace Corvane
