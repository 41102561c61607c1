#pragma once

#include "LogCapture.h"
#include "support/Hex.h"

#include "device/gen1/SysEx1Device.h"
#include "tools/sim/SimulatedInterface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

// A first-generation device object on the in-memory USB ports of a
// simulated interface with eight jack ports. fresh() starts over with a new
// interface and device (the device's cache starts empty again).
class Gen1Test : public ::testing::Test
{
protected:
    using SimBehaviour = Corvane::Sim::SimBehaviour;
    using SimState = Corvane::Sim::SimState;
    static constexpr auto testDeadline = std::chrono::seconds(3);

    Gen1Test() { fresh(); }
    ~Gen1Test() override { stop(); }

    void fresh()
    {
        stop();
        sim = std::make_unique<Corvane::Sim::SimulatedInterface>();
        deviceHolder =
            std::make_shared<Corvane::SysEx1Device>(sim->makeInputPort(), sim->makeOutputPort(), "sim", 0x1234, 1);
        sim->attach(deviceHolder);
    }

    Corvane::Sim::SimulatedInterface& interface() { return *sim; }
    Corvane::SysEx1Device& device() { return *deviceHolder; }
    CorvaneDevice& api() { return *deviceHolder; }

    // Changes the simulated interface's state under its lock.
    void set(const std::function<void(SimState&)>& change) { sim->withState(change); }
    SimState state() const { return sim->snapshot(); }

    // The next request is treated this way; later ones as before.
    void next(SimBehaviour behaviour) { sim->queueBehaviour(behaviour); }

    // Makes the interface answer command 0x40nn with exactly these bytes.
    void answerWith(uint8_t command, std::vector<uint8_t> payload)
    {
        set([&](SimState& s) {
            s.gen1Commands[static_cast<uint16_t>(0x4000 | command)].reply =
                [payload](SimState&, const std::vector<uint8_t>&) { return std::optional(payload); };
        });
    }

    // Payloads of the requests 40 nn that reached the interface, in order.
    std::vector<std::vector<uint8_t>> sent(uint8_t command)
    {
        std::vector<std::vector<uint8_t>> payloads;
        for (const auto& bytes : sim->requestsReceived())
        {
            const Corvane::SysExMessage request(juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size())));
            if (request.valid && request.protocol == 1 && request.command == (0x2000 | command))
                payloads.push_back(request.data);
        }
        return payloads;
    }

    std::size_t sentCountOf(uint8_t command) { return sent(command).size(); }

    // Whole frames as they reached the interface, F0 to F7.
    std::vector<std::vector<uint8_t>> sentFrames() { return sim->requestsReceived(); }

    // How many requests reached the interface before this call. Requests
    // leave in order, so once a device-name read has come back every
    // earlier request has arrived.
    std::size_t sentCountAfterBarrier()
    {
        wait(deviceHolder->GetInfo(16));
        return sim->requestCount() - 1;
    }

    template <typename T>
    T wait(std::future<T> future)
    {
        if (future.wait_for(testDeadline) != std::future_status::ready)
            throw std::runtime_error("the operation gave no answer in time");
        return future.get();
    }

    LogCapture logs;

private:
    void stop()
    {
        deviceHolder.reset();
        sim.reset();
    }

    std::unique_ptr<Corvane::Sim::SimulatedInterface> sim;
    std::shared_ptr<Corvane::SysEx1Device> deviceHolder;
};
