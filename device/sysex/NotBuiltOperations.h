#pragma once

#include "device/sysex/CorvaneDevice.h"
#include "device/sysex/Logger.h"
#include "device/sysex/ReadyFuture.h"

#include <future>
#include <tuple>

namespace Corvane
{

// What an operation that a device class does not carry out (yet) answers:
// a future that is ready at once and holds the standard broken-promise error,
// as when a device drops a request, so a caller's bounded wait ends at once
// and the operation tables answer without a value. Commands do nothing. One
// DEBUG line says which operation was asked for.
template <typename T>
std::future<T> notBuilt(const char* name)
{
    logf(LogLevel::DEBUG, "{} is not available on this device", name);
    return makeAbandonedFuture<T>();
}

inline void notBuiltCommand(const char* name)
{
    logf(LogLevel::DEBUG, "{} is not available on this device", name);
}

// Puts a not-built body under every pure operation of CorvaneDevice, so that
// a device class is concrete from the start and overrides only what it
// builds:
//
//   class SysEx2Device : public NotBuiltOperations<Device>
//   {
//   public:
//       using NotBuiltOperations<Device>::NotBuiltOperations;
//       void RebootApp() override; // built: overrides the not-built body
//   };
//
// The interface's own default bodies and Device's UpdateFirmware stay as
// they are. The bodies are generated from the operation table, so a new row
// there needs nothing here.
template <typename Base>
class NotBuiltOperations : public Base
{
public:
    using Base::Base;

#define CORVANE_OP(Name, Result, Params, Args)                                                                     \
    std::future<Result> Name Params override                                                                    \
    {                                                                                                          \
        (void)std::forward_as_tuple Args;                                                                      \
        return notBuilt<Result>(#Name);                                                               \
    }
#define CORVANE_COMMAND(Name, Params, Args)                                                                        \
    void Name Params override                                                                                  \
    {                                                                                                          \
        (void)std::forward_as_tuple Args;                                                                      \
        notBuiltCommand(#Name);                                                                                \
    }
#define CORVANE_OP_WITH_DEFAULT(Name, Result, Params, Args, Value)
#define CORVANE_COMMAND_WITH_DEFAULT(Name, Params, Args)
#define CORVANE_COMMAND_OF_DEVICE(Name, Params, Args)
#include "device/sysex/CorvaneDeviceOperations.def"
};

} // namespace Corvane
