#pragma once

#include <cstdint>
#include <vector>

namespace Corvane::Sim
{

struct SimState;

// The hardware settings of a simulated first-generation interface: its
// hardware block (triggers, time-outs, MIDI recovery, failover switches and
// settings the host does not interpret) and its failover state. With
// recovery off the interface reports the block only up to the recovery
// mode. A host write of the state byte sets the armed bit as written and
// clears the alarm when its alarm bit is 0; only the interface raises it.
struct SimGen1Hardware
{
    uint16_t opaqueWord1 = 0x1234;
    uint16_t opaqueWord2 = 0x0567;
    uint8_t opaqueByte1 = 0x11;
    uint8_t failoverFlags = 0x03;
    uint8_t opaqueByte2 = 0x22;
    uint8_t opaqueByte3 = 0x33;
    uint8_t triggerMode = 1;
    uint8_t audioTriggerLevel = 2;
    uint8_t audioTriggerChannel = 1;
    uint16_t audioTimeout = 300;
    uint8_t midiTriggerLevel = 1;
    uint8_t midiTriggerChannel = 10;
    uint16_t midiTimeout = 600;
    uint8_t midiRecoveryMode = 1;
    uint8_t recoveryFlags = 0x05;
    uint16_t recoveryChannels = 0xFFFF;
    std::vector<uint8_t> portMap = {0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; // ports 1 and 3

    bool failoverAlarm = false;
    bool failoverArmed = false;

    int blockWrites = 0; // hardware-block writes taken
};

// The hardware rows (41 02 to 41 05) of the command table.
void installGen1HardwareDefaults(SimState& state);

} // namespace Corvane::Sim
