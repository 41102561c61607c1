#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

namespace Corvane
{

// The hardware settings of a first-generation interface: one block of
// trigger, time-out, MIDI-recovery and failover settings, and the live
// failover state byte. Fields the program does not interpret travel from a
// read to the following write as they were read.
struct SysEx1HardwareRecords
{
    // Bits of HardwareParm::failoverFlags the program changes; the others
    // go back as read.
    static constexpr uint8_t autoArmFlag = 0x04;
    static constexpr uint8_t autoSwitchSceneFlag = 0x08;
    static constexpr uint8_t autoRouteFlag = 0x10;

    // The recovery ports the block's port map has room for (12 bytes of four
    // ports each).
    static constexpr int firstRecoveryPort = 1;
    static constexpr int lastRecoveryPort = 48;

    struct HardwareParm
    {
        uint16_t opaqueWord1 = 0;
        uint16_t opaqueWord2 = 0;
        uint8_t opaqueByte1 = 0;
        uint8_t failoverFlags = 0;
        uint8_t opaqueByte2 = 0;
        uint8_t opaqueByte3 = 0;
        uint8_t triggerMode = 0;
        uint8_t audioTriggerLevel = 0;
        uint8_t audioTriggerChannel = 0;
        uint16_t audioTimeout = 0; // 14 bits on the wire
        uint8_t midiTriggerLevel = 0;
        uint8_t midiTriggerChannel = 0;
        uint16_t midiTimeout = 0; // 14 bits on the wire
        uint8_t midiRecoveryMode = 0; // 0 off, anything else on
        // With recovery off the interface does not report the three below;
        // they then read as 0 and no port.
        uint8_t recoveryFlags = 0;
        uint16_t recoveryChannels = 0;
        std::vector<int32_t> recoveryPorts; // numbered from 1; ascending when read
        friend bool operator==(const HardwareParm&, const HardwareParm&) = default;
    };

    // The failover state byte: element 0 failoverAlarm (bit 1, the interface
    // raised its alarm), element 1 failoverArmed (bit 0).
    using HardwareValue = std::tuple<bool, bool>;
};

} // namespace Corvane
