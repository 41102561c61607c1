#pragma once

#include "OperationCases.h"

#include "api/ApiFunction.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ApiTest
{

// What came of one call of a table operation: the reply's results as text,
// the lines it wrote, the reply's operation index and how long the call took.
struct Outcome
{
    std::string reply;
    std::vector<std::string> lines;
    int index = -1;
    std::chrono::steady_clock::duration elapsed{};
};

// Calls the operation of that name as the program does, with the device;
// without captureOutput its lines go to standard output.
inline Outcome call(const std::string& name, const Parameters& parameters,
                    const std::shared_ptr<CorvaneDevice>& device, bool captureOutput = true)
{
    Outcome outcome;
    const ApiFunction function = FindApiFunction(name);
    if (!function)
    {
        ADD_FAILURE() << "no table holds " << name;
        return outcome;
    }
    const auto message = request(name, parameters);
    const auto reply = replyFor(message);
    const auto start = std::chrono::steady_clock::now();
    if (captureOutput)
        outcome.lines = stdoutLinesOf([&] { function(message, device, reply); });
    else
        function(message, device, reply);
    outcome.elapsed = std::chrono::steady_clock::now() - start;
    outcome.reply = describeResults(reply);
    outcome.index = reply->GetArgumentList()->GetInt(0);
    return outcome;
}

} // namespace ApiTest
