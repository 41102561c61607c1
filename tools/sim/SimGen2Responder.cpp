// Second-generation requests: parameter reads and writes from the parameter
// table, commands from the command table, the session-information
// handshake. To teach the simulated interface a new parameter or command,
// add a row in installGen2Defaults (or, from a test, through withState).

#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockCmdVal.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/SysEx2Message.h"
#include "tools/sim/SimGen2DeviceCore.h"
#include "tools/sim/SimGen2Presets.h"
#include "tools/sim/SimResponder.h"

#include <fmt/format.h>

#include <memory>

namespace Corvane::Sim
{
namespace
{

// The opcodes below 0x40 arrive in requests and are dispatched by respond. opAck, opDevSesnVal and
// opRetParmVal are only written into replies by gen2Ack, sessionInfo and getParameters.
constexpr int opHstSesnVal = 0x01;
constexpr int opGetParmVal = 0x03;
constexpr int opSetParmVal = 0x10;
constexpr int opSetCmdVal = 0x11;
constexpr int opAck = 0x40;
constexpr int opDevSesnVal = 0x41;
constexpr int opRetParmVal = 0x43;

// sessionInfo reads only session-information rows stored without arguments. installGen2Defaults
// ties the device-information rows to the state.
constexpr int typeSessionInfo = 1;
constexpr int typeDeviceInfo = 2;

// Ack error codes of the simulated interface.
constexpr uint8_t ackOk = 0;
constexpr uint8_t ackUnknown = 1;  // no such parameter or command
constexpr uint8_t ackReadOnly = 2; // parameter cannot be written
constexpr uint8_t ackRefusedValue = 3; // a value beyond the interface's own limits

// Copies each character as one byte with no terminator, so a five-character name gives five bytes.
std::vector<uint8_t> textBytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Returns null when the message has no block of that type, or when the block is not a Block, so
// every caller tests the pointer first.
template <typename Block>
std::shared_ptr<Block> blockOf(const SysEx2Message& message, int type)
{
    auto found = message.blocks.find(type);
    return found == message.blocks.end() ? nullptr : std::dynamic_pointer_cast<Block>(found->second);
}

// When there is no argument block, the map is empty. It then matches only rows stored without
// arguments.
std::map<int, uint8_t> argumentsOf(const SysEx2Message& message)
{
    auto args = blockOf<DataBlockArgVal>(message, DataBlockArgVal::blockType);
    return args ? args->args : std::map<int, uint8_t>{};
}

// Handles every protocol-2 request. Each path of respond and respondWithError returns exactly one
// message: values, session information or an ack.
class Gen2Responder : public SimResponder
{
public:
    bool accepts(const SimRequest& request, const SimState&) const override { return request.parsed.protocol == 2; }

    std::vector<juce::MidiMessage> respond(const SimRequest& request, SimState& state) override
    {
        const SysEx2Message message(request.parsed);
        // Even an invalid parse is answered, with an ack built from whatever header fields the
        // message holds.
        if (!message.valid)
            return {gen2Ack(message, state, ackUnknown)};
        switch (message.opcode)
        {
        case opHstSesnVal:
            return {sessionInfo(message, state)};
        case opGetParmVal:
            return {getParameters(message, state)};
        case opSetParmVal:
            // Writes and commands are answered only with an ack whose error code reports the
            // outcome.
            return {gen2Ack(message, state, setParameters(message, state))};
        case opSetCmdVal:
            return {gen2Ack(message, state, runCommands(message, state))};
        default:
            return {gen2Ack(message, state, ackUnknown)};
        }
    }

    std::vector<juce::MidiMessage> respondWithError(const SimRequest& request, SimState& state,
                                                    uint8_t errorCode) override
    {
        // Skips the tables entirely. The caller's error code goes back in an ack to the parsed
        // request.
        return {gen2Ack(SysEx2Message(request.parsed), state, errorCode)};
    }

private:
    static juce::MidiMessage sessionInfo(const SysEx2Message& request, const SimState& state)
    {
        SysEx2Message reply = gen2ReplyTo(request, state, opDevSesnVal);
        auto values = std::make_shared<DataBlockParmVal>();
        // A row with a read function reports the state's current value. Any other row reports its
        // stored bytes.
        for (const auto& [key, parameter] : state.gen2Parameters)
            if (key.dataType == typeSessionInfo && key.args.empty())
                values->values[key.parmId] = parameter.read ? parameter.read(state) : parameter.value;
        reply.blocks[3] = values;
        return reply.toMidiMessage();
    }

