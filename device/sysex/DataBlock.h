#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Corvane
{

// One typed data block of a second-generation message body. On the wire a
// block is [content length + 2][type][content]; a block itself knows only its
// content, the message body frames it.
class DataBlock
{
public:
    virtual ~DataBlock() = default;

    // The content bytes, without the length and type bytes.
    virtual std::vector<uint8_t> serialize() const = 0;

    // Fills the block from exactly its content bytes. False for malformed
    // content; whatever was read before the fault stays in the block. Never
    // throws for bad input.
    virtual bool parse(const std::vector<uint8_t>& content) = 0;

    // The block's part of a message dump, for log lines.
    virtual std::string toString() const = 0;

    // The block type written on the wire.
    int type;

protected:
    explicit DataBlock(int blockType) : type(blockType) {}
    DataBlock(const DataBlock&) = default;
    DataBlock& operator=(const DataBlock&) = default;
};

} // namespace Corvane
