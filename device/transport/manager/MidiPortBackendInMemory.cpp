/*
 * Serves virtual MIDI ports from memory. The backend keeps its ports in a list under its own
 * mutex. Opening an input finds a port by name, identifier and direction, wraps the listener in an
 * OpenInput and registers a weak reference with the port. Opening an output links a new output
 * port to the port's hostSent. Each port fans what the interface says out to its live inputs, and
 * records what the host sends before passing it on. Removing a port marks it absent, after which
 * both directions drop everything.
 */
#include "device/transport/manager/MidiPortBackendInMemory.h"

#include <algorithm>

namespace Corvane
{

// An input the host opened on a virtual port. Delivery holds its lock while
// the listener runs, so stop() returns only when no delivery is under way.
class InMemoryMidiPortBackend::VirtualPort::OpenInput : public MidiPortBackend::Input
{
public:
    OpenInput(std::string name, MidiInputListener& listener) : name(std::move(name)), listener(&listener) {}

    // Clearing under the lock that deliver holds makes this wait for a listener call already
    // running; later deliveries find null and do nothing.
    void stop() override
    {
        std::lock_guard<std::mutex> guard(mutex);
        listener = nullptr;
    }

    std::string getName() const override { return name; }

    void deliver(const juce::MidiMessage& message)
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (listener != nullptr)
            listener->handleIncomingMidiMessage(this, message);
    }

private:
    const std::string name;
    std::mutex mutex;
    MidiInputListener* listener;
};

InMemoryMidiPortBackend::VirtualPort::VirtualPort(MidiPortInfo info, bool withInput, bool withOutput)
    : portInfo(std::move(info)), input(withInput), output(withOutput)
{
}

bool InMemoryMidiPortBackend::VirtualPort::isPresent() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return present;
}

// Gathers the live inputs under the port lock, then hands the message over outside it, so a
// listener may call back into this port without blocking. Inputs whose last owner has let go fail
// to lock and are skipped.
void InMemoryMidiPortBackend::VirtualPort::deliver(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return;
    std::vector<std::shared_ptr<OpenInput>> targets;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (!present)
            return;
        for (const auto& weak : inputs)
            if (auto opened = weak.lock())
                targets.push_back(std::move(opened));
    }
    const juce::MidiMessage message(bytes.data(), static_cast<int>(bytes.size()));
    for (const auto& target : targets)
        target->deliver(message);
}

void InMemoryMidiPortBackend::VirtualPort::setReceiver(Receiver newReceiver)
{
    // Declared before the guard, so the old receiver is destroyed after the lock is released,
    // never while it is held.
    Receiver previous;
    std::lock_guard<std::mutex> guard(mutex);
    previous = std::exchange(receiver, std::move(newReceiver));
}

std::vector<std::vector<uint8_t>> InMemoryMidiPortBackend::VirtualPort::sentByHost() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return {recorded.begin(), recorded.end()};
}

void InMemoryMidiPortBackend::VirtualPort::hostSent(const juce::MidiMessage& message)
{
    const auto* raw = message.getRawData();
    std::vector<uint8_t> bytes(raw, raw + message.getRawDataSize());
    Receiver current;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (!present)
            return;
        recorded.push_back(bytes);
        // Keeps the record bounded: the 4097th message grows it to 4097 entries and the oldest is
        // dropped, leaving 4096.
        if (recorded.size() > maxRecordedMessages)
            recorded.pop_front();
        current = receiver;
    }
    // Outside the lock: the interface may answer at once, on this thread.
    if (current)
        current(bytes);
}

// Only the weak references go. Open inputs live on with their owners, but deliver returns before
// reaching them because present is false.
void InMemoryMidiPortBackend::VirtualPort::pullOut()
{
    std::lock_guard<std::mutex> guard(mutex);
    present = false;
    inputs.clear();
}

void InMemoryMidiPortBackend::VirtualPort::track(const std::shared_ptr<OpenInput>& opened)
{
    std::lock_guard<std::mutex> guard(mutex);
    // Pruning on each open keeps the list from growing with inputs that were already released.
    std::erase_if(inputs, [](const std::weak_ptr<OpenInput>& weak) { return weak.expired(); });
    inputs.push_back(opened);
}

std::shared_ptr<InMemoryMidiPortBackend::VirtualPort>
InMemoryMidiPortBackend::addPort(const std::string& name, const std::string& identifier, bool withInput,
                                 bool withOutput)
{
    auto port = std::make_shared<VirtualPort>(MidiPortInfo{name, identifier}, withInput, withOutput);
    std::lock_guard<std::mutex> guard(mutex);
    ports.push_back(port);
    return port;
}

// The backend lock is released before pullOut takes the port lock, so the two are never held
// together here.
void InMemoryMidiPortBackend::removePort(const std::shared_ptr<VirtualPort>& port)
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::erase(ports, port);
    }
    if (port)
        port->pullOut();
}

std::size_t InMemoryMidiPortBackend::inputsOpened() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return inputCount;
}

std::size_t InMemoryMidiPortBackend::outputsOpened() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return outputCount;
}

std::vector<MidiPortInfo> InMemoryMidiPortBackend::availableInputs()
{
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<MidiPortInfo> list;
    for (const auto& port : ports)
        if (port->hasInput())
            list.push_back(port->info());
    return list;
}

std::vector<MidiPortInfo> InMemoryMidiPortBackend::availableOutputs()
{
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<MidiPortInfo> list;
    for (const auto& port : ports)
        if (port->hasOutput())
            list.push_back(port->info());
    return list;
}

// Callers hold mutex. The first port whose name and identifier both match and that has the wanted
// direction wins; addPort does not refuse duplicates.
std::shared_ptr<InMemoryMidiPortBackend::VirtualPort> InMemoryMidiPortBackend::find(const MidiPortInfo& wanted,
                                                                                    bool wantInput) const
{
    for (const auto& port : ports)
        if (port->info() == wanted && (wantInput ? port->hasInput() : port->hasOutput()))
            return port;
    return nullptr;
}

std::shared_ptr<MidiPortBackend::Input> InMemoryMidiPortBackend::openInput(const MidiPortInfo& wanted,
                                                                           MidiInputListener& listener)
{
    std::shared_ptr<VirtualPort> port;
    {
        std::lock_guard<std::mutex> guard(mutex);
        port = find(wanted, true);
        if (port == nullptr)
            return nullptr;
        // Counted only when a port was found, so failed opens do not show in inputsOpened.
        ++inputCount;
    }
    auto opened = std::make_shared<VirtualPort::OpenInput>(wanted.name, listener);
    // An input opened on a port pulled out meanwhile is still tracked, but deliver checks present
    // first and never reaches it.
    port->track(opened);
    return opened;
}

std::shared_ptr<MidiOutputPort> InMemoryMidiPortBackend::openOutput(const MidiPortInfo& wanted)
{
    std::shared_ptr<VirtualPort> port;
    {
        std::lock_guard<std::mutex> guard(mutex);
        port = find(wanted, false);
        if (port == nullptr)
            return nullptr;
        ++outputCount;
    }
    auto opened = std::make_shared<InMemoryMidiOutputPort>(wanted.name);
    // A weak pointer, so the output never keeps a port alive; once the port is gone, sends on this
    // output are dropped.
    opened->setReceiver([weak = std::weak_ptr<VirtualPort>(port)](const juce::MidiMessage& message) {
        if (auto target = weak.lock())
            target->hostSent(message);
    });
    return opened;
}

} // namespace Corvane
