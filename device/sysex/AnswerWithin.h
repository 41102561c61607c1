#pragma once

#include <chrono>
#include <exception>
#include <future>
#include <optional>

namespace Corvane
{

// The value of an inner answer that is ready within wait; nothing when it
// is late or ended without one (a reader that got no value from the
// interface gives up its promise). Composite operations act on what came
// and never wait past their deadline.
template <typename T>
std::optional<T> answerWithin(std::future<T>& answer, std::chrono::milliseconds wait)
{
    if (answer.wait_for(wait) != std::future_status::ready)
        return std::nullopt;
    try
    {
        return answer.get();
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

} // namespace Corvane
