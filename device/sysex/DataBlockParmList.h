#pragma once

#include "device/sysex/DataBlock.h"

namespace Corvane
{

// The parameter ids a request asks for, in request order.
class DataBlockParmList : public DataBlock
{
public:
    static constexpr int blockType = 1;

    DataBlockParmList() : DataBlock(blockType) {}

    std::vector<uint8_t> serialize() const override;
    bool parse(const std::vector<uint8_t>& content) override;
    std::string toString() const override;

    std::vector<uint8_t> parmIds;
};

} // namespace Corvane
