// One request's round trip through a device's transceiver to the simulated
// interface and back over the in-memory port, and building plus parsing a
// typical message of each protocol generation.

#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/Device.h"
#include "device/sysex/NotBuiltOperations.h"
#include "device/sysex/SysEx1Message.h"
#include "device/sysex/SysEx2Message.h"
#include "tools/sim/SimulatedInterface.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <memory>

using namespace Corvane;

namespace
{

constexpr auto roundTripDeadline = std::chrono::seconds(2);

class BenchDevice : public NotBuiltOperations<Device>
{
public:
    using NotBuiltOperations<Device>::NotBuiltOperations;
    void RebootApp() override {}
};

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

void RoundTripOverInMemoryPort(benchmark::State& state)
{
    Sim::SimulatedInterface sim;
    auto device = std::make_shared<BenchDevice>(sim.makeInputPort(), sim.makeOutputPort(), "bench", 0, 1);
    sim.attach(device);
    for (auto _ : state)
    {
        auto promise = std::make_shared<std::promise<void>>();
        auto future = promise->get_future();
        device->sendMessage(portNameRequest(), [promise](std::shared_ptr<SysExMessage>) { promise->set_value(); });
        if (future.wait_for(roundTripDeadline) != std::future_status::ready)
        {
            state.SkipWithError("no reply from the simulated interface");
            break;
        }
    }
}
BENCHMARK(RoundTripOverInMemoryPort)->UseRealTime();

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
}
BENCHMARK(Gen2BuildAndParse);

void Gen1BuildAndParse(benchmark::State& state)
{
    for (auto _ : state)
    {
        SysEx1Message request;
        request.command = 0x4022;
        request.data = {1, 0, 3};
        request.transactionId = 77;
        const juce::MidiMessage wire = request.toMidiMessage();
        const SysExMessage received(wire);
        const SysEx1Message parsed(received);
        benchmark::DoNotOptimize(parsed.data.size());
    }
}
BENCHMARK(Gen1BuildAndParse);

} // namespace
