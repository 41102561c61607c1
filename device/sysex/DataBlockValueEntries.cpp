/*
 * Implements the count-prefixed entry list shared by the parameter-value and command-definition
 * blocks. Each entry is a length digit of value size plus 2, an id digit and the value bytes,
 * written in ascending id order.
 */
#include "device/sysex/DataBlockValueEntries.h"

#include "device/sysex/SysExCodec.h"

namespace Corvane::ValueEntries
{

std::vector<uint8_t> serialize(const Map& entries)
{
    std::vector<uint8_t> out;
    write7BitValue(out, entries.size(), 1);
    for (const auto& [id, value] : entries)
    {
        // The length covers itself and the id, so a 3-byte value writes 5.
        write7BitValue(out, value.size() + 2, 1);
        write7BitValue(out, id, 1);
        writeBytes(out, value);
    }
    return out;
}

bool parse(const std::vector<uint8_t>& content, Map& entries)
{
    entries.clear();
    if (content.empty())
        return false;
    const uint8_t* cursor = content.data();
    const uint8_t* end = cursor + content.size();
    const auto count = read7BitValue(cursor, end, 1);
    for (uint64_t i = 0; i < count; ++i)
    {
        // Both header digits must be present before either is read.
        if (!hasBytes(cursor, end, 2))
            return false;
        const auto length = static_cast<int>(read7BitValue(cursor, end, 1));
        const auto id = static_cast<uint8_t>(read7BitValue(cursor, end, 1));
        // A length under 2 is malformed. Otherwise length - 2 value bytes must remain, so length 5
        // needs 3 more bytes.
        if (length < 2 || !hasBytes(cursor, end, length - 2))
            return false;
        entries[id] = readBytes(cursor, end, length - 2);
    }
    // A repeated id would silently drop a value: the block is not trustworthy.
    return entries.size() == count;
}

std::string toString(const char* title, const char* countLabel, const Map& entries)
{
    std::string text = std::string(title) + "\n" + countLabel + std::to_string(entries.size()) + "\n";
    // Value bytes are shown through toHexDump, so an empty value leaves nothing after the colon.
    for (const auto& [id, value] : entries)
        text += hexByte(id) + ": " + toHexDump(value) + "\n";
    return text;
}

} // namespace Corvane::ValueEntries
