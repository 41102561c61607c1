// The audio side of a simulated second-generation interface: channel
// settings and headphone routing (data type 10), meters (9) and their
// notifications, and the table rows of sample rate, clock, global mute (8)
// and automation entries (11) with their assign command.

#include "tools/sim/SimGen2DeviceCore.h"

#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/SysEx2Message.h"

#include <memory>

namespace Corvane::Sim
{
namespace
{

// Opcodes: the two requests this responder accepts, its reply and the meter notification.
constexpr int opGetParmVal = 0x03;
constexpr int opSetParmVal = 0x10;
constexpr int opRetParmVal = 0x43;
constexpr int opNotParmVal = 0x50;

constexpr int typeInfo = 8;
constexpr int typeMeter = 9;
constexpr int typeChannel = 10;
constexpr int typeAutomation = 11;

// Argument ids that select the port, input channel, output channel or mixer output, sample rate
// and automation entry.
constexpr int portArgument = 16;
constexpr int inputArgument = 17;
constexpr int outputArgument = 18;
constexpr int rateArgument = 19;
constexpr int entryArgument = 21;

// Parameter ids: the whole channel settings stream of an input or output channel, headphone
// routing and the two meter sets.
constexpr uint8_t inputStream = 5;
constexpr uint8_t outputStream = 6;
constexpr uint8_t routing = 7;
constexpr uint8_t destinationMeters = 8;
constexpr uint8_t sourceMeters = 9;

constexpr int headphonePort = 3;
constexpr int mixerPort = 4;
constexpr int lastPort = 5;

// Error codes carried by acknowledgements; write returns them and respond passes them to gen2Ack.
constexpr uint8_t ackOk = 0;
constexpr uint8_t ackUnknown = 1;
constexpr uint8_t ackReadOnly = 2;
constexpr uint8_t ackMalformed = 3;

// The topic whose notification id must exist before meter notifications are sent.
const std::vector<uint8_t> meterTopic{3};

// Value bytes that follow a tag of the channel-settings stream; nothing for
// a tag the interface does not keep.
std::optional<size_t> valueLength(uint8_t tag)
{
    // Tags 1-8 and 15 carry one value byte and 16-19 carry three. The stream 01 05 10 00 00 00 is
    // tag 1 = 05 followed by tag 16 = 00 00 00.
    if ((tag >= 1 && tag <= 8) || tag == 15)
        return 1;
    if (tag >= 16 && tag <= 19)
        return 3;
    return std::nullopt;
}

// The stream of a channel: its entries in ascending tag order.
std::vector<uint8_t> streamOf(const std::map<uint8_t, std::vector<uint8_t>>& entries)
{
    // Map order puts tags in ascending order no matter what order they were written in.
    std::vector<uint8_t> stream;
    for (const auto& [tag, value] : entries)
    {
        stream.push_back(tag);
        stream.insert(stream.end(), value.begin(), value.end());
    }
    return stream;
}

// Stores the entries of a written stream; all or nothing.
uint8_t mergeStream(std::map<uint8_t, std::vector<uint8_t>>& entries, const std::vector<uint8_t>& stream)
{
    // Parsing goes into a scratch map so that a malformed stream leaves the channel untouched. An
    // unknown tag, a cut-off value or an empty stream is malformed, and a tag repeated in one
    // stream keeps its last value.
    std::map<uint8_t, std::vector<uint8_t>> written;
    size_t i = 0;
    while (i < stream.size())
    {
        const uint8_t tag = stream[i++];
        const auto length = valueLength(tag);
        if (!length || i + *length > stream.size())
            return ackMalformed;
        written[tag].assign(stream.begin() + static_cast<long>(i), stream.begin() + static_cast<long>(i + *length));
        i += *length;
    }
    if (written.empty())
        return ackMalformed;
    // Tags absent from the stream keep their old values, and a known tag the channel lacked is
    // added: 02 07 sets tag 2 to 07 and leaves the rest.
    for (auto& [tag, value] : written)
        entries[tag] = std::move(value);
    return ackOk;
}

std::vector<uint8_t> meterBytes(const std::vector<uint16_t>& values, bool notified)
{
    std::vector<uint8_t> bytes;
    for (uint16_t value : values)
    {
        // A query sends 14 bits as two 7-bit bytes (0x2000 gives 40 00); a notification sends the
        // high and low bytes (0x2000 gives 20 00, 0x3F00 gives 3F 00).
        bytes.push_back(static_cast<uint8_t>(notified ? value >> 8 : (value >> 7) & 0x7F));
        bytes.push_back(static_cast<uint8_t>(notified ? value & 0xFF : value & 0x7F));
    }
    return bytes;
}

// The value of an argument as an int, or nothing when the block does not name it.
std::optional<int> argument(const std::map<int, uint8_t>& args, int id)
{
    auto found = args.find(id);
    return found == args.end() ? std::nullopt : std::optional<int>(found->second);
}

class AudioResponder : public SimResponder
{
public:
    // Only valid protocol 2 messages are taken: get or set of channel settings (type 10) or meters
    // (type 9).
    bool accepts(const SimRequest& request, const SimState&) const override
    {
        if (request.parsed.protocol != 2)
            return false;
        const SysEx2Message message(request.parsed);
        return message.valid && (message.dataType == typeChannel || message.dataType == typeMeter)
               && (message.opcode == opGetParmVal || message.opcode == opSetParmVal);
    }

