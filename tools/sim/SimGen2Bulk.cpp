// Preset dumps and restores of a second-generation interface. A dump request
// (command 260: every preset; 1028 with data 00 n: preset n) is acknowledged
// and followed by the first bulk message; every acknowledgement of the host
// (a bulk message whose header starts with 40) releases the next one, and
// the last carries status 2. Each message holds one preset: its number
// (parameter 1) and name (parameter 2). A bulk message of that layout sent
// back is restored and acknowledged.

#include "device/sysex/DataBlock.h"
#include "device/sysex/DataBlockBulkHeader.h"
#include "device/sysex/DataBlockCmdVal.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/SXType.h"
#include "device/sysex/SysEx2Message.h"
#include "device/sysex/SysExCodec.h"
#include "tools/sim/SimFraming.h"
#include "tools/sim/SimResponder.h"

#include <memory>

namespace Corvane::Sim
{
namespace
{

// 260 dumps every preset; 1028 dumps the one preset named by the second of its two data bytes.
constexpr uint16_t dumpAllCommand = 260;
constexpr uint16_t dumpOneCommand = 1028;
// The first header byte of a host acknowledgement, and the status bytes of
// the interface's own messages.
constexpr int32_t hostAcknowledgement = 0x40;
// Status of an interface bulk message: more follow, or this is the last of the dump.
constexpr uint8_t moreFollow = 1;
constexpr uint8_t lastMessage = 2;
constexpr uint8_t presetParameter = 1;
constexpr uint8_t nameParameter = 2;
// Error codes sent back in acknowledgements.
constexpr uint8_t ackOk = 0;
constexpr uint8_t ackUnknown = 1;
constexpr uint8_t ackRefusedValue = 3;

// The interface's bulk header: status, message number (4 digits), 00.
class InterfaceBulkHeader : public DataBlock
{
public:
    // Registered under the bulk header's block type so the message serializes it in that slot. It
    // serializes as status, the message number as four 7-bit digits, then 00. It only sends, so
    // parse always fails.
    InterfaceBulkHeader(uint8_t status, int number) : DataBlock(DataBlockBulkHeader::blockType), status(status), number(number) {}
    std::vector<uint8_t> serialize() const override
    {
        std::vector<uint8_t> out{status};
        write7BitValue(out, static_cast<uint64_t>(number), 4);
        out.push_back(0x00);
        return out;
    }
    bool parse(const std::vector<uint8_t>&) override { return false; }
    std::string toString() const override { return {}; }

private:
    uint8_t status;
    int number;
};

// Nothing when the message has no command block or that block is not a DataBlockCmdVal.
std::shared_ptr<DataBlockCmdVal> commandsOf(const SysEx2Message& message)
{
    auto found = message.blocks.find(DataBlockCmdVal::blockType);
    return found == message.blocks.end() ? nullptr : std::dynamic_pointer_cast<DataBlockCmdVal>(found->second);
}

// A dump request is SetCmdVal carrying exactly one command whose id is 260 or 1028; anything else
// yields nothing.
std::optional<uint16_t> dumpCommandOf(const SysEx2Message& message)
{
    if (message.opcode != SXType::SetCmdVal)
        return std::nullopt;
    auto commands = commandsOf(message);
    if (!commands || commands->cmdVals.size() != 1)
        return std::nullopt;
    const uint16_t id = commands->cmdVals.begin()->second.cmdID;
    if (id != dumpAllCommand && id != dumpOneCommand)
        return std::nullopt;
    return id;
}

// The acknowledgement echoes the request's session and transaction ids and names the opcode and
// data type it answers.
juce::MidiMessage ack(const SysEx2Message& request, const SimState& state, uint8_t errorCode)
{
    SysEx2Message reply;
    reply.productId = state.productId;
    reply.serialNo = state.serialNo;
    reply.sessionId = request.sessionId;
    reply.transactionId = request.transactionId;
    reply.opcode = SXType::Ack;
    reply.dataType = request.dataType;
    reply.ackOpcode = request.opcode;
    reply.ackDataType = request.dataType;
    reply.errorCode = errorCode;
    return reply.toMidiMessage();
}

// Bulk answers carry serial number 0: the host routes them by its transfer.
std::vector<uint8_t> bulkMessage(const SimState& state, const SysEx2Message& request, int number, bool last,
                                 int preset, bool withHeader)
{
    // The preset index is not checked here; startDump only passes indexes below the number of
    // names. The result is raw bytes so test hooks can corrupt it before it is sent.
    SysEx2Message message;
    message.productId = state.productId;
    message.serialNo = 0;
    message.sessionId = request.sessionId;
    message.transactionId = request.transactionId;
    message.opcode = SXType::BulkTransfer;
    message.dataType = DataType::BulkData;
    message.blockOrder = {DataBlockBulkHeader::blockType};
    if (withHeader)
        message.blocks[DataBlockBulkHeader::blockType] =
            std::make_shared<InterfaceBulkHeader>(last ? lastMessage : moreFollow, number);
    auto values = std::make_shared<DataBlockParmVal>();
    values->values[presetParameter] = {static_cast<uint8_t>(preset)};
    const auto& name = state.presets.names[static_cast<std::size_t>(preset)];
    values->values[nameParameter] = std::vector<uint8_t>(name.begin(), name.end());
    message.blocks[DataBlockParmVal::blockType] = values;
    return rawBytes(message.toMidiMessage());
}

juce::MidiMessage asMidi(const std::vector<uint8_t>& bytes)
{
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}

class Gen2BulkResponder : public SimResponder
{
public:
    // Any valid protocol 2 bulk message is taken, whether a host acknowledgement or a restore, as
    // is a dump request.
    bool accepts(const SimRequest& request, const SimState&) const override
    {
        if (request.parsed.protocol != SysExProtocol2)
            return false;
        const SysEx2Message message(request.parsed);
        return message.valid && (message.opcode == SXType::BulkTransfer || dumpCommandOf(message));
    }