    // Each requested id is looked up under the request's data type and arguments, and unknown ids
    // are skipped. Only when no id is found does the reply become an ackUnknown ack. For example,
    // asking a button for ids 53 and 99 returns only 53.
    static juce::MidiMessage getParameters(const SysEx2Message& request, const SimState& state)
    {
        const auto args = argumentsOf(request);
        auto list = blockOf<DataBlockParmList>(request, DataBlockParmList::blockType);
        auto values = std::make_shared<DataBlockParmVal>();
        if (list)
            for (uint8_t id : list->parmIds)
                if (auto value = state.gen2(request.dataType, args, id))
                    values->values[id] = *value;
        if (values->values.empty())
            return gen2Ack(request, state, ackUnknown);

        SysEx2Message reply = gen2ReplyTo(request, state, opRetParmVal);
        // The arguments are echoed so that the reply names the button, port or operator the values
        // belong to.
        if (!args.empty())
        {
            auto echo = std::make_shared<DataBlockArgVal>();
            echo->args = args;
            reply.blocks[4] = echo;
        }
        reply.blocks[3] = values;
        return reply.toMidiMessage();
    }

    // All or nothing: one unknown or read-only parameter refuses the write.
    static uint8_t setParameters(const SysEx2Message& request, SimState& state)
    {
        const auto args = argumentsOf(request);
        auto values = blockOf<DataBlockParmVal>(request, DataBlockParmVal::blockType);
        if (!values || values->values.empty())
            return ackUnknown;
        // The first pass only checks. A refusal on any id therefore leaves every parameter
        // unchanged, and the code comes from the first failing id in the block's order.
        for (const auto& [id, bytes] : values->values)
        {
            auto found = state.gen2Parameters.find(Gen2ParameterKey{request.dataType, args, id});
            if (found == state.gen2Parameters.end())
                return ackUnknown;
            if (!found->second.writable)
                return ackReadOnly;
            if (found->second.accepts && !found->second.accepts(state, bytes))
                return ackRefusedValue;
        }
        // The second pass writes. A row with a write function updates the state it mirrors, such
        // as the device name; any other row stores the bytes as sent.
        for (const auto& [id, bytes] : values->values)
        {
            auto& parameter = state.gen2Parameters[Gen2ParameterKey{request.dataType, args, id}];
            if (parameter.write)
                parameter.write(state, bytes);
            else
                parameter.value = bytes;
        }
        return ackOk;
    }