    std::vector<juce::MidiMessage> respond(const SimRequest& request, SimState& state) override
    {
        const SysEx2Message message(request.parsed);
        // A set gets exactly one acknowledgement carrying write's code. A get gets read's reply,
        // which is itself an acknowledgement when nothing could be answered.
        if (message.opcode == opSetParmVal)
            return {gen2Ack(message, state, write(message, state))};
        return {read(message, state)};
    }

    std::vector<juce::MidiMessage> respondWithError(const SimRequest& request, SimState& state,
                                                    uint8_t errorCode) override
    {
        return {gen2Ack(SysEx2Message(request.parsed), state, errorCode)};
    }

private:
    // The value of one parameter for the arguments in force; nothing when
    // the interface has no such channel or parameter.
    static std::optional<std::vector<uint8_t>> valueOf(int dataType, const std::map<int, uint8_t>& args, uint8_t id,
                                                       const SimState& state)
    {
        // Every parameter needs a port argument.
        const auto port = argument(args, portArgument);
        if (!port)
            return std::nullopt;
        const auto& audio = state.audio;
        if (dataType == typeMeter)
        {
            if (id != destinationMeters && id != sourceMeters)
                return std::nullopt;
            // A missing output argument matches the meters stored under output 0, which covers
            // every set except the mixer port's per-output meters.
            auto found = audio.meters.find({*port, id, argument(args, outputArgument).value_or(0)});
            if (found == audio.meters.end())
                return std::nullopt;
            return meterBytes(found->second, false);
        }
        if (id == routing)
        {
            const auto channel = argument(args, inputArgument);
            // Routing exists only for port 3 and for input channels already in headphoneRouting,
            // which are 1 and 2 after installGen2Audio.
            if (*port != headphonePort || !channel || audio.headphoneRouting.count(*channel) == 0)
                return std::nullopt;
            return audio.headphoneRouting.at(*channel);
        }
        if (id != inputStream && id != outputStream)
            return std::nullopt;
        const bool output = id == outputStream;
        // An output stream is addressed by the output argument and an input stream by the input
        // argument.
        const auto channel = argument(args, output ? outputArgument : inputArgument);
        if (!channel)
            return std::nullopt;
        auto found = audio.channels.find({*port, output, *channel});
        if (found == audio.channels.end())
            return std::nullopt;
        return streamOf(found->second);
    }

