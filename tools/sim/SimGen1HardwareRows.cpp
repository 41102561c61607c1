// First-generation hardware rows of the simulated interface's command table:
// the hardware block (41 02 read, 41 03 write) and the failover state byte
// (41 04 read, 41 05 write), answered from SimState::gen1Hardware. Reads
// come back under the command bytes 01 03 and 01 05 (0x83 and 0x85 read as
// 14 bits); writes are acknowledged (command 15: 41, the command byte, an
// error code; 1 for a payload that is not the layout). A read that does not
// name the block goes unanswered.

#include "tools/sim/SimGen1Rows.h"

namespace Corvane::Sim
{

namespace
{
using namespace Gen1Rows;

constexpr uint8_t version = 1;
constexpr uint8_t blockHigh = 0x03; // the block selector, 03 00
constexpr uint8_t blockLow = 0x00;
constexpr uint8_t valueSelector = 0x03;
constexpr std::size_t blockWriteSize = 38;
constexpr std::size_t mapCountAt = 25;
constexpr uint8_t alarmBit = 0x02;
constexpr uint8_t armedBit = 0x01;

bool namesBlock(const std::vector<uint8_t>& payload)
{
    return payload.size() == 2 && payload[0] == blockHigh && payload[1] == blockLow;
}

Gen1Command hardwareAck(uint8_t commandByte, uint8_t (*apply)(SimState&, const std::vector<uint8_t>&))
{
    return {[commandByte, apply](SimState& state, const std::vector<uint8_t>& payload) -> Payload {
                return std::vector<uint8_t>{0x41, commandByte, apply(state, payload)};
            },
            acknowledgement};
}

Payload hardwareBlock(SimState& state, const std::vector<uint8_t>& payload)
{
    if (!namesBlock(payload))
        return std::nullopt;
    const auto& h = state.gen1Hardware;
    std::vector<uint8_t> out{version, blockHigh, blockLow};
    put7(out, h.opaqueWord1, 2);
    put7(out, h.opaqueWord2, 2);
    out.insert(out.end(), {h.opaqueByte1, h.failoverFlags, h.opaqueByte2, h.opaqueByte3, h.triggerMode,
                           h.audioTriggerLevel, h.audioTriggerChannel});
    put7(out, h.audioTimeout, 2);
    out.insert(out.end(), {h.midiTriggerLevel, h.midiTriggerChannel});
    put7(out, h.midiTimeout, 2);
    out.push_back(h.midiRecoveryMode);
    if (h.midiRecoveryMode == 0)
        return out;
    out.push_back(h.recoveryFlags);
    put7(out, h.recoveryChannels, 3);
    out.push_back(static_cast<uint8_t>(h.portMap.size()));
    out.insert(out.end(), h.portMap.begin(), h.portMap.end());
    return out;
}

uint8_t writeHardwareBlock(SimState& state, const std::vector<uint8_t>& p)
{
    if (p.size() != blockWriteSize || p[0] != version || p[1] != blockHigh || p[2] != blockLow
        || p[mapCountAt] != blockWriteSize - mapCountAt - 1)
        return badRequest;
    auto two = [&p](std::size_t at) { return static_cast<uint16_t>((p[at] & 0x7F) << 7 | (p[at + 1] & 0x7F)); };
    auto& h = state.gen1Hardware;
    h.opaqueWord1 = two(3);
    h.opaqueWord2 = two(5);
    h.opaqueByte1 = p[7];
    h.failoverFlags = p[8];
    h.opaqueByte2 = p[9];
    h.opaqueByte3 = p[10];
    h.triggerMode = p[11];
    h.audioTriggerLevel = p[12];
    h.audioTriggerChannel = p[13];
    h.audioTimeout = two(14);
    h.midiTriggerLevel = p[16];
    h.midiTriggerChannel = p[17];
    h.midiTimeout = two(18);
    h.midiRecoveryMode = p[20];
    h.recoveryFlags = p[21];
    h.recoveryChannels = static_cast<uint16_t>((p[22] & 0x03) << 14 | (p[23] & 0x7F) << 7 | (p[24] & 0x7F));
    h.portMap.assign(p.begin() + mapCountAt + 1, p.end());
    ++h.blockWrites;
    return done;
}

Payload failoverState(SimState& state, const std::vector<uint8_t>& payload)
{
    if (!namesBlock(payload))
        return std::nullopt;
    const auto& h = state.gen1Hardware;
    const auto value = static_cast<uint8_t>((h.failoverAlarm ? alarmBit : 0) | (h.failoverArmed ? armedBit : 0));
    return std::vector<uint8_t>{version, blockHigh, blockLow, valueSelector, value};
}

uint8_t writeFailoverState(SimState& state, const std::vector<uint8_t>& p)
{
    if (p.size() != 5 || p[0] != version || p[1] != blockHigh || p[2] != blockLow || p[3] != valueSelector
        || p[4] > (alarmBit | armedBit))
        return badRequest;
    auto& h = state.gen1Hardware;
    h.failoverArmed = (p[4] & armedBit) != 0;
    if ((p[4] & alarmBit) == 0)
        h.failoverAlarm = false;
    return done;
}
} // namespace

void installGen1HardwareDefaults(SimState& state)
{
    auto& rows = state.gen1Commands;
    // Reply command bytes 01 03 and 01 05, which read as 0x83 and 0x85.
    rows[0x4102] = {hardwareBlock, uint16_t{0x0103}};
    rows[0x4103] = hardwareAck(0x03, writeHardwareBlock);
    rows[0x4104] = {failoverState, uint16_t{0x0105}};
    rows[0x4105] = hardwareAck(0x05, writeFailoverState);
}

} // namespace Corvane::Sim
