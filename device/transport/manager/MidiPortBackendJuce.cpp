#include "device/transport/manager/MidiPortBackendJuce.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <mutex>

namespace Corvane
{
namespace
{

std::vector<MidiPortInfo> toPortInfos(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    std::vector<MidiPortInfo> ports;
    ports.reserve(static_cast<size_t>(devices.size()));
    for (const auto& device : devices)
        ports.push_back({device.name.toStdString(), device.identifier.toStdString()});
    return ports;
}

// One open input: JUCE calls it on its MIDI thread, and it forwards to the
// listener until stopped. The listener pointer is cleared under a lock that
// every delivery holds, so once stop() returns no delivery can reach a
// listener that is about to go, whatever JUCE's own stop guarantees.
class JuceInput : public MidiPortBackend::Input, private juce::MidiInputCallback
{
public:
    JuceInput(std::string name, MidiInputListener& listener) : name(std::move(name)), listener(&listener) {}

    ~JuceInput() override
    {
        stop();
        port.reset();
    }

    bool open(const std::string& identifier)
    {
        auto opened = juce::MidiInput::openDevice(juce::String::fromUTF8(identifier.c_str()), this);
        if (opened == nullptr)
            return false;
        port = std::make_unique<JuceMidiInputPort>(std::move(opened)); // starts delivery
        return true;
    }

    void stop() override
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            listener = nullptr;
        }
        if (port)
            port->port().stop();
    }

    std::string getName() const override { return name; }

private:
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (listener != nullptr)
            listener->handleIncomingMidiMessage(this, message);
    }

    const std::string name;
    std::mutex mutex;
    MidiInputListener* listener;
    std::unique_ptr<JuceMidiInputPort> port;
};

} // namespace

std::vector<MidiPortInfo> JuceMidiPortBackend::availableInputs()
{
    return toPortInfos(juce::MidiInput::getAvailableDevices());
}

std::vector<MidiPortInfo> JuceMidiPortBackend::availableOutputs()
{
    return toPortInfos(juce::MidiOutput::getAvailableDevices());
}

std::shared_ptr<MidiPortBackend::Input> JuceMidiPortBackend::openInput(const MidiPortInfo& port,
                                                                       MidiInputListener& listener)
{
    auto input = std::make_shared<JuceInput>(port.name, listener);
    if (!input->open(port.identifier))
        return nullptr;
    return input;
}

std::shared_ptr<MidiOutputPort> JuceMidiPortBackend::openOutput(const MidiPortInfo& port)
{
    auto opened = juce::MidiOutput::openDevice(juce::String::fromUTF8(port.identifier.c_str()));
    if (opened == nullptr)
        return nullptr;
    return std::make_shared<JuceMidiOutputPort>(std::move(opened));
}

} // namespace Corvane
