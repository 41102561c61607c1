/*
 * Wraps one firmware-file SysEx event under the firmware protocol number and returns its bytes
 * unchanged.
 */
#include "device/sysex/FirmwareUpdateSysExMessage.h"

namespace Corvane
{

FirmwareUpdateSysExMessage::FirmwareUpdateSysExMessage(const juce::MidiMessage& event) : event(event)
{
    protocol = firmwareProtocol;
}

juce::MidiMessage FirmwareUpdateSysExMessage::toMidiMessage() const
{
    return event;
}

} // namespace Corvane