    // Every list block is answered for the arguments in force before it: a
    // later argument block changes only the arguments it names. The reply
    // echoes each argument block before the values that belong to it.
    static juce::MidiMessage read(const SysEx2Message& request, const SimState& state)
    {
        // Arguments accumulate across blocks, while the echo is only the latest argument block
        // since the previous list.
        SysEx2Message reply = gen2ReplyTo(request, state, opRetParmVal);
        std::map<int, uint8_t> args;
        std::shared_ptr<DataBlockArgVal> echo;
        for (const auto& block : request.blockList)
        {
            if (auto given = std::dynamic_pointer_cast<DataBlockArgVal>(block))
            {
                for (const auto& [id, value] : given->args)
                    args[id] = value;
                // The block is copied so the reply holds its own block.
                echo = std::make_shared<DataBlockArgVal>(*given);
            }
            else if (auto list = std::dynamic_pointer_cast<DataBlockParmList>(block))
            {
                auto values = std::make_shared<DataBlockParmVal>();
                for (uint8_t id : list->parmIds)
                    if (auto value = valueOf(request.dataType, args, id, state))
                        values->values[id] = *value;
                // A list naming no known parameter fails the whole request with ackUnknown, even
                // when earlier lists were answered. Unknown ids in a list that has some known ones
                // are left out silently.
                if (values->values.empty())
                    return gen2Ack(request, state, ackUnknown);
                if (echo)
                    reply.blockList.push_back(echo);
                reply.blockList.push_back(values);
                // The echo is cleared, so a second list after the same argument block is sent
                // without repeating it.
                echo.reset();
            }
        }
        // A request with no list block at all is also answered ackUnknown.
        if (reply.blockList.empty())
            return gen2Ack(request, state, ackUnknown);
        return reply.toMidiMessage();
    }

