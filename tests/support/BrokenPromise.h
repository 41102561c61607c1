#pragma once

#include <chrono>
#include <future>

namespace TestSupport
{

// True when the future is ready within the deadline (none: it must be ready
// now) and holds a broken promise. The future is used up.
//
// std::future::get() lets go of the shared state while the exception it
// rethrows is still on its way to the catch. When the thread that broke the
// promise lets go after that, the state, and the exception it holds, is freed
// there while this thread reads the exception's code. The reference counts
// that order the two live in the uninstrumented libstdc++, so ThreadSanitizer
// reports a race, and symbolising that report stalls the other thread (a
// simulated interface's only reply thread) for seconds. A shared_future keeps
// the state until the read is done, so the state is freed here.
template <typename T>
bool endsInBrokenPromise(std::future<T>& future, std::chrono::milliseconds deadline = {})
{
    if (future.wait_for(deadline) != std::future_status::ready)
        return false;
    const std::shared_future<T> held = future.share();
    try
    {
        held.get();
    }
    catch (const std::future_error& error)
    {
        return error.code() == std::future_errc::broken_promise;
    }
    return false;
}

} // namespace TestSupport
