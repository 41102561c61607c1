#pragma once

#include "device/transport/manager/MidiPortBackend.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Corvane
{

// Virtual MIDI ports for tests: ports can be plugged in (addPort) and pulled
// out (removePort) while a device manager scans them. Each virtual port
// stands for one interface's port pair: the host's output sends to the
// interface (the receiver), and what the interface says (deliver) arrives on
// every input the host has open on the port. tools/sim links a simulated
// interface to a port (Sim::SimPortLink).
class InMemoryMidiPortBackend : public MidiPortBackend
{
public:
    class VirtualPort;

    // A port with an input, an output or both.
    std::shared_ptr<VirtualPort> addPort(const std::string& name, const std::string& identifier,
                                         bool withInput = true, bool withOutput = true);
    // Pulls the port out: it leaves the lists, its open inputs fall silent
    // and what the host still sends on it goes nowhere, as with an unplugged
    // cable. Handles kept elsewhere stay valid.
    void removePort(const std::shared_ptr<VirtualPort>& port);

    // How many inputs and outputs the host has opened so far (ever).
    std::size_t inputsOpened() const;
    std::size_t outputsOpened() const;

    std::vector<MidiPortInfo> availableInputs() override;
    std::vector<MidiPortInfo> availableOutputs() override;
    std::shared_ptr<Input> openInput(const MidiPortInfo& port, MidiInputListener& listener) override;
    std::shared_ptr<MidiOutputPort> openOutput(const MidiPortInfo& port) override;

private:
    std::shared_ptr<VirtualPort> find(const MidiPortInfo& port, bool wantInput) const;

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<VirtualPort>> ports;
    std::size_t inputCount = 0;
    std::size_t outputCount = 0;
};

class InMemoryMidiPortBackend::VirtualPort : public std::enable_shared_from_this<VirtualPort>
{
public:
    using Receiver = std::function<void(const std::vector<uint8_t>& bytes)>;

    static constexpr std::size_t maxRecordedMessages = 4096;

    VirtualPort(MidiPortInfo info, bool withInput, bool withOutput);

    const MidiPortInfo& info() const { return portInfo; }
    bool hasInput() const { return input; }
    bool hasOutput() const { return output; }
    bool isPresent() const;

    // The interface sends one message: every input open on this port hands it
    // to its listener, on the calling thread. Nothing happens once the port
    // is pulled out.
    void deliver(const std::vector<uint8_t>& bytes);

    // Where the host's messages on this port go; empty only records them.
    void setReceiver(Receiver receiver);
    // What the host has sent on this port, oldest first (bounded record).
    std::vector<std::vector<uint8_t>> sentByHost() const;

private:
    friend class InMemoryMidiPortBackend;
    class OpenInput;

    void hostSent(const juce::MidiMessage& message);
    void pullOut();
    void track(const std::shared_ptr<OpenInput>& opened);

    const MidiPortInfo portInfo;
    const bool input;
    const bool output;
    mutable std::mutex mutex;
    bool present = true;
    Receiver receiver;
    std::deque<std::vector<uint8_t>> recorded;
    std::vector<std::weak_ptr<OpenInput>> inputs;
};

} // namespace Corvane
