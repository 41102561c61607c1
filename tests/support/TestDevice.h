#pragma once

#include "device/sysex/Device.h"
#include "device/sysex/NotBuiltOperations.h"
#include "device/sysex/SysEx1Message.h"

#include <chrono>
#include <future>
#include <memory>
#include <optional>

// A concrete device for tests of the device base and the simulated
// interface: every operation not built (broken-promise futures), RebootApp
// sends a first-generation Reset into the application, and request() sends
// any message and hands back its reply.
class TestDevice : public Corvane::NotBuiltOperations<Corvane::Device>
{
public:
    using NotBuiltOperations<Corvane::Device>::NotBuiltOperations;

    void RebootApp() override
    {
        auto reset = std::make_shared<Corvane::SysEx1Message>();
        reset->command = 0x4010;
        reset->data = {1};
        sendMessage(reset, {});
    }

    // The reply to message (as the device received it), or a broken promise
    // when the device drops the request.
    std::future<std::shared_ptr<Corvane::SysExMessage>> request(std::shared_ptr<Corvane::SysExMessage> message,
                                                                std::optional<uint32_t> transactionId = std::nullopt)
    {
        auto promise = std::make_shared<std::promise<std::shared_ptr<Corvane::SysExMessage>>>();
        auto future = promise->get_future();
        sendMessage(
            message, [promise](std::shared_ptr<Corvane::SysExMessage> reply) { promise->set_value(std::move(reply)); },
            transactionId);
        return future;
    }
};

// Waits for a future with a deadline; nullopt when it did not become ready.
template <typename T>
std::optional<T> within(std::future<T>& future, std::chrono::milliseconds deadline)
{
    if (future.wait_for(deadline) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}
