#pragma once

#include "api/ApiFunction.h"
#include "api/FailureLine.h"
#include "api/Parameters.h"
#include "api/ReplyEncoders.h"

#include <chrono>
#include <future>
#include <stdexcept>
#include <tuple>
#include <utility>

// The forms every operation of the tables takes. A row names the device
// operation, the parameter types and, where the result needs it, the
// encoder; the form does the rest, so no two operations repeat the steps.

// How long an operation waits for the device's answer, counted from the
// return of the device call. Past it the reply carries no value and a late
// answer is dropped with the released future.
constexpr auto replyDeadline = std::chrono::milliseconds(500);

template <typename Method>
struct DeviceMethod;

template <typename Result, typename... Args>
struct DeviceMethod<std::future<Result> (CorvaneDevice::*)(Args...)>
{
    using result = Result;
};

template <auto Method>
using ResultOf = typename DeviceMethod<decltype(Method)>::result;

CorvaneDevice& requireDevice(const std::shared_ptr<CorvaneDevice>& device);

// The reply's argument list; a missing reply is an error, not a crash.
CefListValue& replyArguments(const CefRefPtr<CefProcessMessage>& reply);

template <auto Method, typename... P>
auto callDevice(CorvaneDevice& device, std::tuple<P...>& parameters)
{
    return std::apply([&](auto&... p) { return (device.*Method)(std::move(*p)...); }, parameters);
}

// Waiting operation: read, call, wait at most replyDeadline, encode the value
// as reply argument [1]. A device value that is an exception (a dropped
// promise, an operation the generation lacks) becomes the failure line. A
// parameter its type refuses (ApiParam::Refused) answers false, uncalled.
template <auto Method, auto Encode, typename... P>
void waitingOperation(CefRefPtr<CefProcessMessage> request, std::shared_ptr<CorvaneDevice> device,
                      CefRefPtr<CefProcessMessage> reply)
{
    runGuarded(request, [&] {
        auto read = ApiParam::readOrRefuse<P...>(request);
        if (!read)
        {
            replyArguments(reply).SetBool(1, false);
            return;
        }
        auto& parameters = *read;
        if (!ApiParam::allPresent(parameters))
            return;
        auto future = callDevice<Method>(requireDevice(device), parameters);
        if (!future.valid())
            throw std::runtime_error("the device gave no answer to wait for");
        if (future.wait_until(std::chrono::steady_clock::now() + replyDeadline) != std::future_status::ready)
            return;
        Encode(replyArguments(reply), future.get());
    });
}

// Acknowledged command: a switch the device takes without an answer; the
// page is told true at once. On reads the switch (ApiParam::Bool or another
// type that always gives a value).
template <auto Method, typename On>
void acknowledgedCommand(CefRefPtr<CefProcessMessage> request, std::shared_ptr<CorvaneDevice> device,
                         CefRefPtr<CefProcessMessage> reply)
{
    runGuarded(request, [&] {
        const bool on = On::read(request, 0).value_or(false);
        (requireDevice(device).*Method)(on);
        replyArguments(reply).SetBool(1, true);
    });
}

// Unanswered command: read, call, return; the reply carries only the index.
template <auto Method, typename... P>
void unansweredCommand(CefRefPtr<CefProcessMessage> request, std::shared_ptr<CorvaneDevice> device,
                       CefRefPtr<CefProcessMessage>)
{
    runGuarded(request, [&] {
        auto parameters = ApiParam::readParameters<P...>(request, std::index_sequence_for<P...>{});
        if (!ApiParam::allPresent(parameters))
            return;
        callDevice<Method>(requireDevice(device), parameters);
    });
}

template <auto Method, typename... P>
constexpr ApiFunction waiting = &waitingOperation<Method, defaultEncoder<ResultOf<Method>>, P...>;

template <auto Method, auto Encode, typename... P>
constexpr ApiFunction waitingWith = &waitingOperation<Method, Encode, P...>;

template <auto Method, typename... P>
constexpr ApiFunction unanswered = &unansweredCommand<Method, P...>;

template <auto Method, typename On = ApiParam::Bool>
constexpr ApiFunction acknowledged = &acknowledgedCommand<Method, On>;