    std::vector<juce::MidiMessage> respond(const SimRequest& request, SimState& state) override
    {
        const SysEx2Message message(request.parsed);
        if (message.opcode == SXType::BulkTransfer)
            return bulkReceived(message, request.bytes, state);
        return startDump(message, state);
    }

    std::vector<juce::MidiMessage> respondWithError(const SimRequest& request, SimState& state,
                                                    uint8_t errorCode) override
    {
        return {ack(SysEx2Message(request.parsed), state, errorCode)};
    }

private:
    static std::vector<juce::MidiMessage> startDump(const SysEx2Message& request, SimState& state)
    {
        auto& presets = state.presets;
        const auto& entry = commandsOf(request)->cmdVals.begin()->second;
        std::vector<int> chosen;
        if (entry.cmdID == dumpAllCommand)
        {
            for (int n = 0; n < static_cast<int>(presets.names.size()); ++n)
                chosen.push_back(n);
        }
        else
        {
            // data[0] is not read. Single dumps accept presets 1 to size - 1: with four names, 1-3
            // are accepted and 0 is refused, though a full dump includes preset 0.
            const int preset = entry.data.size() == 2 ? entry.data[1] : -1;
            if (preset < 1 || preset >= static_cast<int>(presets.names.size()))
                return {ack(request, state, ackRefusedValue)};
            chosen.push_back(preset);
        }

        // Any messages still queued from an earlier dump are dropped.
        presets.dumpPending.clear();
        for (std::size_t i = 0; i < chosen.size(); ++i)
        {
            // Messages are numbered from 1 and only the last carries status 2: three presets give
            // numbers 1, 2, 3 with statuses 1, 1, 2.
            const int number = static_cast<int>(i) + 1;
            auto bytes = bulkMessage(state, request, number, i + 1 == chosen.size(), chosen[i],
                                     number != presets.dumpMessageWithoutHeader);
            if (number == presets.dumpMessageWithBadChecksum)
                bytes[bytes.size() - 2] ^= 0x01; // the checksum, just before F7
            // When withTornBody yields nothing, the message is sent intact.
            if (number == presets.dumpMessageTorn)
                bytes = withTornBody(bytes).value_or(bytes);
            presets.dumpPending.push_back(std::move(bytes));
        }
        // Saved so that only acknowledgements from this transaction release further messages.
        presets.dumpTransactionId = request.transactionId;
        presets.dumpSent = 0;
        // The acknowledgement comes first; with no presets only the acknowledgement is sent.
        std::vector<juce::MidiMessage> replies{ack(request, state, ackOk)};
        if (auto next = nextDumpMessage(state))
            replies.push_back(*next);
        return replies;
    }

    // Messages leave first in, first out. A positive dumpStopAfter caps how many go out: with 2
    // and three queued, the first goes with startDump, the second on the first host
    // acknowledgement, and nothing on the next.
    static std::optional<juce::MidiMessage> nextDumpMessage(SimState& state)
    {
        auto& presets = state.presets;
        if (presets.dumpPending.empty() || (presets.dumpStopAfter > 0 && presets.dumpSent >= presets.dumpStopAfter))
            return std::nullopt;
        auto bytes = std::move(presets.dumpPending.front());
        presets.dumpPending.erase(presets.dumpPending.begin());
        ++presets.dumpSent;
        return asMidi(bytes);
    }

    static std::vector<juce::MidiMessage> bulkReceived(const SysEx2Message& message, const std::vector<uint8_t>& bytes,
                                                       SimState& state)
    {
        auto header = message.blocks.find(DataBlockBulkHeader::blockType);
        auto bulkHeader = header == message.blocks.end()
                              ? nullptr
                              : std::dynamic_pointer_cast<DataBlockBulkHeader>(header->second);
        // An acknowledgement from another transaction, or one arriving after the queue is empty,
        // gets no answer at all.
        if (bulkHeader && bulkHeader->status == hostAcknowledgement)
        {
            // The host's acknowledgement releases the next message of the dump.
            if (message.transactionId != state.presets.dumpTransactionId)
                return {};
            if (auto next = nextDumpMessage(state))
                return {*next};
            return {};
        }

        // A restored preset.
        auto found = message.blocks.find(DataBlockParmVal::blockType);
        auto values = found == message.blocks.end() ? nullptr
                                                     : std::dynamic_pointer_cast<DataBlockParmVal>(found->second);
        // A restore needs a bulk header and both the preset and name parameters; anything less is
        // answered ackUnknown.
        if (!bulkHeader || !values || !values->values.count(presetParameter) || !values->values.count(nameParameter))
            return {ack(message, state, ackUnknown)};
        const int preset = static_cast<int>(values->getInt(presetParameter));
        // Unlike a single dump, a restore may target preset 0.
        if (preset < 0 || preset >= static_cast<int>(state.presets.names.size()))
            return {ack(message, state, ackRefusedValue)};
        state.presets.names[static_cast<std::size_t>(preset)] = values->getString(nameParameter);
        // The raw bytes are kept so a test can inspect exactly what the host sent.
        state.presets.restored.push_back(bytes);
        return {ack(message, state, ackOk)};
    }
};

} // namespace

std::unique_ptr<SimResponder> makeGen2BulkResponder()
{
    return std::make_unique<Gen2BulkResponder>();
}

} // namespace Corvane::Sim
