#pragma once

#include <chrono>
#include <future>

namespace Corvane
{

// How long the layout routines give each request they collected.
inline constexpr auto futureReadyDeadline = std::chrono::milliseconds(500);

// Waits until futureReadyDeadline from now and answers whether the future is
// then ready (holding a value or an error). It never takes the value, so the
// caller still can.
template <typename T>
bool isFutureReady(std::future<T>& future)
{
    return future.wait_until(std::chrono::steady_clock::now() + futureReadyDeadline) == std::future_status::ready;
}

} // namespace Corvane
