// Device-information, hardware-information, Ethernet and MIDI-count
// parameters of a simulated second-generation interface, and its
// notification registrations. Rows follow the parameter table format of
// SimState; values are plausible for a four-port interface with one USB
// host device attached.

#include "tools/sim/SimGen2DeviceCore.h"

#include "device/sysex/DataBlockCmdVal.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/SysEx2Message.h"
#include "device/sysex/SysExCodec.h"

#include <algorithm>
#include <string>

namespace Corvane::Sim
{
namespace
{

// Opcodes as this file uses them: the responder matches SetCmdVal requests and answers with Ack,
// and makeGen2Notification sends NotParmVal.
constexpr int opSetCmdVal = 0x11;
constexpr int opAck = 0x40;
constexpr int opNotParmVal = 0x50;

constexpr int typeDeviceInfo = 2;
constexpr int typeHardwareInfo = 4;
constexpr int typeMidiInfo = 5;

// Argument ids of the hardware-information address maps. Each map pairs an argument id with its
// value, so {kindArgument, usbHostPort}, {indexArgument, 1} addresses USB host port 1.
constexpr uint8_t kindArgument = 3;
constexpr uint8_t indexArgument = 4;
constexpr uint8_t subIndexArgument = 8;

constexpr uint8_t usbDevicePort = 3;
constexpr uint8_t usbHostPort = 4;
constexpr uint8_t ethernetPort = 5;
constexpr uint8_t controlInput = 6;

// These are the only command ids in a CmdVal block that the notification responder claims. A block
// holding neither makes accepts return false.
constexpr uint16_t registerCommand = 261;
constexpr uint16_t unregisterCommand = 517;

// Copies the raw characters of value as parameter bytes, with no terminator and no length prefix.
std::vector<uint8_t> text(const std::string& value)
{
    return {value.begin(), value.end()};
}

// Concatenates the addresses in the order given, each written through write7BitValue with a width
// of 5. The static and leased rows therefore share one layout.
std::vector<uint8_t> addresses(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> bytes;
    for (uint32_t address : values)
        write7BitValue(bytes, address, 5);
    return bytes;
}

// Keeps SimState::notificationRegistrations current. respond relies on accepts having returned
// true for the same request, because it uses the registration entry without checking it.
class NotificationResponder : public SimResponder
{
public:
    // Only protocol-2 messages are parsed. A valid SetCmdVal with no CmdVal block, or with neither
    // command id, is declined.
    bool accepts(const SimRequest& request, const SimState&) const override
    {
        if (request.parsed.protocol != 2)
            return false;
        const SysEx2Message message(request.parsed);
        return message.valid && message.opcode == opSetCmdVal && registration(message) != nullptr;
    }

    std::vector<juce::MidiMessage> respond(const SimRequest& request, SimState& state) override
    {
        const SysEx2Message message(request.parsed);
        // The topic is the entry's data bytes. Registering a topic again overwrites its
        // transaction id. Unregistering a topic that is not registered erases nothing and is still
        // acked with 0.
        const CmdValEntry* entry = registration(message);
        if (entry->cmdID == registerCommand)
            state.notificationRegistrations[entry->data] = message.transactionId;
        else
            state.notificationRegistrations.erase(entry->data);
        return {ack(message, state, 0)};
    }

    // Builds the same Ack shape as respond, with the caller's error code, and leaves the
    // registrations unchanged.
    std::vector<juce::MidiMessage> respondWithError(const SimRequest& request, SimState& state,
                                                    uint8_t errorCode) override
    {
        return {ack(SysEx2Message(request.parsed), state, errorCode)};
    }

private:
    // Returns the first entry, in cmdVals order, whose command id is 261 or 517. A missing block,
    // or one that is not a DataBlockCmdVal, yields null.
    static const CmdValEntry* registration(const SysEx2Message& message)
    {
        auto found = message.blocks.find(DataBlockCmdVal::blockType);
        if (found == message.blocks.end())
            return nullptr;
        auto commands = std::dynamic_pointer_cast<DataBlockCmdVal>(found->second);
        if (!commands)
            return nullptr;
        for (const auto& [key, entry] : commands->cmdVals)
            if (entry.cmdID == registerCommand || entry.cmdID == unregisterCommand)
                return &entry;
        return nullptr;
    }

