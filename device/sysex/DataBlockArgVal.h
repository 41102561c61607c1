#pragma once

#include "device/sysex/DataBlock.h"

#include <map>

namespace Corvane
{

// The arguments that say which port, kind or index a request addresses.
class DataBlockArgVal : public DataBlock
{
public:
    static constexpr int blockType = 4;

    DataBlockArgVal() : DataBlock(blockType) {}

    std::vector<uint8_t> serialize() const override;
    bool parse(const std::vector<uint8_t>& content) override;
    std::string toString() const override;

    std::map<int, uint8_t> args;
};

} // namespace Corvane
