#pragma once

#include "device/sysex/DataBlock.h"

#include <map>

namespace Corvane
{

// One command to execute: its 14-bit id (high byte << 8 | low byte, each a
// 7-bit digit on the wire: 257 is 01 01) and its data bytes.
struct CmdValEntry
{
    uint16_t cmdID = 0;
    std::vector<uint8_t> data;
};

// Commands by key. A received block keys each command by its low id byte;
// a request that sends one command stores it under key 0. The key is not
// written.
class DataBlockCmdVal : public DataBlock
{
public:
    static constexpr int blockType = 6;

    DataBlockCmdVal() : DataBlock(blockType) {}

    std::vector<uint8_t> serialize() const override;
    bool parse(const std::vector<uint8_t>& content) override;
    std::string toString() const override;

    std::map<uint8_t, CmdValEntry> cmdVals;
};

} // namespace Corvane
