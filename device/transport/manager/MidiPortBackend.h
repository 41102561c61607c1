#pragma once

#include "device/sysex/MidiPorts.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace Corvane
{

// One MIDI port as the system lists it. Ports are told apart by name and
// identifier together: a port whose identifier changes is another port.
struct MidiPortInfo
{
    std::string name;
    std::string identifier;

    friend bool operator==(const MidiPortInfo&, const MidiPortInfo&) = default;
};

// Receives every MIDI message that arrives on an input opened with it.
// Called on the backend's delivery thread; it must return quickly.
class MidiInputListener
{
public:
    virtual ~MidiInputListener() = default;
    virtual void handleIncomingMidiMessage(MidiInputPort* source, const juce::MidiMessage& message) = 0;
};

// The operating system's MIDI ports as the device manager sees them: list
// them, open an input with a listener, open an output (an output sends with
// sendMessageNow). JuceMidiPortBackend serves real ports;
// InMemoryMidiPortBackend serves virtual ones for tests.
class MidiPortBackend
{
public:
    // An open input. It delivers to its listener from the moment it is opened
    // until stop() or until its last owner lets it go; devices keep it open
    // as long as they live, which may be longer than the listener does, so
    // the listener's owner stops every input it opened before it goes.
    class Input : public MidiInputPort
    {
    public:
        // No delivery is running or will start once this returns. Idempotent.
        virtual void stop() = 0;
    };

    virtual ~MidiPortBackend() = default;

    // The current port lists. Called without locks held; may take a while.
    virtual std::vector<MidiPortInfo> availableInputs() = 0;
    virtual std::vector<MidiPortInfo> availableOutputs() = 0;

    // Null when the port cannot be opened (gone, or held by another program).
    virtual std::shared_ptr<Input> openInput(const MidiPortInfo& port, MidiInputListener& listener) = 0;
    virtual std::shared_ptr<MidiOutputPort> openOutput(const MidiPortInfo& port) = 0;
};

} // namespace Corvane
