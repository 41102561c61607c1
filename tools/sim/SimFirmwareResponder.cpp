// The boot loader: while the interface runs it, every first-generation
// message but Reset is a firmware event. Each is kept and acknowledged under
// transaction id 0, the id an upload awaits: by default with a
// first-generation acknowledgement (command 15, data: the event's two command
// bytes and the error code), or with a second-generation Ack.

#include "device/sysex/SysEx1Message.h"
#include "device/sysex/SysEx2Message.h"
#include "tools/sim/SimResponder.h"

#include <memory>

namespace Corvane::Sim
{
namespace
{

constexpr std::size_t commandOffset = 14;
constexpr uint16_t resetCommand = 0x4010;
constexpr uint16_t acknowledgement = 0x0F;
constexpr uint32_t firmwareTransactionId = 0;

class FirmwareResponder : public SimResponder
{
public:
    bool accepts(const SimRequest& request, const SimState& state) const override
    {
        return state.mode == CorvaneDevice::DeviceMode::Bootloader && request.parsed.protocol == 1 &&
               command(request) != resetCommand;
    }

    std::vector<juce::MidiMessage> respond(const SimRequest& request, SimState& state) override
    {
        state.firmwareReceived.push_back(request.bytes);
        return {acknowledge(request, state, 0)};
    }

    std::vector<juce::MidiMessage> respondWithError(const SimRequest& request, SimState& state,
                                                    uint8_t errorCode) override
    {
        return {acknowledge(request, state, errorCode)};
    }

private:
    static uint16_t command(const SimRequest& request)
    {
        if (request.bytes.size() < commandOffset + 2)
            return 0;
        return static_cast<uint16_t>(request.bytes[commandOffset] << 8 | request.bytes[commandOffset + 1]);
    }

    static juce::MidiMessage acknowledge(const SimRequest& request, const SimState& state, uint8_t errorCode)
    {
        if (state.firmwareAcksAsGen2)
        {
            SysEx2Message ack;
            ack.productId = state.productId;
            ack.serialNo = state.serialNo;
            ack.transactionId = firmwareTransactionId;
            ack.opcode = 0x40;
            ack.ackOpcode = 0;
            ack.errorCode = errorCode;
            return ack.toMidiMessage();
        }
        const uint16_t acked = command(request);
        SysEx1Message ack;
        ack.productId = state.productId;
        ack.serialNo = state.serialNo;
        ack.transactionId = firmwareTransactionId;
        ack.command = acknowledgement;
        ack.data = {static_cast<uint8_t>(acked >> 8 & 0x7F), static_cast<uint8_t>(acked & 0x7F), errorCode};
        return ack.toMidiMessage();
    }
};

} // namespace

std::unique_ptr<SimResponder> makeFirmwareResponder()
{
    return std::make_unique<FirmwareResponder>();
}

} // namespace Corvane::Sim
