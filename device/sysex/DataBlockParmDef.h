#pragma once

#include "device/sysex/DataBlock.h"

#include <map>

namespace Corvane
{

// How a device describes one parameter. On the wire the flags are one digit:
// S << 3 | P << 2 | (W ? B : C) << 1 | W, so bit 1 means B for writable
// parameters and C for read-only ones.
struct ParmDefEntry
{
    uint8_t id = 0;
    bool flagS = false;
    bool flagP = false;
    bool flagB = false;
    bool flagC = false;
    bool flagW = false;

    uint8_t flags() const;
    static ParmDefEntry fromFlags(uint8_t id, uint8_t flags);

    // Four letters for the dump: W/R, then B/N (writable) or C/D (read-only),
    // P/G, S/T. Flags 0x05 read WNPT, flags 0x0A read RCGS.
    std::string flagsText() const;
};

class DataBlockParmDef : public DataBlock
{
public:
    static constexpr int blockType = 2;

    DataBlockParmDef() : DataBlock(blockType) {}

    std::vector<uint8_t> serialize() const override;
    bool parse(const std::vector<uint8_t>& content) override;
    std::string toString() const override;

    std::map<uint8_t, ParmDefEntry> parmDefs;
};

} // namespace Corvane
