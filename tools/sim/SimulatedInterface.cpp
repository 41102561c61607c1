/*
 * Runs one simulated interface on a worker thread. Transports and receive push raw requests into
 * inbox under mutex and wake the worker; run handles pending requests before any due reply. Each
 * request picks a behaviour (the next queued one, else the standing one), is answered by the first
 * responder that accepts it, and its replies enter outbox ordered by due time and then by
 * scheduling order. Delivery runs without mutex held: first the wire gets the raw bytes, then the
 * attached device gets the parsed message under deliveryMutex. The shared Inlet lets handed-out
 * transports outlive the simulator.
 */
#include "tools/sim/SimulatedInterface.h"

#include "tools/sim/SimFraming.h"
#include "tools/sim/SimGen2DeviceCore.h"

#include "device/sysex/Logger.h"

#include <exception>

#include <utility>

namespace Corvane::Sim
{

SimulatedInterface::SimulatedInterface()
{
    // The defaults are installed before the worker starts, while no other thread can touch state.
    installGen2Defaults(state);
    installGen1Defaults(state);
    installGen1PortDefaults(state);
    installGen1AudioDefaults(state);
    installGen1HardwareDefaults(state);
    // Tried in order: the boot loader takes everything while it runs.
    responders.push_back(makeFirmwareResponder());
    responders.push_back(makeGen2NotificationResponder());
    responders.push_back(makeGen2AudioResponder());
    responders.push_back(makeGen2BulkResponder());
    responders.push_back(makeGen2Responder());
    responders.push_back(makeGen1Responder());
    // The inlet is opened before the worker starts; transports made later all share it.
    inlet->target = this;
    worker = std::thread([this] { run(); });
}

SimulatedInterface::~SimulatedInterface()
{
    {
        std::lock_guard<std::mutex> guard(inlet->mutex);
        // Closing the inlet first, under its mutex, waits out any transport call in progress and
        // stops new ones from reaching receive.
        inlet->target = nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(mutex);
        // running changes under mutex so the worker cannot miss it between its check and its wait.
        running = false;
    }
    wake.notify_all();
    worker.join();
}

std::shared_ptr<InMemoryMidiOutputPort> SimulatedInterface::makeOutputPort()
{
    auto port = std::make_shared<InMemoryMidiOutputPort>("Simulated interface");
    // The lambda holds the shared inlet, not this, so the port can outlive the simulator.
    port->setReceiver([inlet = inlet](const juce::MidiMessage& message) {
        std::lock_guard<std::mutex> guard(inlet->mutex);
        if (inlet->target != nullptr)
            inlet->target->receive(rawBytes(message));
    });
    return port;
}

std::shared_ptr<InMemoryMidiInputPort> SimulatedInterface::makeInputPort()
{
    return std::make_shared<InMemoryMidiInputPort>("Simulated interface");
}

std::shared_ptr<InMemoryMidiMessageSender> SimulatedInterface::makeSender()
{
    auto sender = std::make_shared<InMemoryMidiMessageSender>();
    sender->setReceiver([inlet = inlet](const std::vector<uint8_t>& bytes) {
        std::lock_guard<std::mutex> guard(inlet->mutex);
        if (inlet->target != nullptr)
            inlet->target->receive(bytes);
    });
    return sender;
}

void SimulatedInterface::attach(std::weak_ptr<SysExMessageHandler> handler)
{
    std::lock_guard<std::mutex> guard(mutex);
    device = std::move(handler);
}

void SimulatedInterface::setWire(std::function<void(const std::vector<uint8_t>&)> wire)
{
    std::lock_guard<std::mutex> guard(deliveryMutex);
    wireOut = std::move(wire);
}

void SimulatedInterface::setBehaviour(SimBehaviour behaviour)
{
    std::lock_guard<std::mutex> guard(mutex);
    standing = behaviour;
}

void SimulatedInterface::queueBehaviour(SimBehaviour behaviour)
{
    std::lock_guard<std::mutex> guard(mutex);
    queued.push_back(behaviour);
}

void SimulatedInterface::withState(const std::function<void(SimState&)>& change)
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        change(state);
        // Unsolicited messages the change queued go to the outbox under the same lock; the wake
        // follows once the lock is released.
        scheduleUnsolicited();
    }
    wake.notify_all();
}

void SimulatedInterface::scheduleUnsolicited()
{
    for (const auto& bytes : state.unsolicited)
        schedule(juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size())), std::chrono::milliseconds(0));
    state.unsolicited.clear();
}

SimState SimulatedInterface::snapshot() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return state;
}

void SimulatedInterface::addResponder(std::unique_ptr<SimResponder> responder)
{
    std::lock_guard<std::mutex> guard(mutex);
    // Inserting at the front makes an added responder win over the built-ins and over responders
    // added before it.
    responders.insert(responders.begin(), std::move(responder));
}

void SimulatedInterface::sendUnsolicited(const juce::MidiMessage& message, std::chrono::milliseconds delay)
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        schedule(message, delay);
    }
    wake.notify_all();
}