    // The Ack carries the interface's own product id and serial number but echoes the request's
    // session, transaction and data type. ackOpcode and ackDataType name what is acknowledged, and
    // errorCode 0 means accepted.
    static juce::MidiMessage ack(const SysEx2Message& request, const SimState& state, uint8_t errorCode)
    {
        SysEx2Message reply;
        reply.productId = state.productId;
        reply.serialNo = state.serialNo;
        reply.sessionId = request.sessionId;
        reply.transactionId = request.transactionId;
        reply.opcode = opAck;
        reply.dataType = request.dataType;
        reply.ackOpcode = request.opcode;
        reply.ackDataType = request.dataType;
        reply.errorCode = errorCode;
        return reply.toMidiMessage();
    }
};

} // namespace

// Fills state with fixed rows, then three computed rows (user value, Ethernet addresses in use,
// MIDI port count), and ends by installing the port and processing rows.
void installGen2DeviceCore(SimState& state)
{
    // Device information without a tie to the identity.
    for (uint8_t id = 7; id <= 17; ++id)
        state.setGen2(typeDeviceInfo, {}, id, {id});
    // Ids 22 to 24 follow the same pattern.
    for (uint8_t id = 22; id <= 24; ++id)
        state.setGen2(typeDeviceInfo, {}, id, {id});
    state.setGen2(typeDeviceInfo, {}, 2, text("Sim rev A"));
    // Port facts: 4 ports (bits 21 up), firmware port 2 (bits 14 up).
    state.setGen2(typeDeviceInfo, {}, 19, {0x04, 0x02, 0x00, 0x00});
    // User value: 00 01 and nine 7-bit groups. The interface keeps the bytes
    // as written (least significant group first) and answers the groups the
    // other way round, most significant first.
    const Gen2ParameterKey userValue{typeDeviceInfo, {}, 65};
    // The stored bytes are writable and are returned reordered. With exactly 11 bytes, bytes 2 to
    // 10 are reversed, so stored 00 01 g0 … g8 reads back 00 01 g8 … g0. A value of any other
    // length is returned as written.
    state.gen2Parameters[userValue] = Gen2Parameter{
        {0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true,
        [userValue](const SimState& s) {
            auto bytes = s.gen2Parameters.at(userValue).value;
            if (bytes.size() == 11)
                std::reverse(bytes.begin() + 2, bytes.end());
            return bytes;
        },
        [userValue](SimState& s, const std::vector<uint8_t>& bytes) { s.gen2Parameters[userValue].value = bytes; }};

    // Texts of the hardware port kinds.
    state.setGen2(typeHardwareInfo, {{kindArgument, 1}, {indexArgument, 1}}, 1, text("Kind 1"));
    state.setGen2(typeHardwareInfo, {{kindArgument, 2}, {indexArgument, 1}}, 1, text("Kind 2"));
    state.setGen2(typeHardwareInfo, {{kindArgument, usbDevicePort}, {indexArgument, 1}}, 1, text("USB Device"));
    state.setGen2(typeHardwareInfo, {{kindArgument, usbHostPort}, {indexArgument, 1}}, 1, text("USB Host"));

    // USB device port 1.
    const std::map<int, uint8_t> usbDevice{{kindArgument, usbDevicePort}, {indexArgument, 1}};
    state.setGen2(typeHardwareInfo, usbDevice, 17, {0x11});
    state.setGen2(typeHardwareInfo, usbDevice, 18, {0x12});
    state.setGen2(typeHardwareInfo, usbDevice, 19, {0x04});

    // USB host port 1 and the MIDI device attached to it (sub-index 1).
    const std::map<int, uint8_t> usbHost{{kindArgument, usbHostPort}, {indexArgument, 1}};
    state.setGen2(typeHardwareInfo, usbHost, 32, {0x20});
    state.setGen2(typeHardwareInfo, usbHost, 33, {0x21});
    state.setGen2(typeHardwareInfo, usbHost, 34, {0x08});
    state.setGen2(typeHardwareInfo, usbHost, 35, {0x23});
    state.setGen2(typeHardwareInfo, usbHost, 36, {0x24});
    const std::map<int, uint8_t> attached{{kindArgument, usbHostPort}, {indexArgument, 1}, {subIndexArgument, 1}};
    state.setGen2(typeHardwareInfo, attached, 40, {0x01, 0x05});        // vendor id 133
    state.setGen2(typeHardwareInfo, attached, 41, {0x02, 0x7F, 0x01}); // product id 0xBF81
    state.setGen2(typeHardwareInfo, attached, 42, text("Keys Inc"));
    state.setGen2(typeHardwareInfo, attached, 43, text("Keys 49"));
    state.setGen2(typeHardwareInfo, attached, 44, text("KS0049"));
    state.setGen2(typeHardwareInfo, attached, 45, {0x02});
    state.setGen2(typeHardwareInfo, attached, 46, {0x05});
    state.setGen2(typeHardwareInfo, attached, 47, {0x2F});

    // Control inputs 1 to 4: configuration flags (writable) and state.
    for (uint8_t control = 1; control <= 4; ++control)
    {
        const std::map<int, uint8_t> input{{kindArgument, controlInput}, {indexArgument, control}};
        // Parameter 66 is writable for each input. Parameter 68 is control % 2, so inputs 1 and 3
        // read 1 and inputs 2 and 4 read 0.
        state.setGen2(typeHardwareInfo, input, 66, {0x05}, true);
        state.setGen2(typeHardwareInfo, input, 68, {static_cast<uint8_t>(control % 2)});
    }

    // Ethernet port 1: the addresses in use follow the addressing mode; the
    // static ones are used when dynamic addressing is off.
    const std::map<int, uint8_t> ethernet{{kindArgument, ethernetPort}, {indexArgument, 1}};
    // The leased triple lives only inside the read function below and is not a row. The mode flag
    // (52) and the static triple (53) are writable rows.
    const auto leased = addresses({0x0A000064, 0xFFFFFF00, 0x0A000001}); // 10.0.0.100, /24, 10.0.0.1
    state.setGen2(typeHardwareInfo, ethernet, 52, {0x01}, true);
    state.setGen2(typeHardwareInfo, ethernet, 53, addresses({0xC0A8010A, 0xFFFFFF00, 0xC0A80101}), true);
    // This row is read-only (no write function) and consults row 52 at every read. A non-empty 52
    // whose first byte is nonzero selects the leased triple. Otherwise it returns row 53 as it is
    // now, or no bytes if 53 is absent, so writing 52 or 53 changes what 50 reads next.
    state.gen2Parameters[Gen2ParameterKey{typeHardwareInfo, ethernet, 50}] = Gen2Parameter{
        {}, false,
        [ethernet, leased](const SimState& s) {
            const auto dynamic = s.gen2(typeHardwareInfo, ethernet, 52);
            if (dynamic && !dynamic->empty() && (*dynamic)[0] != 0)
                return leased;
            return s.gen2(typeHardwareInfo, ethernet, 53).value_or(std::vector<uint8_t>{});
        },
        {}};

    // MIDI counts: the port count follows the ports; port names up to 24 characters.
    state.gen2Parameters[Gen2ParameterKey{typeMidiInfo, {}, 1}] = Gen2Parameter{
        {}, false, [](const SimState& s) { return std::vector<uint8_t>{static_cast<uint8_t>(s.ports.size() & 0x7F)}; },
        {}};
    // The port-name check reads this limit as 7-bit digits, most significant first. The port count
    // above is computed at each read from state.ports and masked to 7 bits, so 130 ports would
    // read 2.
    state.setGen2(typeMidiInfo, {}, 7, {0x18});

    // MIDI groups 0 to 7: empty; keyboard-group modes 0 to 7; USB HID of USB device port 1.
    for (uint8_t gob = 0; gob < 8; ++gob)
    {
        // Each of the eight indexes gets rows 21 and 22 under data type 7 and rows 49 and 50 under
        // data type 3. All are writable and start zeroed, with 120 and 20 zero bytes for the long
        // ones.
        state.setGen2(7, {{12, gob}}, 22, {0x00}, true);
        state.setGen2(7, {{12, gob}}, 21, std::vector<uint8_t>(120, 0), true);
    }
    for (uint8_t mode = 0; mode < 8; ++mode)
    {
        state.setGen2(3, {{13, mode}}, 49, std::vector<uint8_t>(20, 0), true);
        state.setGen2(3, {{13, mode}}, 50, {0x00}, true);
    }
    // Adds a writable one-byte row to USB device port 1, next to its fixed rows 17 to 19.
    state.setGen2(typeHardwareInfo, {{kindArgument, usbDevicePort}, {indexArgument, 1}}, 21, {0x00}, true);

    // The port rows take their names from state.ports at this moment, falling back to "Port" for
    // port numbers beyond its size.
    installGen2Ports(state);
    installGen2Processing(state);
}

// The responder holds no state of its own; registrations live in SimState.
std::unique_ptr<SimResponder> makeGen2NotificationResponder()
{
    return std::make_unique<NotificationResponder>();
}

// Builds a NotParmVal under data type DeviceInfo with one ParmVal block holding values. The
// notification id goes in the transaction id field, and no session id is set.
juce::MidiMessage makeGen2Notification(const SimState& state, uint32_t notificationId,
                                       const std::map<uint8_t, std::vector<uint8_t>>& values)
{
    SysEx2Message message;
    message.productId = state.productId;
    message.serialNo = state.serialNo;
    message.transactionId = notificationId;
    message.opcode = opNotParmVal;
    message.dataType = typeDeviceInfo;
    auto block = std::make_shared<DataBlockParmVal>();
    block->values = values;
    message.blocks[DataBlockParmVal::blockType] = block;
    return message.toMidiMessage();
}

// Looks up the exact topic bytes, so {3} and {3, 0} are different topics. Returns nothing when the
// topic is unregistered.
std::optional<uint32_t> notificationIdOf(const SimState& state, const std::vector<uint8_t>& topic)
{
    auto found = state.notificationRegistrations.find(topic);
    if (found == state.notificationRegistrations.end())
        return std::nullopt;
    return found->second;
}

} // namespace Corvane::Sim
