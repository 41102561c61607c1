#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Corvane
{

// The USB MIDI seam. A device sends through a MidiOutputPort and keeps its
// MidiInputPort open for as long as it lives; it never reads from the input
// (the device manager receives and routes every message). JUCE's MidiInput
// and MidiOutput can only be made from real ports, so devices and tests work
// against these two small interfaces: the JUCE classes below wrap real ports,
// the in-memory ones serve tests and the simulated interface.

class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    // Sends one complete message at once. Called by one thread at a time
    // (the device's send thread).
    virtual void sendMessageNow(const juce::MidiMessage& message) = 0;
    virtual std::string getName() const = 0;
};

class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual std::string getName() const = 0;
};

// A real output port.
class JuceMidiOutputPort : public MidiOutputPort
{
public:
    explicit JuceMidiOutputPort(std::unique_ptr<juce::MidiOutput> port);
    void sendMessageNow(const juce::MidiMessage& message) override;
    std::string getName() const override;
    juce::MidiOutput& port() { return *output; }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

// A real input port, opened (with its callback) by whoever owns the
// callback; started here and stopped when the wrapper goes.
class JuceMidiInputPort : public MidiInputPort
{
public:
    explicit JuceMidiInputPort(std::unique_ptr<juce::MidiInput> port);
    ~JuceMidiInputPort() override;
    std::string getName() const override;
    juce::MidiInput& port() { return *input; }

private:
    std::unique_ptr<juce::MidiInput> input;
};

// An output port in memory. Every message goes to the receiver when one is
// set (the simulated interface sets itself there) and is also kept in a
// bounded record of the last messages sent, for tests to inspect.
class InMemoryMidiOutputPort : public MidiOutputPort
{
public:
    using Receiver = std::function<void(const juce::MidiMessage&)>;

    static constexpr std::size_t maxRecordedMessages = 4096;

    explicit InMemoryMidiOutputPort(std::string name = "In-memory output");

    void sendMessageNow(const juce::MidiMessage& message) override;
    std::string getName() const override { return name; }

    // Replaces the receiver; an empty function only records.
    void setReceiver(Receiver receiver);

    // The raw bytes of the messages sent so far, oldest first.
    std::vector<std::vector<uint8_t>> sentMessages() const;
    std::size_t sentCount() const;

private:
    const std::string name;
    mutable std::mutex mutex;
    Receiver receiver;
    std::deque<std::vector<uint8_t>> recorded;
    std::size_t total = 0;
};

// An input port in memory: it only has a name. Whoever plays the interface
// delivers messages to the device's handleSysExMessage directly, as the
// device manager does.
class InMemoryMidiInputPort : public MidiInputPort
{
public:
    explicit InMemoryMidiInputPort(std::string name = "In-memory input") : name(std::move(name)) {}
    std::string getName() const override { return name; }

private:
    const std::string name;
};

} // namespace Corvane
