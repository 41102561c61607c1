#pragma once

// A second-generation device attached to the simulated interface over USB,
// with the helpers the device's tests share: the requests it sent (parsed),
// bounded waits on futures and on the simulator, and captured log lines.

#include "device/gen2/SysEx2Device.h"
#include "device/sysex/CorvaneConfig.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/SXType.h"
#include "device/sysex/SysEx2Message.h"
#include "device/sysex/SysExMessage.h"
#include "support/BrokenPromise.h"
#include "support/Hex.h"
#include "tools/sim/SimGen2DeviceCore.h"
#include "tools/sim/SimulatedInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Gen2Test
{

using namespace std::chrono_literals;
using Corvane::SysEx2Device;
using Corvane::SysEx2Message;
using Corvane::Sim::SimBehaviour;

// Long enough for a healthy answer on a loaded machine; short enough that a
// missing answer fails fast.
constexpr auto answerDeadline = 2000ms;
// How long a test waits to be sure that something did not happen.
constexpr auto quietPeriod = 100ms;
// A composite wait (200 ms) plus generous scheduling slack.
constexpr auto compositeBound = 1500ms;

struct LogLine
{
    int level;
    std::string text;
};

// Every library line for the life of one test.
class CapturedLog
{
public:
    CapturedLog()
    {
        CorvaneConfig::setLogCallback([this](int level, const char* text) {
            std::lock_guard<std::mutex> guard(lock);
            lines.push_back({level, text});
        });
    }
    ~CapturedLog() { CorvaneConfig::setLogCallback(nullptr); }

    std::vector<LogLine> all() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }

    // Lines at level that contain every one of the fragments.
    size_t count(int level, std::initializer_list<std::string> fragments) const
    {
        size_t n = 0;
        for (const auto& line : all())
        {
            bool matches = line.level == level;
            for (const auto& fragment : fragments)
                matches = matches && line.text.find(fragment) != std::string::npos;
            n += matches ? 1 : 0;
        }
        return n;
    }

    size_t count(int level) const
    {
        size_t n = 0;
        for (const auto& line : all())
            n += line.level == level ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex lock;
    std::vector<LogLine> lines;
};

constexpr int levelInfo = 2;
constexpr int levelWarn = 3;
constexpr int levelError = 4;

class Bench
{
public:
    Bench()
    {
        device = std::make_shared<SysEx2Device>(sim.makeInputPort(), sim.makeOutputPort(), "Simulated port", 0, 1);
        sim.attach(device);
    }

    // Every request the simulator received, parsed.
    std::vector<SysEx2Message> requests() const
    {
        std::vector<SysEx2Message> parsed;
        for (const auto& bytes : sim.requestsReceived())
            parsed.emplace_back(Corvane::SysExMessage(juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()))));
        return parsed;
    }

    // The body bytes (opcode onwards) of request k.
    std::vector<uint8_t> body(size_t k) const
    {
        auto all = requests();
        if (k >= all.size())
            return {};
        return all[k].serializeBody();
    }

    bool waitForRequests(size_t n, std::chrono::milliseconds deadline = answerDeadline) const
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (sim.requestCount() < n)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    bool waitForReplies(size_t n, std::chrono::milliseconds deadline = answerDeadline) const
    {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (sim.repliesDelivered() < n)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // The request count after the device has had time to send whatever it
    // was going to send.
    size_t settledRequestCount() const
    {
        std::this_thread::sleep_for(quietPeriod);
        return sim.requestCount();
    }

    Corvane::Sim::SimulatedInterface sim;
    std::shared_ptr<SysEx2Device> device;
};

template <typename T>
bool readyWithin(std::future<T>& future, std::chrono::milliseconds deadline = answerDeadline)
{
    return future.wait_for(deadline) == std::future_status::ready;
}

// The value of a future that must be ready within the deadline.
template <typename T>
T valueOf(std::future<T> future, std::chrono::milliseconds deadline = answerDeadline)
{
    if (!readyWithin(future, deadline))
        throw std::runtime_error("no answer within the deadline");
    return future.get();
}

// True when the future ends in a broken promise within the deadline.
template <typename T>
bool endsBroken(std::future<T> future, std::chrono::milliseconds deadline = answerDeadline)
{
    return TestSupport::endsInBrokenPromise(future, deadline);
}

// Polls condition until it holds or the deadline passes.
template <typename F>
bool eventually(F condition, std::chrono::milliseconds deadline = answerDeadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Stops the clock around one call.
template <typename F>
std::chrono::milliseconds timed(F&& call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

} // namespace Gen2Test

namespace Gen2Test
{

// Answers the next second-generation request of one data type that asks for
// one parameter with a reply of the test's making: RetParmVal (or another
// opcode) holding exactly the given values, or no value block at all.
// Once used it steps aside, so later requests reach the simulator's tables.
class ReplyOverride : public Corvane::Sim::SimResponder
{
public:
    ReplyOverride(int dataType, uint8_t parameter, std::optional<std::map<uint8_t, std::vector<uint8_t>>> values,
                  int opcode = Corvane::RetParmVal)
        : dataType(dataType), parameter(parameter), values(std::move(values)), opcode(opcode)
    {
    }

    bool accepts(const Corvane::Sim::SimRequest& request, const Corvane::Sim::SimState&) const override
    {
        if (used || request.parsed.protocol != 2)
            return false;
        const SysEx2Message message(request.parsed);
        if (!message.valid || message.opcode != Corvane::GetParmVal || message.dataType != dataType)
            return false;
        auto found = message.blocks.find(Corvane::DataBlockParmList::blockType);
        if (found == message.blocks.end())
            return false;
        auto list = std::dynamic_pointer_cast<Corvane::DataBlockParmList>(found->second);
        return list && std::find(list->parmIds.begin(), list->parmIds.end(), parameter) != list->parmIds.end();
    }

    std::vector<juce::MidiMessage> respond(const Corvane::Sim::SimRequest& request,
                                           Corvane::Sim::SimState& state) override
    {
        used = true;
        const SysEx2Message message(request.parsed);
        SysEx2Message reply;
        reply.productId = state.productId;
        reply.serialNo = state.serialNo;
        reply.sessionId = message.sessionId;
        reply.transactionId = message.transactionId;
        reply.opcode = opcode;
        reply.dataType = message.dataType;
        if (values)
        {
            auto block = std::make_shared<Corvane::DataBlockParmVal>();
            block->values = *values;
            reply.blocks[Corvane::DataBlockParmVal::blockType] = block;
        }
        return {reply.toMidiMessage()};
    }

    std::vector<juce::MidiMessage> respondWithError(const Corvane::Sim::SimRequest& request,
                                                    Corvane::Sim::SimState& state, uint8_t) override
    {
        return respond(request, state);
    }

private:
    int dataType;
    uint8_t parameter;
    std::optional<std::map<uint8_t, std::vector<uint8_t>>> values;
    int opcode;
    bool used = false;
};

inline void overrideReply(Bench& bench, int dataType, uint8_t parameter,
                          std::optional<std::map<uint8_t, std::vector<uint8_t>>> values,
                          int opcode = Corvane::RetParmVal)
{
    bench.sim.addResponder(std::make_unique<ReplyOverride>(dataType, parameter, std::move(values), opcode));
}

} // namespace Gen2Test
