/*
 * Encodes the argument block as a one-digit count followed by one id digit and one value digit per
 * argument, written in ascending id order because args is a map.
 */
#include "device/sysex/DataBlockArgVal.h"

#include "device/sysex/SysExCodec.h"

namespace Corvane
{

std::vector<uint8_t> DataBlockArgVal::serialize() const
{
    std::vector<uint8_t> out;
    write7BitValue(out, args.size(), 1);
    for (const auto& [id, value] : args)
    {
        write7BitValue(out, static_cast<uint64_t>(id), 1);
        write7BitValue(out, value, 1);
    }
    return out;
}

bool DataBlockArgVal::parse(const std::vector<uint8_t>& content)
{
    args.clear();
    if (content.empty())
        return false;
    const uint8_t* cursor = content.data();
    const uint8_t* end = cursor + content.size();
    const auto count = read7BitValue(cursor, end, 1);
    for (uint64_t i = 0; i < count; ++i)
    {
        // Each argument needs two bytes; a short tail returns false and keeps the arguments read
        // so far.
        if (!hasBytes(cursor, end, 2))
            return false;
        const auto id = static_cast<int>(read7BitValue(cursor, end, 1));
        args[id] = static_cast<uint8_t>(read7BitValue(cursor, end, 1));
    }
    // A repeated id overwrites the earlier entry and leaves the map smaller than count, so count 2
    // with ids 3 and 3 keeps one entry and returns false.
    return args.size() == count;
}

std::string DataBlockArgVal::toString() const
{
    std::string text = "ArgVal\nNum arguments: " + std::to_string(args.size()) + "\n";
    for (const auto& [id, value] : args)
        text += hexByte(id) + ": " + hexByte(value) + "\n";
    return text;
}

} // namespace Corvane
