#pragma once

#include "device/sysex/DataBlock.h"

#include <map>

namespace Corvane
{

// Command definitions by command key; laid out like parameter values.
class DataBlockCmdDef : public DataBlock
{
public:
    static constexpr int blockType = 5;

    DataBlockCmdDef() : DataBlock(blockType) {}

    std::vector<uint8_t> serialize() const override;
    bool parse(const std::vector<uint8_t>& content) override;
    std::string toString() const override;

    std::map<uint8_t, std::vector<uint8_t>> cmdDefs;
};

} // namespace Corvane
