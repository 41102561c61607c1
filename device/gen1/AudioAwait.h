#pragma once

// Waiting on the audio requests of a first-generation device: each wait
// lasts SysEx1Device::replyDeadline and logs the operation's own line when
// it runs out.

#include "device/gen1/SysEx1Device.h"

#include <exception>
#include <future>
#include <optional>
#include <string>

namespace Corvane
{

// The record a read brought, or nothing: after a time-out (timeoutLine at
// ERROR), and after a reply that failed to decode (too short, refused by
// the interface), which its decoder has logged already. A caller then
// answers its time-out default and writes nothing back.
template <typename T>
std::optional<T> awaitRead(std::future<T> future, const std::string& timeoutLine)
{
    try
    {
        return SysEx1Device::awaitReply(std::move(future), timeoutLine);
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

// A set's answer: false after a time-out (timeoutLine at ERROR) or a refusal.
inline bool awaitWrite(std::future<bool> future, const std::string& timeoutLine)
{
    return awaitRead(std::move(future), timeoutLine).value_or(false);
}

} // namespace Corvane