void SimulatedInterface::receive(const std::vector<uint8_t>& bytes)
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        inbox.push_back(bytes);
    }
    wake.notify_all();
}

std::vector<std::vector<uint8_t>> SimulatedInterface::requestsReceived() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return {recorded.begin(), recorded.end()};
}

std::size_t SimulatedInterface::requestCount() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return requests;
}

std::size_t SimulatedInterface::repliesDelivered() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return delivered;
}

void SimulatedInterface::schedule(const juce::MidiMessage& message, std::chrono::milliseconds delay)
{
    // The sequence number breaks ties: two replies due at the same instant leave in the order they
    // were scheduled.
    outbox.emplace(std::make_pair(std::chrono::steady_clock::now() + delay, nextOrder++), message);
}

void SimulatedInterface::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (running)
    {
        // Requests come before deliveries; continue re-checks everything after each step.
        if (!inbox.empty())
        {
            auto bytes = std::move(inbox.front());
            inbox.pop_front();
            handleRequest(bytes, lock);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!outbox.empty() && outbox.begin()->first.first <= now)
        {
            const juce::MidiMessage message = outbox.begin()->second;
            outbox.erase(outbox.begin());
            // The lock is released for delivery, so a device handler that sends again, reaching
            // receive through the inlet, does not wait on this lock.
            lock.unlock();
            deliver(message);
            lock.lock();
            continue;
        }
        // The wait ends at the earliest due reply or after idleWakeInterval, whichever is sooner;
        // an early wake just loops.
        const auto until = outbox.empty() ? now + idleWakeInterval
                                          : std::min(outbox.begin()->first.first, now + idleWakeInterval);
        wake.wait_until(lock, until);
    }
}

void SimulatedInterface::handleRequest(const std::vector<uint8_t>& bytes, std::unique_lock<std::mutex>&)
{
    // Silent and unanswered requests are still recorded and counted; at 4097 entries the oldest is
    // dropped.
    recorded.push_back(bytes);
    if (recorded.size() > maxRecordedRequests)
        recorded.pop_front();
    ++requests;

    SimRequest request{bytes, SysExMessage(juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size())))};

    // A queued behaviour is used up by the next request even when no responder accepts it.
    SimBehaviour behaviour = standing;
    if (!queued.empty())
    {
        behaviour = queued.front();
        queued.pop_front();
    }
    // On this path and the no-responder path, pending state.unsolicited messages wait for a later
    // request or withState.
    if (behaviour.kind == SimBehaviour::Kind::Silent)
        return;

    SimResponder* responder = nullptr;
    for (auto& candidate : responders)
    {
        if (candidate->accepts(request, state))
        {
            responder = candidate.get();
            break;
        }
    }
    if (responder == nullptr)
        return; // nothing of ours: a real interface ignores it too

    // A reply the writer refuses (a table entry too long for a block) costs
    // this request its answer, never the simulator's thread.
    std::vector<juce::MidiMessage> replies;
    try
    {
        replies = behaviour.kind == SimBehaviour::Kind::Error
                      ? responder->respondWithError(request, state, behaviour.errorCode)
                      : responder->respond(request, state);
    }
    catch (const std::exception& error)
    {
        logf(LogLevel::WARN, "Simulated interface could not answer a request: {}", error.what());
        return;
    }
    for (const auto& reply : replies)
    {
        if (behaviour.kind == SimBehaviour::Kind::Malformed)
        {
            // Malformed replaces each reply with its torn form, or drops it when withTornBody
            // returns nothing.
            if (auto torn = withTornBody(rawBytes(reply)))
                schedule(juce::MidiMessage(torn->data(), static_cast<int>(torn->size())), behaviour.delay);
            continue;
        }
        schedule(reply, behaviour.delay);
    }
    // With a zero reply delay the unsolicited messages share the replies' due time and follow them
    // by sequence number.
    scheduleUnsolicited();
}

void SimulatedInterface::deliver(const juce::MidiMessage& message)
{
    {
        // The wire carries whatever the interface sends, parsable or not.
        std::lock_guard<std::mutex> guard(deliveryMutex);
        // The wire gets every message first, even with no device attached or when the bytes do not
        // parse.
        if (wireOut)
            wireOut(rawBytes(message));
    }
    std::shared_ptr<SysExMessageHandler> target;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // The strong reference taken here keeps the device alive for the whole handler call.
        target = device.lock();
    }
    // As the device manager: a message that does not parse, or names no
    // device, reaches nobody.
    const SysExMessage parsed(message);
    if (target == nullptr || !parsed.valid || parsed.deviceId() == 0)
        return;
    {
        // The same mutex guards the wire, so setWire waits for a handler call in progress.
        std::lock_guard<std::mutex> guard(deliveryMutex);
        target->handleSysExMessage(parsed);
    }
    std::lock_guard<std::mutex> guard(mutex);
    // delivered counts only messages that reached a device handler.
    ++delivered;
}

} // namespace Corvane::Sim
