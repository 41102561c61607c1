/*
 * Implements the port wrappers. The JUCE-backed ports forward to an open JUCE port and refuse a
 * null one. The in-memory output port records messages and forwards them for tests.
 */
#include "device/sysex/MidiPorts.h"

#include <utility>

namespace Corvane
{

JuceMidiOutputPort::JuceMidiOutputPort(std::unique_ptr<juce::MidiOutput> port) : output(std::move(port))
{
    if (output == nullptr)
        throw std::invalid_argument("JuceMidiOutputPort needs an open MIDI output");
}

void JuceMidiOutputPort::sendMessageNow(const juce::MidiMessage& message)
{
    output->sendMessageNow(message);
}

std::string JuceMidiOutputPort::getName() const
{
    return output->getName().toStdString();
}

JuceMidiInputPort::JuceMidiInputPort(std::unique_ptr<juce::MidiInput> port) : input(std::move(port))
{
    if (input == nullptr)
        throw std::invalid_argument("JuceMidiInputPort needs an open MIDI input");
    // The input delivers to its callback from the moment the wrapper exists until the wrapper's
    // destructor stops it.
    input->start();
}

JuceMidiInputPort::~JuceMidiInputPort()
{
    input->stop();
}

std::string JuceMidiInputPort::getName() const
{
    return input->getName().toStdString();
}

InMemoryMidiOutputPort::InMemoryMidiOutputPort(std::string name) : name(std::move(name)) {}

void InMemoryMidiOutputPort::sendMessageNow(const juce::MidiMessage& message)
{
    Receiver current;
    {
        std::lock_guard<std::mutex> guard(mutex);
        const auto* raw = message.getRawData();
        recorded.emplace_back(raw, raw + message.getRawDataSize());
        // At most 4096 messages are kept, and the oldest is dropped first; total still counts
        // every send, so sentCount can exceed the size of sentMessages().
        if (recorded.size() > maxRecordedMessages)
            recorded.pop_front();
        ++total;
        // The copy taken under the lock stays valid even if setReceiver replaces the receiver
        // during the call.
        current = receiver;
    }
    // The receiver runs without the port's lock, so it may send or reset.
    if (current)
        current(message);
}

void InMemoryMidiOutputPort::setReceiver(Receiver newReceiver)
{
    std::lock_guard<std::mutex> guard(mutex);
    receiver = std::move(newReceiver);
}

std::vector<std::vector<uint8_t>> InMemoryMidiOutputPort::sentMessages() const
{
    std::lock_guard<std::mutex> guard(mutex);
    // Returns a copy, so the caller can keep it while sends continue.
    return {recorded.begin(), recorded.end()};
}

std::size_t InMemoryMidiOutputPort::sentCount() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return total;
}

} // namespace Corvane
