#pragma once

#include "tools/sim/SimResponder.h"
#include "tools/sim/SimState.h"

#include "device/sysex/SysEx2Message.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Corvane::Sim
{

// Second-generation device core of the simulated interface: the remaining
// device-information parameters, the hardware information of its ports and
// control inputs, the Ethernet addressing of port 1 and the MIDI counts.
// Installed by installGen2Defaults.
void installGen2DeviceCore(SimState& state);

// The reply every second-generation row builds on: the interface's identity
// with the request's session, transaction and data type.
SysEx2Message gen2ReplyTo(const SysEx2Message& request, const SimState& state, int opcode);
// An Ack of request carrying errorCode (0 accepted).
juce::MidiMessage gen2Ack(const SysEx2Message& request, const SimState& state, uint8_t errorCode);

// The per-port MIDI parameters (data type MIDIPortInfo) of ports 1 to 4.
// Installed by installGen2DeviceCore.
void installGen2Ports(SimState& state);

// Panel buttons, CC processors and the MIDI processor's operators, lookup
// tables, algorithms and capacities (SimGen2Processing.cpp). Installed by
// installGen2DeviceCore.
void installGen2Processing(SimState& state);

// Answers the notification registration (command 261) and unregistration
// (517) commands: a registration is kept as topic -> the request's
// transaction id in SimState::notificationRegistrations, under which the
// interface then sends that topic's notifications.
std::unique_ptr<SimResponder> makeGen2NotificationResponder();

// A NotParmVal message of the interface under notificationId holding values
// (parameter id -> bytes), for SimulatedInterface::sendUnsolicited.
juce::MidiMessage makeGen2Notification(const SimState& state, uint32_t notificationId,
                                       const std::map<uint8_t, std::vector<uint8_t>>& values);

// The audio side (SimGen2Audio.h): channels of ports 1 to 5, headphone
// routing, meters, sample rate, clock, global mute and automation entries
// 0 to 7. Installed by installGen2Defaults.
void installGen2Audio(SimState& state);

// Reads and writes of channel settings and headphone routing (data type 10,
// also several channels in one request, answered block by block in wire
// order) and meter reads (data type 9).
std::unique_ptr<SimResponder> makeGen2AudioResponder();

// One meter notification per meter entry while the meter topic {3} is
// registered (none otherwise), for SimulatedInterface::sendUnsolicited.
std::vector<juce::MidiMessage> makeGen2MeterNotifications(const SimState& state);

// The id a topic is registered under, if it is.
std::optional<uint32_t> notificationIdOf(const SimState& state, const std::vector<uint8_t>& topic);

} // namespace Corvane::Sim
