#pragma once

#include <exception>
#include <future>
#include <utility>

namespace Corvane
{

// Futures that are settled before anyone sees them. Operations that answer
// from a cache, from a fixed value or not at all hand these back, so that a
// caller's bounded wait returns at once instead of running out its deadline.

template <typename T>
std::future<T> makeReadyFuture(T value)
{
    std::promise<T> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

inline std::future<void> makeReadyFuture()
{
    std::promise<void> promise;
    promise.set_value();
    return promise.get_future();
}

// A future whose get() rethrows the given exception.
template <typename T>
std::future<T> makeFailedFuture(std::exception_ptr error)
{
    std::promise<T> promise;
    promise.set_exception(std::move(error));
    return promise.get_future();
}

// A future whose promise was dropped unsettled: it is ready at once and get()
// throws std::future_error with std::future_errc::broken_promise.
template <typename T>
std::future<T> makeAbandonedFuture()
{
    std::promise<T> promise;
    return promise.get_future();
}

} // namespace Corvane
