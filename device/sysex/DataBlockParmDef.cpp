/*
 * Packs the five flags of each parameter definition into one digit and unpacks them, shows them as
 * four letters, and encodes the block as a one-digit count followed by an id digit and a flags
 * digit for each parameter.
 */
#include "device/sysex/DataBlockParmDef.h"

#include "device/sysex/SysExCodec.h"

namespace Corvane
{

uint8_t ParmDefEntry::flags() const
{
    // Bit 1 carries B when W is set and C when it is not, so only the one that matches W survives
    // a round trip.
    const bool bit1 = flagW ? flagB : flagC;
    return static_cast<uint8_t>(flagS << 3 | flagP << 2 | bit1 << 1 | flagW);
}

ParmDefEntry ParmDefEntry::fromFlags(uint8_t id, uint8_t flags)
{
    ParmDefEntry entry;
    entry.id = id;
    entry.flagW = flags & 0x01;
    const bool bit1 = flags & 0x02;
    // Bit 1 sets only one of B and C: flags 0x03 give W and B, and flags 0x02 give C. Bits above
    // 0x08 are ignored.
    entry.flagB = bit1 && entry.flagW;
    entry.flagC = bit1 && !entry.flagW;
    entry.flagP = flags & 0x04;
    entry.flagS = flags & 0x08;
    return entry;
}

std::string ParmDefEntry::flagsText() const
{
    std::string text;
    text += flagW ? 'W' : 'R';
    // The second letter depends on W because B/N and C/D share bit 1.
    if (flagW)
        text += flagB ? 'B' : 'N';
    else
        text += flagC ? 'C' : 'D';
    text += flagP ? 'P' : 'G';
    text += flagS ? 'S' : 'T';
    return text;
}

std::vector<uint8_t> DataBlockParmDef::serialize() const
{
    std::vector<uint8_t> out;
    write7BitValue(out, parmDefs.size(), 1);
    for (const auto& [id, entry] : parmDefs)
    {
        write7BitValue(out, id, 1);
        write7BitValue(out, entry.flags(), 1);
    }
    return out;
}

bool DataBlockParmDef::parse(const std::vector<uint8_t>& content)
{
    parmDefs.clear();
    if (content.empty())
        return false;
    const uint8_t* cursor = content.data();
    const uint8_t* end = cursor + content.size();
    const auto count = read7BitValue(cursor, end, 1);
    for (uint64_t i = 0; i < count; ++i)
    {
        // Each entry needs two bytes; a short tail returns false and keeps the entries read before
        // it.
        if (!hasBytes(cursor, end, 2))
            return false;
        const auto id = static_cast<uint8_t>(read7BitValue(cursor, end, 1));
        const auto flags = static_cast<uint8_t>(read7BitValue(cursor, end, 1));
        parmDefs[id] = ParmDefEntry::fromFlags(id, flags);
    }
    // A repeated id replaces the earlier definition, and the result is still true.
    return true;
}

std::string DataBlockParmDef::toString() const
{
    std::string text = "ParmDef\nNum ParmDefs: " + std::to_string(parmDefs.size()) + "\n";
    for (const auto& [id, entry] : parmDefs)
        text += hexByte(id) + ": " + entry.flagsText() + "\n";
    return text;
}

} // namespace Corvane
