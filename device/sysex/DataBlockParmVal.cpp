/*
 * Stores parameter values as raw bytes by id and encodes them through the shared value-entry
 * format. Typed getters and setters read and write those bytes as 7-bit digits, as text or as a
 * single flag byte.
 */
#include "device/sysex/DataBlockParmVal.h"

#include "device/sysex/DataBlockValueEntries.h"
#include "device/sysex/SysExCodec.h"

namespace Corvane
{

namespace
{

// Decodes the first count bytes of value as 7-bit digits, with the value's end bounding the read.
uint64_t digitsOf(const std::vector<uint8_t>& value, size_t count)
{
    const uint8_t* cursor = value.data();
    return decode7BitValue(cursor, count, value.data() + value.size());
}

} // namespace

std::vector<uint8_t> DataBlockParmVal::serialize() const
{
    return ValueEntries::serialize(values);
}

bool DataBlockParmVal::parse(const std::vector<uint8_t>& content)
{
    return ValueEntries::parse(content, values);
}

std::string DataBlockParmVal::toString() const
{
    return ValueEntries::toString("ParmVal", "Num values: ", values);
}

uint64_t DataBlockParmVal::getInt(uint8_t id) const
{
    const auto found = values.find(id);
    return found == values.end() ? 0 : digitsOf(found->second, found->second.size());
}

uint64_t DataBlockParmVal::getInt(uint8_t id, int maxBytes) const
{
    const auto found = values.find(id);
    if (found == values.end())
        return 0;
    const auto& value = found->second;
    // With maxBytes 2 on a 4-byte value, only the first two digits are decoded; maxBytes -1, or 4
    // and above, decodes all four.
    const bool limited = maxBytes >= 0 && static_cast<size_t>(maxBytes) < value.size();
    return digitsOf(value, limited ? static_cast<size_t>(maxBytes) : value.size());
}

std::string DataBlockParmVal::getString(uint8_t id) const
{
    const auto found = values.find(id);
    return found == values.end() ? std::string() : bytesToString(found->second);
}

bool DataBlockParmVal::getBool(uint8_t id) const
{
    const auto found = values.find(id);
    // An empty value reads as false, the same as an absent one.
    return found != values.end() && !found->second.empty() && found->second.front() != 0;
}

void DataBlockParmVal::setInt(uint8_t id, int value, int numBytes)
{
    std::vector<uint8_t> digits;
    // A negative width would be an enormous size_t: store an empty value instead.
    if (numBytes > 0)
        write7BitValue(digits, static_cast<uint64_t>(static_cast<int64_t>(value)), static_cast<size_t>(numBytes));
    // numBytes 0 stores an empty value, which getInt reads as 0.
    values[id] = std::move(digits);
}

void DataBlockParmVal::setString(uint8_t id, const std::string& text)
{
    values[id] = stringToBytes(text);
}

void DataBlockParmVal::setBool(uint8_t id, bool value)
{
    // A bool is the single byte 1 or 0, which is what getBool tests.
    values[id] = {static_cast<uint8_t>(value ? 1 : 0)};
}

} // namespace Corvane
