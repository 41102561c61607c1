#pragma once

#include "device/sysex/DataBlock.h"

namespace Corvane
{

// Header of one message of a bulk transfer: its number and the transfer
// status (2 marks the end of a transfer).
class DataBlockBulkHeader : public DataBlock
{
public:
    static constexpr int blockType = 0x70;

    DataBlockBulkHeader() : DataBlock(blockType) {}

    // 40, number as 4 digits, 00.
    std::vector<uint8_t> serialize() const override;
    // Reads the status byte only; number is left as it is.
    bool parse(const std::vector<uint8_t>& content) override;
    std::string toString() const override;

    int64_t number = 0;
    int32_t status = 1;
};

} // namespace Corvane
