#pragma once

// What the panel-button, CC-processor and MIDI-processor operations share:
// reading one parameter of a reply without inventing a value, refusing a
// write, and the free functions the algorithm and capacity operations use.

#include "device/gen2/FeatureRequest.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/Logger.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace Corvane
{

// The algorithm of one side of a port (parameter 20 input, 21 output).
std::future<int> ampAlgorithmGet(SysEx2Device* device, int port, unsigned char parameter);
// Writes exactly the features 0 to 4 of the side, then the algorithm.
// False, with nothing written, when the features are not acknowledged
// within SysEx2Device::algorithmFeatureWait.
std::future<bool> ampAlgorithmSet(SysEx2Device* device, int port, unsigned char parameter, int value, bool input);
// One number of the interface's MIDI information.
std::future<int> midiInfoInt(SysEx2Device* device, unsigned char parameter);

// Argument numbers travel as one 7-bit byte.
constexpr int largestArgument = 0x7F;

// Why an argument cannot be carried; nothing when it can.
inline std::optional<std::string> argumentRefusal(const char* what, int value)
{
    if (value < 0 || value > largestArgument)
        return std::string(what) + " " + std::to_string(value) + " is outside 0 to 127";
    return std::nullopt;
}

// For readers: an argument that cannot be carried is the caller's error.
inline void requireArgument(const char* what, int value)
{
    if (auto refusal = argumentRefusal(what, value))
        throw std::out_of_range(*refusal + ", the range one argument byte carries");
}

// The parameter values of a reply. A reply without any (an Ack, a
// refusal, a reply that does not parse) states no setting: it is logged under operation and gives
// nothing, because a record made up in its place would reach the page as
// the interface's and be written back.
inline const DataBlockParmVal* statedValues(const SysEx2Message& reply, const char* operation)
{
    // A reply that did not parse whole may hold a block cut short.
    auto found = reply.blocks.find(DataBlockParmVal::blockType);
    const auto* values = !reply.valid || found == reply.blocks.end()
                             ? nullptr
                             : dynamic_cast<const DataBlockParmVal*>(found->second.get());
    if (values == nullptr)
    {
        defaultLogger.with("response type", reply.opcode)
            .with("error code", static_cast<int>(reply.errorCode))
            .errorLine(std::string(operation) + " got a reply without parameter values");
    }
    return values;
}

template <typename T>
std::future<T> SysEx2Device::askParameter(const std::shared_ptr<SysEx2Message>& request, uint8_t parameter,
                                          std::function<T(const std::vector<uint8_t>&)> decode,
                                          const char* operation)
{
    return ask<T>(request, [parameter, decode = std::move(decode),
                            operation](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<T> {
        const DataBlockParmVal* values = statedValues(*reply, operation);
        if (values == nullptr)
            return std::nullopt;
        auto found = values->values.find(parameter);
        static const std::vector<uint8_t> absent;
        return decode(found == values->values.end() ? absent : found->second);
    });
}

} // namespace Corvane
