#pragma once

#include "device/sysex/DataBlock.h"

#include <map>

namespace Corvane
{

// Parameter values by parameter id: what every getter reads from a reply and
// every setter writes into a request.
class DataBlockParmVal : public DataBlock
{
public:
    static constexpr int blockType = 3;

    DataBlockParmVal() : DataBlock(blockType) {}

    std::vector<uint8_t> serialize() const override;
    bool parse(const std::vector<uint8_t>& content) override;
    std::string toString() const override;

    // All value bytes as 7-bit digits; 0 when absent or empty.
    uint64_t getInt(uint8_t id) const;
    // Only the first maxBytes digits when 0 <= maxBytes < value length,
    // otherwise all of them.
    uint64_t getInt(uint8_t id, int maxBytes) const;
    // The value bytes as text; empty when absent.
    std::string getString(uint8_t id) const;
    // True when present with a non-zero first byte.
    bool getBool(uint8_t id) const;

    // Each stores (creates or replaces) the value of id.
    void setInt(uint8_t id, int value, int numBytes);
    void setString(uint8_t id, const std::string& text);
    void setBool(uint8_t id, bool value);

    std::map<uint8_t, std::vector<uint8_t>> values;
};

} // namespace Corvane
