/*
 * Builds, copies, frames, parses and dumps second-generation messages. A request is assembled in
 * the blocks map, and serialize frames the header around serializeBody. A received body is read by
 * parseBody, which fills blocks, blockList and blockOrder together. blocksInWireOrder decides what
 * serializeBody writes: blockList when a parsed body filled it, otherwise blocks ordered by
 * blockOrder and then by key.
 */
#include "device/sysex/SysEx2Message.h"

#include "device/sysex/DataBlockFactory.h"
#include "device/sysex/ManufacturerPrefix.h"
#include "device/sysex/SysExCodec.h"
#include "device/sysex/SysExFrame.h"

#include <algorithm>

namespace Corvane
{

namespace
{

// The blocks serializeBody writes, in wire order.
std::vector<const DataBlock*> blocksInWireOrder(const SysEx2Message& message)
{
    // A parsed body goes out exactly as it was read: blockList may hold two blocks of one type
    // where blocks keeps only the last, and null entries are skipped.
    std::vector<const DataBlock*> ordered;
    if (!message.blockList.empty())
    {
        for (const auto& block : message.blockList)
        {
            if (block)
                ordered.push_back(block.get());
        }
        return ordered;
    }

    // Each key is written once, even if blockOrder names it twice, so the count
    // always matches the blocks that follow it. An empty slot is no block.
    std::vector<int> written;
    auto add = [&](int key, const std::shared_ptr<DataBlock>& block) {
        if (!block || std::find(written.begin(), written.end(), key) != written.end())
            return;
        written.push_back(key);
        ordered.push_back(block.get());
    };
    // With blocks {3: list, 4: arguments} and the default blockOrder {4}, this loop writes key 4;
    // the map loop then adds key 3 and skips 4 as already written.
    for (int key : message.blockOrder)
    {
        const auto found = message.blocks.find(key);
        if (found != message.blocks.end())
            add(key, found->second);
    }
    for (const auto& [key, block] : message.blocks)
        add(key, block);
    return ordered;
}

// Every line feed of a block's text is followed by three tabs in the dump.
std::string indented(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        out += c;
        // A trailing line feed therefore leaves three tabs at the end of the block's text.
        if (c == '\n')
            out += "\t\t\t";
    }
    return out;
}

} // namespace

SysEx2Message::SysEx2Message()
{
    valid = true;
    protocol = SysExProtocol2;
}

// The && stops before parseBody when the received message is invalid or of the other generation,
// so such a message keeps the default opcode and no blocks.
SysEx2Message::SysEx2Message(const SysExMessage& received) : SysExMessage(received)
{
    // A message cut short or of the other generation has no body to trust.
    valid = received.valid && received.protocol == SysExProtocol2 && parseBody(data);
}

SysEx2Message::SysEx2Message(std::shared_ptr<SysEx2Message> source)
{
    if (!source)
        return;
    opcode = source->opcode;
    dataType = source->dataType;
    ackOpcode = source->ackOpcode;
    ackDataType = source->ackDataType;
    errorCode = source->errorCode;
    blocks = source->blocks;
    blockList = source->blockList;
    blockOrder = source->blockOrder;
    // The shared pointers are copied before the clearing, so the blocks now live only here; the
    // source keeps its opcode, Ack fields and blockOrder.
    source->blocks.clear();
    source->blockList.clear();
}

juce::MidiMessage SysEx2Message::toMidiMessage() const
{
    return makeSysExMidiMessage(serialize());
}

std::vector<uint8_t> SysEx2Message::serialize() const
{
    std::vector<uint8_t> out;
    writePrefix(out, sysEx2Prefix);
    write7BitValue(out, productId, 2);
    write7BitValue(out, serialNo, 5);
    write7BitValue(out, sessionId, 4);
    write7BitValue(out, transactionId, 4);
    // With opcode 0 the length is written as 0 and serializeBody is never called.
    if (opcode != SXTypeUndef)
    {
        const auto body = serializeBody();
        // Checked before writing, because two 7-bit digits can describe at most 16383 bytes.
        requireFits(body.size(), maxSysExDataSize, "Second-generation message body");
        write7BitValue(out, body.size(), 2);
        writeBytes(out, body);
    }
    else
    {
        write7BitValue(out, 0, 2);
    }
    // The checksum skips the prefix and covers the header, the length and the body.
    writeRawValue(out, static_cast<uint64_t>(computeChecksum(out, static_cast<int>(sysEx2Prefix.size()))), 1);
    // Block contents are copied unmasked, so this pass over the finished frame is where an 8-bit
    // byte is refused.
    requireSevenBitBytes(out, "Second-generation message");
    return out;
}

