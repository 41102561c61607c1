// Operations the second-generation protocol does not carry. They answer at
// once, the same whatever the device's state or connection, and send
// nothing; a setter among them changes nothing.
#include "device/gen2/SysEx2Device.h"

#include <iostream>

namespace Corvane
{

namespace
{

// Straight to standard output, flushed: the page's developer sees which
// first-generation operation was asked of a device that lacks it.
void sayNotImplemented(const char* operation)
{
    std::cout << operation << " not implemented" << std::endl;
}

} // namespace

#define SYSEX2_DEFINE_FIXED_ANSWER(Name, Result, Params, Args, answer, says) \
    std::future<Result> SysEx2Device::Name Params                             \
    {                                                                         \
        (void)std::forward_as_tuple Args;                                     \
        if (says)                                                             \
            sayNotImplemented(#Name);                                         \
        return makeReadyFuture<Result>(answer);                               \
    }
SYSEX2_FIXED_ANSWERS(SYSEX2_DEFINE_FIXED_ANSWER)
#undef SYSEX2_DEFINE_FIXED_ANSWER

} // namespace Corvane
