#pragma once

#include "RecordedArguments.h"

#include <functional>
#include <string>
#include <vector>

// One waiting operation of the tables, as a row: the request's parameters,
// the device operation it must call, the value the device answers, and what
// must arrive at the device and in the reply.
namespace ApiTest
{

using Corvane::ProgrammableDevice;
using Parameters = std::vector<CefRefPtr<CefValue>>;

struct OperationCase
{
    std::string operation;
    Parameters parameters;
    std::function<Corvane::Programmable::OperationSlot&(ProgrammableDevice&)> slot;
    std::function<void(ProgrammableDevice&)> answer;
    std::function<std::string(ProgrammableDevice&)> arguments;
    std::string expectedArguments;
    std::string expectedReply;
};

template <auto Slot, typename Value>
OperationCase row(std::string operation, Parameters parameters, Value value, std::string expectedArguments,
                  std::string expectedReply)
{
    return {std::move(operation),
            std::move(parameters),
            [](ProgrammableDevice& d) -> Corvane::Programmable::OperationSlot& { return d.ops.*Slot; },
            [value](ProgrammableDevice& d) { (d.ops.*Slot).returns(value); },
            argumentsOf<Slot>,
            std::move(expectedArguments),
            std::move(expectedReply)};
}

// A command: no answer to program.
template <auto Slot>
OperationCase commandRow(std::string operation, Parameters parameters, std::string expectedArguments)
{
    return {std::move(operation),
            std::move(parameters),
            [](ProgrammableDevice& d) -> Corvane::Programmable::OperationSlot& { return d.ops.*Slot; },
            [](ProgrammableDevice&) {},
            argumentsOf<Slot>,
            std::move(expectedArguments),
            ""};
}

inline CefRefPtr<CefValue> I(int v)
{
    return intValue(v);
}
inline CefRefPtr<CefValue> S(const std::string& v)
{
    return stringValue(v);
}
inline CefRefPtr<CefValue> B(bool v)
{
    return boolValue(v);
}

std::vector<OperationCase> waitingCases();
std::vector<OperationCase> commandCases();
// Switches the page is told true for at once.
std::vector<OperationCase> acknowledgedCases();

} // namespace ApiTest
