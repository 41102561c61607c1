#pragma once

// Waiting on the hardware requests of a first-generation device, and the
// read-change-write of its hardware block that every setting shares.

#include "device/gen1/SysEx1Device.h"

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>

namespace Corvane
{

// What a hardware request brought, or nothing: after deadline (ERROR
// "Timeout while waiting for <request>"), and after a reply that failed to
// decode (too short for its layout, or an error acknowledgement), which the
// decoder has logged already. A dropped request (broken promise) leaves here
// as its std::future_error.
template <typename T>
std::optional<T> awaitHardware(std::future<T> future, const char* request,
                               std::chrono::milliseconds deadline = SysEx1Device::replyDeadline)
{
    if (future.wait_until(std::chrono::steady_clock::now() + deadline) != std::future_status::ready)
    {
        LogStream::create(LogLevel::ERROR) << "Timeout while waiting for " << request;
        return std::nullopt;
    }
    try
    {
        return future.get();
    }
    catch (const ShortReplyError&)
    {
        return std::nullopt;
    }
    catch (const DeviceErrorReply&)
    {
        return std::nullopt;
    }
}

// One value of the hardware block, or fallback when the block was not read.
template <typename T>
T readHardwareParm(SysEx1Device& device, T fallback,
                   const std::function<T(const SysEx1Device::HardwareParm&)>& value)
{
    const auto parm = awaitHardware(device.GetHardwareParm(), "GetHardwareParm");
    return parm ? value(*parm) : fallback;
}

// Reads the whole block, lets change edit it and writes the whole block
// back, also when nothing changed. false when the read fails (nothing is
// written then), the write times out or the interface refuses it.
inline bool changeHardwareParm(SysEx1Device& device, const std::function<void(SysEx1Device::HardwareParm&)>& change)
{
    auto parm = awaitHardware(device.GetHardwareParm(), "GetHardwareParm");
    if (!parm)
        return false;
    change(*parm);
    return awaitHardware(device.SetHardwareParm(std::move(*parm)), "SetHardwareParm").value_or(false);
}

} // namespace Corvane
