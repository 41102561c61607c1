// First-generation requests: every command is a row of the command table
// (SimState::gen1Commands), keyed by its two request bytes. To teach the
// simulated interface a new command, add a row in installGen1Defaults (or,
// from a test, through withState).

#include "device/sysex/SysEx1Message.h"
#include "tools/sim/SimResponder.h"

#include <fmt/format.h>

#include <memory>

namespace Corvane::Sim
{
namespace
{

// Offset of the first command byte, counting F0 as byte 0.
constexpr std::size_t commandOffset = 14; // from F0
constexpr uint16_t acknowledgement = 0x0F;

uint16_t requestCommand(const SimRequest& request)
{
    // A message too short to hold both command bytes yields 0.
    if (request.bytes.size() < commandOffset + 2)
        return 0;
    return static_cast<uint16_t>(request.bytes[commandOffset] << 8 | request.bytes[commandOffset + 1]);
}

std::vector<uint8_t> textBytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

class Gen1Responder : public SimResponder
{
public:
    // Takes every request parsed as protocol 1, whatever the state.
    bool accepts(const SimRequest& request, const SimState&) const override { return request.parsed.protocol == 1; }

    std::vector<juce::MidiMessage> respond(const SimRequest& request, SimState& state) override
    {
        const uint16_t command = requestCommand(request);
        auto row = state.gen1Commands.find(command);
        // Unparsable requests go unanswered too, even when their command has a row.
        if (row == state.gen1Commands.end() || !request.parsed.valid)
            return {}; // an unknown command goes unanswered
        const auto payload = row->second.reply(state, request.parsed.data);
        // A reply function returns nullopt to stay silent; dropReply relies on this.
        if (!payload)
            return {};
        // A row without its own reply command answers under its low byte plus one: 0x4007 is
        // answered as 0x08, while 0x4102 overrides this with 0x0103.
        const uint16_t replyCommand = row->second.replyCommand.value_or(static_cast<uint16_t>((command & 0xFF) + 1));
        return {reply(request, state, replyCommand, *payload)};
    }

    std::vector<juce::MidiMessage> respondWithError(const SimRequest& request, SimState& state,
                                                    uint8_t errorCode) override
    {
        const uint16_t command = requestCommand(request);
        // The error acknowledgement carries both request command bytes masked to 7 bits, then the
        // error code.
        return {reply(request, state, acknowledgement,
                      {static_cast<uint8_t>(command >> 8 & 0x7F), static_cast<uint8_t>(command & 0x7F), errorCode})};
    }

    static juce::MidiMessage reply(const SimRequest& request, const SimState& state, uint16_t command,
                                   std::vector<uint8_t> payload)
    {
        SysEx1Message message;
        message.productId = state.productId;
        message.serialNo = state.serialNo;
        // The request's transaction id is echoed so that the host can pair the reply with its
        // request.
        message.transactionId = request.parsed.transactionId;
        message.command = command;
        message.data = std::move(payload);
        return message.toMidiMessage();
    }
};

} // namespace

std::unique_ptr<SimResponder> makeGen1Responder()
{
    return std::make_unique<Gen1Responder>();
}

void installGen1Defaults(SimState& state)
{
    using Payload = std::optional<std::vector<uint8_t>>;

    // Operating mode: 1 application, 2 boot loader.
    state.gen1Commands[0x4001] = {[](SimState& s, const std::vector<uint8_t>&) -> Payload {
        // Replies 0, then the mode: 1 for application, 2 for anything else.
        return std::vector<uint8_t>{0, static_cast<uint8_t>(s.mode == CorvaneDevice::DeviceMode::Application ? 1 : 2)};
    }};

    // GetInfo: the info id, then its text.
    state.gen1Commands[0x4007] = {[](SimState& s, const std::vector<uint8_t>& payload) -> Payload {
        if (payload.empty())
            return std::nullopt;
        const uint8_t id = payload[0];
        std::string text;
        switch (id)
        {
        case 1: text = s.productName; break;
        case 3: text = s.modelText; break;
        // Eight uppercase hex digits, zero-padded; for example, 0x1A2B gives "00001A2B".
        case 4: text = fmt::format("{:08X}", s.serialNo); break;
        case 5: text = fmt::format("{}.{}.{}", s.firmwareVersion.major, s.firmwareVersion.minor, s.firmwareVersion.patch); break;
        case 6: text = fmt::format("{}.{}", s.hardwareVersion.major, s.hardwareVersion.minor); break;
        case 16: text = s.deviceName; break;
        // An unknown id is answered with the id and an empty text.
        default: break;
        }
        std::vector<uint8_t> reply{id};
        const auto bytes = textBytes(text);
        reply.insert(reply.end(), bytes.begin(), bytes.end());
        return reply;
    }};

    // SetInfo: only the device name (info id 16) is writable.
    state.gen1Commands[0x4008] = {[](SimState& s, const std::vector<uint8_t>& payload) -> Payload {
        // Every SetInfo is acknowledged with an empty payload, even one that changes nothing.
        if (!payload.empty() && payload[0] == 16)
            s.deviceName.assign(payload.begin() + 1, payload.end());
        return std::vector<uint8_t>{};
    }};

    // Reset: 1 restarts into the application, 2 into the boot loader.
    state.gen1Commands[0x4010] = {[](SimState& s, const std::vector<uint8_t>& payload) -> Payload {
        // Only a payload starting with 2 goes to the boot loader; anything else, empty included,
        // restarts into the application and is logged as "app".
        const bool toBootloader = !payload.empty() && payload[0] == 2;
        s.mode = toBootloader ? CorvaneDevice::DeviceMode::Bootloader : CorvaneDevice::DeviceMode::Application;
        s.restarts.emplace_back(toBootloader ? "bootloader" : "app");
        return std::vector<uint8_t>{};
    }};

    // SaveRestore: save, restore, erase.
    state.gen1Commands[0x4011] = {[](SimState&, const std::vector<uint8_t>&) -> Payload {
        // Acknowledged with no effect on the state here.
        return std::vector<uint8_t>{};
    }};
}

} // namespace Corvane::Sim
