#pragma once

#include "device/transport/manager/MidiPortBackend.h"

namespace Corvane
{

// The system's MIDI ports through juce::MidiInput and juce::MidiOutput.
class JuceMidiPortBackend : public MidiPortBackend
{
public:
    std::vector<MidiPortInfo> availableInputs() override;
    std::vector<MidiPortInfo> availableOutputs() override;
    std::shared_ptr<Input> openInput(const MidiPortInfo& port, MidiInputListener& listener) override;
    std::shared_ptr<MidiOutputPort> openOutput(const MidiPortInfo& port) override;
};

} // namespace Corvane