    // Unlike writes, commands all run even after one fails. The result is the last non-ok code,
    // and a missing or empty command block gives ackUnknown.
    static uint8_t runCommands(const SysEx2Message& request, SimState& state)
    {
        auto commands = blockOf<DataBlockCmdVal>(request, DataBlockCmdVal::blockType);
        if (!commands || commands->cmdVals.empty())
            return ackUnknown;
        uint8_t result = ackOk;
        for (const auto& [key, entry] : commands->cmdVals)
        {
            auto found = state.gen2Commands.find(entry.cmdID);
            const uint8_t code = found == state.gen2Commands.end() ? ackUnknown : found->second(state, entry.data);
            if (code != ackOk)
                result = code;
        }
        return result;
    }
};

} // namespace

// Identity comes from the state, and the session and transaction ids come from the request, so the
// host can pair the reply with what it sent.
SysEx2Message gen2ReplyTo(const SysEx2Message& request, const SimState& state, int opcode)
{
    SysEx2Message reply;
    reply.productId = state.productId;
    reply.serialNo = state.serialNo;
    reply.sessionId = request.sessionId;
    reply.transactionId = request.transactionId;
    reply.opcode = opcode;
    reply.dataType = request.dataType;
    return reply;
}

juce::MidiMessage gen2Ack(const SysEx2Message& request, const SimState& state, uint8_t errorCode)
{
    // The ack names the opcode and data type it answers, together with the error code, where ackOk
    // means success.
    SysEx2Message reply = gen2ReplyTo(request, state, opAck);
    reply.ackOpcode = request.opcode;
    reply.ackDataType = request.dataType;
    reply.errorCode = errorCode;
    return reply.toMidiMessage();
}

std::unique_ptr<SimResponder> makeGen2Responder()
{
    return std::make_unique<Gen2Responder>();
}

void installGen2Defaults(SimState& state)
{
    // Stores a device-information row without arguments whose value is produced by read. It is
    // writable exactly when a write function is given, so id 64 is the only tied row that accepts
    // writes.
    auto tied = [&](uint8_t id, std::function<std::vector<uint8_t>(const SimState&)> read,
                    std::function<void(SimState&, const std::vector<uint8_t>&)> write = {}) {
        state.gen2Parameters[Gen2ParameterKey{typeDeviceInfo, {}, id}] =
            Gen2Parameter{{}, static_cast<bool>(write), std::move(read), std::move(write)};
    };

    // Device information: identity, versions and mode follow the state.
    tied(1, [](const SimState& s) { return textBytes(s.productName); });
    // Id 2 always reads as zero bytes.
    tied(2, [](const SimState&) { return std::vector<uint8_t>{}; });
    tied(3, [](const SimState& s) { return textBytes(s.modelText); });
    // The serial reads as at least eight uppercase hex digits: 0x1A2B gives "00001A2B".
    tied(4, [](const SimState& s) { return textBytes(fmt::format("{:08X}", s.serialNo)); });
    tied(5, [](const SimState& s) {
        const auto& v = s.firmwareVersion;
        return std::vector<uint8_t>{v.major, v.minor, v.patch, v.build};
    });
    tied(6, [](const SimState& s) {
        return std::vector<uint8_t>{s.hardwareVersion.major, s.hardwareVersion.minor};
    });
    tied(18, [](const SimState& s) {
        // Reads 1 in application mode and 2 in any other mode.
        return std::vector<uint8_t>{static_cast<uint8_t>(s.mode == CorvaneDevice::DeviceMode::Application ? 1 : 2)};
    });
    tied(64, [](const SimState& s) { return textBytes(s.deviceName); },
         [](SimState& s, const std::vector<uint8_t>& bytes) { s.deviceName.assign(bytes.begin(), bytes.end()); });
    state.setGen2(typeDeviceInfo, {}, 20, {0x00, 0x20});        // preset count
    state.setGen2(typeDeviceInfo, {}, 21, {0x10});              // preset name length
    // Unlike the tied rows, this is a plain stored row: nine zero bytes, and writable.
    state.setGen2(typeDeviceInfo, {}, 65, {0, 0, 0, 0, 0, 0, 0, 0, 0}, true); // user value

    // Session information answered to a discovery request.
    state.gen2Parameters[Gen2ParameterKey{typeSessionInfo, {}, 1}] =
        Gen2Parameter{{0x04, 0x00}, false, {}, {}};

    // Restart commands: the interface switches mode as it would after the restart.
    auto restart = [](CorvaneDevice::DeviceMode mode, const char* name) -> Gen2Command {
        // Each restart command sets the mode and appends its name to restarts, so tests can check
        // the sequence. The data bytes are ignored and the result is always ackOk.
        return [mode, name](SimState& s, const std::vector<uint8_t>&) {
            s.mode = mode;
            s.restarts.emplace_back(name);
            return ackOk;
        };
    };
    state.gen2Commands[0x0101] = restart(CorvaneDevice::DeviceMode::Application, "app");
    state.gen2Commands[0x0201] = restart(CorvaneDevice::DeviceMode::Bootloader, "bootloader");
    // The erasing variants behave like plain restarts here: nothing is erased.
    state.gen2Commands[0x0301] = restart(CorvaneDevice::DeviceMode::Application, "app");        // after erasing
    state.gen2Commands[0x0401] = restart(CorvaneDevice::DeviceMode::Bootloader, "bootloader"); // after erasing
    state.gen2Commands[0x0501] = [](SimState& s, const std::vector<uint8_t>&) {
        // Shutdown is only recorded and leaves the mode unchanged.
        s.restarts.emplace_back("shutdown");
        return ackOk;
    };
    // Save global is accepted and changes nothing.
    state.gen2Commands[0x0202] = [](SimState&, const std::vector<uint8_t>&) { return ackOk; }; // save global

    // The processing, audio and preset rows are added after these defaults.
    installGen2DeviceCore(state);
    installGen2Audio(state);
    installGen2Presets(state);
}

} // namespace Corvane::Sim
