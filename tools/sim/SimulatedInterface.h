#pragma once

#include "device/sysex/InMemoryMidiMessageSender.h"
#include "device/sysex/MidiPorts.h"
#include "device/sysex/SysExMessageHandler.h"
#include "tools/sim/SimBehaviour.h"
#include "tools/sim/SimResponder.h"
#include "tools/sim/SimState.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Corvane::Sim
{

// A simulated interface of either protocol generation. It takes what a
// device sends through the in-memory output port or sender it hands out,
// parses each request from its bytes, answers from its state on a thread of
// its own, and delivers every reply to the attached device's
// handleSysExMessage, parsed, as the device manager does for real hardware.
//
//   Sim::SimulatedInterface sim;
//   auto device = std::make_shared<MyDevice>(sim.makeInputPort(), sim.makeOutputPort(), "port", 0, 1);
//   sim.attach(device);
//
// Tests steer it with setBehaviour / queueBehaviour and read or change its
// state with withState.
class SimulatedInterface
{
public:
    // Idle wake-up of the simulator's thread; new requests and replies that
    // fall due wake it at once.
    static constexpr std::chrono::milliseconds idleWakeInterval{250};
    static constexpr std::size_t maxRecordedRequests = 4096;

    SimulatedInterface();
    ~SimulatedInterface();

    SimulatedInterface(const SimulatedInterface&) = delete;
    SimulatedInterface& operator=(const SimulatedInterface&) = delete;

    // Transports that lead to this interface. They stay valid after the
    // simulator is gone (they then only record).
    std::shared_ptr<InMemoryMidiOutputPort> makeOutputPort();
    std::shared_ptr<InMemoryMidiInputPort> makeInputPort();
    std::shared_ptr<InMemoryMidiMessageSender> makeSender();

    // Where replies go. The device is held weakly; while a reply is handed
    // over the simulator holds it, as the device manager does.
    void attach(std::weak_ptr<SysExMessageHandler> device);

    // The wire: every reply and notification as the bytes the interface
    // sends (F0 .. F7), unparsed, before and besides any attached device.
    // Calls come one at a time from the simulator's thread; once
    // setWire returns, the previous wire is never called again. An empty
    // function disconnects it. Do not call from inside the wire.
    void setWire(std::function<void(const std::vector<uint8_t>&)> wire);

    // The behaviour for every request from now on.
    void setBehaviour(SimBehaviour behaviour);
    // The behaviour for the next request only (several queue up in order);
    // then the standing behaviour applies again.
    void queueBehaviour(SimBehaviour behaviour);

    // Runs change on the state under the simulator's lock.
    void withState(const std::function<void(SimState&)>& change);
    SimState snapshot() const;

    // Adds a responder in front of the built-in ones.
    void addResponder(std::unique_ptr<SimResponder> responder);

    // Sends a message unasked (a notification), after delay.
    void sendUnsolicited(const juce::MidiMessage& message,
                         std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    // Feeds one message in as if a device had sent it (bytes F0 .. F7).
    void receive(const std::vector<uint8_t>& bytes);

    std::vector<std::vector<uint8_t>> requestsReceived() const;
    std::size_t requestCount() const;
    std::size_t repliesDelivered() const;

private:
    void run();
    void handleRequest(const std::vector<uint8_t>& bytes, std::unique_lock<std::mutex>& lock);
    void schedule(const juce::MidiMessage& message, std::chrono::milliseconds delay);
    void deliver(const juce::MidiMessage& message);
    // Under mutex: moves SimState::unsolicited into the outbox.
    void scheduleUnsolicited();

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool running = true;
    SimState state;
    std::vector<std::unique_ptr<SimResponder>> responders;
    SimBehaviour standing;
    std::deque<SimBehaviour> queued;
    std::deque<std::vector<uint8_t>> inbox;
    std::multimap<std::pair<std::chrono::steady_clock::time_point, uint64_t>, juce::MidiMessage> outbox;
    uint64_t nextOrder = 0;
    std::deque<std::vector<uint8_t>> recorded;
    std::size_t requests = 0;
    std::size_t delivered = 0;
    std::weak_ptr<SysExMessageHandler> device;
    std::function<void(const std::vector<uint8_t>&)> wireOut; // under deliveryMutex
    // The transports handed out reach the simulator through this inlet,
    // which the destructor closes, so a device that outlives the simulator
    // sends into nothing instead of into freed memory.
    struct Inlet
    {
        std::mutex mutex;
        SimulatedInterface* target = nullptr;
    };
    std::shared_ptr<Inlet> inlet = std::make_shared<Inlet>();
    std::mutex deliveryMutex; // one reply at a time reaches the device
    std::thread worker;
};

} // namespace Corvane::Sim
