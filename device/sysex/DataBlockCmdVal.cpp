/*
 * Encodes the command block as a one-digit count, then for each command a length digit, the id's
 * low and high bytes and the data bytes. Parsing rebuilds each id from those two bytes and keys
 * the command by its low byte.
 */
#include "device/sysex/DataBlockCmdVal.h"

#include "device/sysex/SysExCodec.h"

namespace Corvane
{

std::vector<uint8_t> DataBlockCmdVal::serialize() const
{
    std::vector<uint8_t> out;
    write7BitValue(out, cmdVals.size(), 1);
    for (const auto& [key, entry] : cmdVals)
    {
        // The length counts itself and both id bytes, so 2 data bytes give a length of 5.
        write7BitValue(out, entry.data.size() + 3, 1);
        write7BitValue(out, entry.cmdID & 0xFF, 1);
        // cmdID 257 (0x0101) writes low byte 01, then high byte 01.
        write7BitValue(out, entry.cmdID >> 8, 1);
        writeBytes(out, entry.data);
    }
    return out;
}

bool DataBlockCmdVal::parse(const std::vector<uint8_t>& content)
{
    cmdVals.clear();
    if (content.empty())
        return false;
    const uint8_t* cursor = content.data();
    const uint8_t* end = cursor + content.size();
    const auto count = read7BitValue(cursor, end, 1);
    for (uint64_t i = 0; i < count; ++i)
    {
        if (!hasBytes(cursor, end, 3))
            return false;
        const auto length = static_cast<int>(read7BitValue(cursor, end, 1));
        const auto low = static_cast<uint8_t>(read7BitValue(cursor, end, 1));
        const auto high = static_cast<uint8_t>(read7BitValue(cursor, end, 1));
        // A length under 3 cannot cover its own header; otherwise length - 3 data bytes must
        // remain after the three header digits.
        if (length < 3 || !hasBytes(cursor, end, length - 3))
            return false;
        // High 1 and low 1 rebuild id 257, stored under key 1.
        cmdVals[low] = CmdValEntry{static_cast<uint16_t>(high << 8 | low), readBytes(cursor, end, length - 3)};
    }
    // Two commands with the same low byte would share a key: one would be lost.
    return cmdVals.size() == count;
}

std::string DataBlockCmdVal::toString() const
{
    std::string text = "CmdVal\nNum CmdVals: " + std::to_string(cmdVals.size()) + "\n";
    for (const auto& [key, entry] : cmdVals)
    {
        // The key already shows the low id byte, so only the high byte follows, then the data
        // bytes if there are any.
        text += hexByte(key) + ": " + hexByte(entry.cmdID >> 8);
        if (!entry.data.empty())
            text += ", " + toHexDump(entry.data);
        text += "\n";
    }
    return text;
}

} // namespace Corvane
