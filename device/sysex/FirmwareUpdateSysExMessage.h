#pragma once

#include "device/sysex/SysExMessage.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Corvane
{

// One SysEx event of a firmware file on its way to an interface's boot
// loader. The bytes go out exactly as the file holds them: the transaction id
// the transceiver writes into this object never reaches the wire.
class FirmwareUpdateSysExMessage : public SysExMessage
{
public:
    static constexpr int firmwareProtocol = 3;

    explicit FirmwareUpdateSysExMessage(const juce::MidiMessage& event);

    juce::MidiMessage toMidiMessage() const override;

    const juce::MidiMessage event;
};

} // namespace Corvane
