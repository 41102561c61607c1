#pragma once

#include "device/sysex/DataBlock.h"
#include "device/sysex/SXType.h"
#include "device/sysex/SysExMessage.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Corvane
{

// A second-generation parameter message. Its body is an opcode (SXType), a
// data type (DataType) and either the three Ack bytes or typed data blocks.
class SysEx2Message : public SysExMessage
{
public:
    // Header fields 0, valid, protocol 2, no blocks, blockOrder {4}.
    SysEx2Message();

    // A received message read as second-generation: header and body copied,
    // valid only when the received message was a valid second-generation one
    // and its body parses.
    explicit SysEx2Message(const SysExMessage& received);

    // A copy that shares the data blocks of other.
    SysEx2Message(const SysEx2Message& other) = default;
    SysEx2Message& operator=(const SysEx2Message& other) = default;

    // Takes over the body of source (opcode, data type, Ack fields, blocks,
    // blockList, blockOrder) with a zero header, not valid, protocol 0; the
    // source is left without blocks. Only for a message no other thread holds.
    explicit SysEx2Message(std::shared_ptr<SysEx2Message> source);

    ~SysEx2Message() override = default;

    // serialize() wrapped in F0 .. F7.
    juce::MidiMessage toMidiMessage() const override;

    // The wire bytes without F0 and F7: prefix, product id (2 digits), serial
    // number (5), session id (4), transaction id (4), body length (2), body,
    // checksum. Opcode 0 writes an empty body whatever blocks it holds.
    // Refuses a frame its length fields cannot describe (std::length_error)
    // or that would hold a byte of 0x80 or more (std::invalid_argument).
    virtual std::vector<uint8_t> serialize() const;

    // Opcode, data type, the Ack bytes or the block count and blocks.
    virtual std::vector<uint8_t> serializeBody() const;

    // parseBody over a copy of data; valid is left as it is.
    virtual bool parseData();

    // Reads a body into this message; false when it is malformed. The blocks
    // read so far stay in place either way.
    virtual bool parseBody(const std::vector<uint8_t>& bytes);

    // Multi-line dump for log lines.
    std::string toString() const;

    // The opcode's text directly followed by the data type's: GetParmVal:DeviceInfo.
    static std::string messageTypeText(int opcode, int dataType);

    int32_t opcode = SXTypeUndef;
    int32_t dataType = DataTypeNull;
    int32_t ackOpcode = 0;   // Ack only: opcode of the answered host message
    int32_t ackDataType = 0; // Ack only: its data type
    uint8_t errorCode = 0;   // Ack only: 0 is success

    // Blocks by key, one per key. A parsed body keys each block by its type;
    // request builders choose the key (the argument block under 4, list or
    // value blocks under 3, ...).
    std::map<int, std::shared_ptr<DataBlock>> blocks;
    // The blocks in the order parseBody read them; when not empty, this list
    // rather than blocks is what serializeBody writes.
    std::vector<std::shared_ptr<DataBlock>> blockList;
    // Keys of blocks written first, in this order (the argument block leads a
    // request); the rest follow in ascending key.
    std::vector<int> blockOrder{4};
};

} // namespace Corvane
