// One request's round trip through a device's transceiver to the simulated
// interface and back over the in-memory port, beside a bare ring of three
// threads handing one token on (the least those hand-offs cost), and
// building plus parsing a typical message of each protocol generation
// beside a copy of its bytes.

#include "BenchFloor.h"

#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/Device.h"
#include "device/sysex/NotBuiltOperations.h"
#include "device/sysex/SysEx1Message.h"
#include "device/sysex/SysEx2Message.h"
#include "tools/sim/SimulatedInterface.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Corvane;

namespace
{

// Bounds both the ring's hand-off and the device's reply, so a lost token or reply ends the wait
// instead of hanging.
constexpr auto roundTripDeadline = std::chrono::seconds(2);

// A Device with its operations from NotBuiltOperations and a RebootApp that does nothing, built on
// the simulated interface's ports.
class BenchDevice : public NotBuiltOperations<Device>
{
public:
    using NotBuiltOperations<Device>::NotBuiltOperations;
    void RebootApp() override {}
};

// The request for the round trip and the base of Gen2BuildAndParse: opcode 0x03, data type 2, and
// parameter ids 3 and 4 in block slot 3.
std::shared_ptr<SysEx2Message> portNameRequest()
{
    auto message = std::make_shared<SysEx2Message>();
    message->opcode = 0x03;
    message->dataType = 2;
    auto list = std::make_shared<DataBlockParmList>();
    list->parmIds = {3, 4};
    message->blocks[3] = list;
    return message;
}

// Three threads in a ring: the caller hands a token to the first, each
// hands it to the next, the last fulfils the caller's promise.
class ThreadRing
{
public:
    static constexpr size_t size = 3;

    ThreadRing()
    {
        for (size_t i = 0; i < size; ++i)
            threads[i] = std::thread([this, i] { run(i); });
    }
    // Stop is set under each stage's lock, so the waiting predicate sees it. Run tests it before
    // the token, so a token still held is dropped. Joining here ends the threads before the stages
    // are destroyed.
    ~ThreadRing()
    {
        for (auto& stage : stages)
        {
            {
                std::lock_guard<std::mutex> guard(stage.mutex);
                stage.stopping = true;
            }
            stage.wake.notify_one();
        }
        for (auto& thread : threads)
            thread.join();
    }

    // True only once stage 2 has set the promise within the deadline.
    bool roundTrip()
    {
        std::promise<void> done;
        auto future = done.get_future();
        handTo(0, &done);
        return future.wait_for(roundTripDeadline) == std::future_status::ready;
    }

private:
    struct Stage
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::promise<void>* token = nullptr;
        bool stopping = false;
    };

    // Because the waiter's predicate tests the token, a notify sent before the thread starts
    // waiting is not lost.
    void handTo(size_t i, std::promise<void>* token)
    {
        {
            std::lock_guard<std::mutex> guard(stages[i].mutex);
            stages[i].token = token;
        }
        stages[i].wake.notify_one();
    }

    void run(size_t i)
    {
        auto& stage = stages[i];
        for (;;)
        {
            std::promise<void>* token = nullptr;
            {
                std::unique_lock<std::mutex> lock(stage.mutex);
                stage.wake.wait(lock, [&] { return stage.stopping || stage.token != nullptr; });
                if (stage.stopping)
                    return;
                // Clearing the slot lets the stage wait for the next token; stages 0 and 1 pass it
                // on, and stage 2 fulfils the promise.
                token = std::exchange(stage.token, nullptr);
            }
            if (i + 1 < size)
                handTo(i + 1, token);
            else
                token->set_value();
        }
    }

    std::array<Stage, size> stages;
    std::array<std::thread, size> threads;
};

// The least work a build-and-parse does: copy the message's bytes.
double copyFloor(const juce::MidiMessage& message)
{
    return BenchFloor::copyFloor({message.getRawData(), static_cast<size_t>(message.getRawDataSize())});
}

void RoundTripOverInMemoryPort(benchmark::State& state)
{
    // The ring is measured and its threads joined before the simulated interface exists, so they
    // never compete with the measured loop.
    double floor = 0;
    {
        ThreadRing ring;
        floor = BenchFloor::secondsPerCall([&] { return ring.roundTrip(); });
    }
    Sim::SimulatedInterface sim;
    auto device = std::make_shared<BenchDevice>(sim.makeInputPort(), sim.makeOutputPort(), "bench", 0, 1);
    sim.attach(device);
    for (auto _ : state)
    {
        // The callback holds a copy of the shared pointer, so the promise outlives this iteration
        // if a reply arrives late. Only the reply's arrival counts.
        auto promise = std::make_shared<std::promise<void>>();
        auto future = promise->get_future();
        device->sendMessage(portNameRequest(), [promise](std::shared_ptr<SysExMessage>) { promise->set_value(); });
        if (future.wait_for(roundTripDeadline) != std::future_status::ready)
        {
            state.SkipWithError("no reply from the simulated interface");
            break;
        }
    }
    BenchFloor::setFloor(state, floor);
    // About as fast as the bare hand-offs; held there.
    BenchFloor::setGoalRatio(state, 1.5);
}
BENCHMARK(RoundTripOverInMemoryPort)->UseRealTime();

// Each pass adds an argument block in slot 4, encodes, wraps the bytes as a SysExMessage and
// parses them back; DoNotOptimize keeps the parse. The floor copies the request without the
// argument block.
void Gen2BuildAndParse(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto request = portNameRequest();
        auto args = std::make_shared<DataBlockArgVal>();
        args->args = {{1, 2}, {2, 0}};
        request->blocks[4] = args;
        request->transactionId = 1234;
        const juce::MidiMessage wire = request->toMidiMessage();
        const SysExMessage received(wire);
        const SysEx2Message parsed(received);
        benchmark::DoNotOptimize(parsed.valid);
    }
    BenchFloor::setFloor(state, copyFloor(portNameRequest()->toMidiMessage()));
}
BENCHMARK(Gen2BuildAndParse);

SysEx1Message gen1Request()
{
    SysEx1Message request;
    request.command = 0x4022;
    request.data = {1, 0, 3};
    request.transactionId = 77;
    return request;
}

// The same build, encode, wrap and parse as the second generation, for the request gen1Request
// makes.
void Gen1BuildAndParse(benchmark::State& state)
{
    for (auto _ : state)
    {
        const SysEx1Message request = gen1Request();
        const juce::MidiMessage wire = request.toMidiMessage();
        const SysExMessage received(wire);
        const SysEx1Message parsed(received);
        benchmark::DoNotOptimize(parsed.data.size());
    }
    BenchFloor::setFloor(state, copyFloor(gen1Request().toMidiMessage()));
}
BENCHMARK(Gen1BuildAndParse);

} // namespace
