#pragma once

#include "device/gen1/AbandonedOperations.h"
#include "device/sysex/Device.h"
#include "device/sysex/LogStream.h"
#include "device/sysex/NotBuiltOperations.h"
#include "device/sysex/ReadyFuture.h"

#include <future>
#include <iostream>
#include <string_view>
#include <tuple>

namespace Corvane
{

// Prints the line of an operation the first generation has no command for
// and hands back a future whose promise is already gone (broken promise).
template <typename Result>
std::future<Result> abandonedOperation(std::string_view name)
{
    if (name == "DeviceInfoString2")
    {
        LogStream::create(LogLevel::TRACE) << "Entering";
        LogStream::create(LogLevel::WARN) << "Function not implemented";
    }
    // The line goes to standard output, which the application keeps in its
    // log file; its text is the same for every operation but one.
    if (name == "AudioMultiChannelData")
        std::cout << "SysEx1Device::AudioMultiChannelData not implemented" << std::endl;
    else
        std::cout << "__func__ not implemented" << std::endl;
    return makeAbandonedFuture<Result>();
}

// The base of the first-generation device that gives every operation of the
// interface a body: the operations the first generation lacks are abandoned,
// every other one answers as not built yet until SysEx1Device overrides it.
class SysEx1Unsupported : public NotBuiltOperations<Device>
{
public:
    using NotBuiltOperations<Device>::NotBuiltOperations;

    // Queries only: the commands keep their not-built bodies. The overloaded
    // query falls back to this row too, so neither overload hides the other.
#define CORVANE_OP(Name, Result, Params, Args)                    \
    std::future<Result> Name Params override                      \
    {                                                              \
        if constexpr (isAbandonedOperation(#Name))                \
        {                                                          \
            (void)std::forward_as_tuple Args;                      \
            return abandonedOperation<Result>(#Name);              \
        }                                                          \
        else                                                       \
            return NotBuiltOperations<Device>::Name Args;          \
    }
#define CORVANE_COMMAND(Name, Params, Args)
#define CORVANE_OP_WITH_DEFAULT(Name, Result, Params, Args, Value)
#define CORVANE_COMMAND_WITH_DEFAULT(Name, Params, Args)
#define CORVANE_COMMAND_OF_DEVICE(Name, Params, Args)
#include "device/sysex/CorvaneDeviceOperations.def"
};

} // namespace Corvane