std::vector<uint8_t> SysEx2Message::serializeBody() const
{
    std::vector<uint8_t> out;
    // One digit each: only the low 7 bits of the opcode and the data type reach the wire.
    write7BitValue(out, static_cast<uint64_t>(opcode), 1);
    write7BitValue(out, static_cast<uint64_t>(dataType), 1);
    if (opcode == Ack)
    {
        write7BitValue(out, static_cast<uint64_t>(ackOpcode), 1);
        write7BitValue(out, static_cast<uint64_t>(ackDataType), 1);
        write7BitValue(out, errorCode, 1);
    }

    const auto ordered = blocksInWireOrder(*this);
    // Without blocks no count is written; a body of only opcode and data type still parses,
    // because parseBody stops when nothing follows them.
    if (ordered.empty())
        return out;
    requireFits(ordered.size(), maxBlockCount, "Second-generation message block list", "blocks");
    write7BitValue(out, ordered.size(), 1);
    for (const DataBlock* block : ordered)
    {
        const auto content = block->serialize();
        requireFits(content.size(), maxBlockContentSize, "Second-generation data block content");
        // The length counts its own byte and the type byte too, so 5 bytes of content are
        // announced as 7; one digit holds at most 127.
        write7BitValue(out, content.size() + 2, 1);
        write7BitValue(out, static_cast<uint64_t>(block->type), 1);
        writeBytes(out, content);
    }
    return out;
}

bool SysEx2Message::parseData()
{
    const std::vector<uint8_t> copy = data;
    return parseBody(copy);
}

bool SysEx2Message::parseBody(const std::vector<uint8_t>& bytes)
{
    // A body of 0 or 1 bytes is accepted and leaves the message as it was.
    if (bytes.size() < 2)
        return true;
    const uint8_t* cursor = bytes.data();
    const uint8_t* end = cursor + bytes.size();
    opcode = static_cast<int32_t>(read7BitValue(cursor, end, 1));
    dataType = static_cast<int32_t>(read7BitValue(cursor, end, 1));
    if (cursor == end)
        return true;

    if (opcode == Ack)
    {
        // An Ack body must be exactly three bytes longer than its opcode and data type; a shorter
        // or longer one is malformed.
        if (!hasBytes(cursor, end, 3))
            return false;
        ackOpcode = static_cast<int32_t>(read7BitValue(cursor, end, 1));
        ackDataType = static_cast<int32_t>(read7BitValue(cursor, end, 1));
        errorCode = static_cast<uint8_t>(read7BitValue(cursor, end, 1));
        return cursor == end;
    }

    // The body's blocks replace whatever the message held, so parsing the same
    // body twice gives the same message rather than doubled blocks.
    const auto count = readRawValue(cursor, end, 1);
    blockOrder.clear();
    blockList.clear();
    blocks.clear();
    // Checked after the clearing, so a refused count leaves the message without blocks.
    if (count > maxBlockCount)
        return false;
    for (uint64_t i = 0; i < count; ++i)
    {
        if (!hasBytes(cursor, end, 2))
            return false;
        const auto length = static_cast<int>(read7BitValue(cursor, end, 1));
        const auto type = static_cast<int>(read7BitValue(cursor, end, 1));
        if (length < 2 || !hasBytes(cursor, end, length - 2))
            return false;
        auto block = makeDataBlock(type);
        if (!block)
            return false;
        if (!block->parse(readBytes(cursor, end, length - 2)))
            return false;
        blockList.push_back(block);
        // A second block of the same type replaces the first in blocks, but both stay in blockList
        // and blockOrder.
        blocks[type] = block;
        blockOrder.push_back(type);
    }
    return true;
}

std::string SysEx2Message::toString() const
{
    std::string text = messageTypeText(opcode, dataType) + "\n";
    text += "\tProductID :" + hexDump16(productId) + "\n";
    text += "\tserialNo :" + hexDump64(serialNo) + "\n";
    text += "\ttransactionID :" + hexDump32(transactionId) + "\n";
    text += "\tsessionID :" + hexDump32(sessionId) + "\n\n";
    if (opcode == Ack)
    {
        text += "\tResponce to Host Message " + messageTypeText(ackOpcode, ackDataType) + "\n";
        text += "\tError Code :" + hexByte(errorCode) + "\n";
    }
    // The count and the dump come from blocks, so they follow key order and show a repeated type
    // only once.
    text += "\tNum data blocks: " + std::to_string(blocks.size()) + "\n";
    for (const auto& [key, block] : blocks)
    {
        if (block)
            text += "\t\t" + indented(block->toString());
    }
    return text;
}

std::string SysEx2Message::messageTypeText(int opcode, int dataType)
{
    // Opcode 0x03 with data type 2 gives GetParmVal:DeviceInfo; an unknown part contributes empty
    // text.
    return sxTypeText(opcode) + dataTypeText(dataType);
}

} // namespace Corvane