    // Meters are read-only. A write takes the single argument and value blocks from the blocks map
    // and must carry exactly one parameter.
    static uint8_t write(const SysEx2Message& request, SimState& state)
    {
        if (request.dataType != typeChannel)
            return ackReadOnly;
        auto argsBlock = request.blocks.find(DataBlockArgVal::blockType);
        auto valuesBlock = request.blocks.find(DataBlockParmVal::blockType);
        if (argsBlock == request.blocks.end() || valuesBlock == request.blocks.end())
            return ackUnknown;
        const auto& args = std::static_pointer_cast<DataBlockArgVal>(argsBlock->second)->args;
        const auto& values = std::static_pointer_cast<DataBlockParmVal>(valuesBlock->second)->values;
        const auto port = argument(args, portArgument);
        if (!port || values.size() != 1)
            return ackUnknown;
        auto& audio = state.audio;
        const auto& [id, bytes] = *values.begin();
        if (id == routing)
        {
            const auto channel = argument(args, inputArgument);
            if (*port != headphonePort || !channel || audio.headphoneRouting.count(*channel) == 0)
                return ackUnknown;
            // Routing is two bytes: the source and the channel within that source. Headphone
            // channels not already present cannot be created.
            if (bytes.size() != 2)
                return ackMalformed;
            audio.headphoneRouting[*channel] = bytes;
            return ackOk;
        }
        if (id != inputStream && id != outputStream)
            return ackUnknown;
        const bool output = id == outputStream;
        const auto channel = argument(args, output ? outputArgument : inputArgument);
        if (!channel)
            return ackUnknown;
        auto found = audio.channels.find({*port, output, *channel});
        if (found == audio.channels.end())
            return ackUnknown;
        // Stream writes only reach channels that exist; installGen2Audio creates all of them, and
        // mergeStream's code becomes the acknowledgement.
        return mergeStream(found->second, bytes);
    }
};

} // namespace

// Channels are keyed (port, output side, channel). Every default tag (1, 2, 3, 5, 6 with one byte;
// 16 and 19 with three) matches valueLength, so the streams read back can be written back.
void installGen2Audio(SimState& state)
{
    auto& audio = state.audio;
    // Ports 1 to 5 (4 is the mixer port, 5 that of the model "sound-kc"):
    // 16 inputs and 8 outputs each, all at 0 dB, centred, nothing switched on.
    const std::map<uint8_t, std::vector<uint8_t>> settings{
        {1, {0}}, {2, {0}}, {3, {0}}, {5, {0}}, {6, {0}}, {16, {0, 0, 0}}, {19, {0, 0, 0}}};
    for (int port = 1; port <= lastPort; ++port)
    {
        for (int channel = 1; channel <= 16; ++channel)
            audio.channels[{port, false, channel}] = settings;
        for (int channel = 1; channel <= 8; ++channel)
            audio.channels[{port, true, channel}] = settings;
    }
    // The headphones carry source 4, channels 1 and 2.
    audio.headphoneRouting = {{1, {4, 1}}, {2, {4, 2}}};
    // Meters: every port's destination and source meters, and the mixer
    // port's two outputs.
    for (int port = 1; port <= mixerPort; ++port)
    {
        // Output 0 holds the destination and source meters of ports 1-4; port 5 has no meters, so
        // meter queries for it fail.
        audio.meters[{port, destinationMeters, 0}] = {0x2000, 0x1000, 0x0001, 0x3F00};
        audio.meters[{port, sourceMeters, 0}] = {0x1000, 0x1000};
    }
    // The mixer port's two outputs get their own destination meters, addressed by the output
    // argument.
    audio.meters[{mixerPort, destinationMeters, 1}] = {0x2000, 0x1000, 0x0400};
    audio.meters[{mixerPort, destinationMeters, 2}] = {0x1000, 0x2000, 0x0800};
    // This replaces the two source meters that the loop set for port 4 (the mixer port) with four
    // values.
    audio.meters[{mixerPort, sourceMeters, 0}] = {0x2000, 0x2000, 0x1000, 0x1000};

    // Sample rate (device value 1, code 5), clock source 0, not muted.
    state.setGen2(typeInfo, {{rateArgument, 0x7F}}, 64, {0x01}, true);
    // Clock source (parameter 65) sits under the same rate argument as the sample rate, and global
    // mute (67) has no arguments.
    state.setGen2(typeInfo, {{rateArgument, 0x7F}}, 65, {0x00}, true);
    state.setGen2(typeInfo, {}, 67, {0x00}, true);

    // Automation entries 0 to 7: empty, the widths of their parameters.
    const std::vector<size_t> widths{2, 12, 1, 1, 3, 3, 1, 3, 1, 1, 1, 1};
    // Eight entries of twelve parameters each, zero-filled to the width in the table: parameter 2
    // of an entry is 12 zero bytes.
    for (uint8_t index = 0; index < 8; ++index)
        for (uint8_t id = 1; id <= widths.size(); ++id)
            state.setGen2(typeAutomation, {{entryArgument, index}}, id, std::vector<uint8_t>(widths[id - 1], 0), true);
    // The data is the entry index and one more byte that is not read. An index counts as known
    // when its parameter 1 exists, so only 0-7 are accepted after installation; accepted indexes
    // are recorded in order.
    state.gen2Commands[518] = [](SimState& s, const std::vector<uint8_t>& data) -> uint8_t {
        if (data.size() != 2)
            return ackMalformed;
        if (!s.gen2(typeAutomation, {{entryArgument, data[0]}}, 1))
            return ackUnknown;
        s.audio.assignedEntries.push_back(data[0]);
        return ackOk;
    };
}

std::unique_ptr<SimResponder> makeGen2AudioResponder()
{
    return std::make_unique<AudioResponder>();
}

// Nothing is sent unless notificationIdOf finds an id for the meter topic. Otherwise one
// notification per meter key is built, in key order, with that id as transaction id.
std::vector<juce::MidiMessage> makeGen2MeterNotifications(const SimState& state)
{
    std::vector<juce::MidiMessage> messages;
    const auto id = notificationIdOf(state, meterTopic);
    if (!id)
        return messages;
    for (const auto& [key, values] : state.audio.meters)
    {
        const auto& [port, parameter, output] = key;
        SysEx2Message message;
        message.productId = state.productId;
        message.serialNo = state.serialNo;
        message.transactionId = *id;
        message.opcode = opNotParmVal;
        message.dataType = typeMeter;
        auto args = std::make_shared<DataBlockArgVal>();
        args->args[portArgument] = static_cast<uint8_t>(port);
        // Output 0 stands for no mixer output, so the argument is left out, which matches the
        // query side's default of 0.
        if (output > 0)
            args->args[outputArgument] = static_cast<uint8_t>(output);
        auto block = std::make_shared<DataBlockParmVal>();
        block->values[static_cast<uint8_t>(parameter)] = meterBytes(values, true);
        message.blocks[DataBlockArgVal::blockType] = args;
        message.blocks[DataBlockParmVal::blockType] = block;
        messages.push_back(message.toMidiMessage());
    }
    return messages;
}

} // namespace Corvane::Sim
