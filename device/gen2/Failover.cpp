// Failover: whether it is armed and whether its alarm is up (answered from
// what failover notifications reported while they are on), its mode, and
// the flags word with its four flags.
//
// Clearing the alarm does not touch the remembered alarm: it is the
// interface that says when the alarm is down, by a notification or when
// asked.
#include "device/gen2/FailoverFlagTable.h"
#include "device/gen2/FeatureRequest.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/Logger.h"

#include <iostream>

namespace Corvane
{

namespace
{

// Device-feature parameter ids. Parameter 20 is the word whose bits FailoverFlagTable.h names.
constexpr unsigned char armedParameter = 16;
constexpr unsigned char alarmParameter = 17;
constexpr unsigned char modeParameter = 19;
constexpr unsigned char flagsParameter = 20;

} // namespace

// While failover notifications are subscribed, a remembered 0 or 1 is answered at once; a negative
// value means not yet known and leads to asking. Every reply read stores 0 or 1 into cached, even
// when unsubscribed. The reader captures cached by reference, so it must outlive the request.
std::future<bool> SysEx2Device::failoverState(std::atomic<int32_t>& cached, unsigned char id, const char* operation)
{
    if (failoverSubscription.subscribed.load())
    {
        const int32_t known = cached.load();
        if (known >= 0)
            return makeReadyFuture(known == 1);
    }
    return ask<bool>(makeFeatureRead({id}), featureReader<bool>(operation, [&cached, id](const DataBlockParmVal& values) {
                         const bool on = values.getBool(id);
                         cached.exchange(on ? 1 : 0);
                         return on;
                     }));
}

// The armed and alarm states each have their own remembered member.
std::future<bool> SysEx2Device::FailoverArmed()
{
    return failoverState(notifiedFailoverArmed, armedParameter, "SysEx2Device::FailoverArmed");
}

std::future<bool> SysEx2Device::FailoverAlarm()
{
    return failoverState(notifiedFailoverAlarm, alarmParameter, "SysEx2Device::FailoverAlarm");
}

std::future<bool> SysEx2Device::SetFailoverArmed(bool armed)
{
    // The promise is shared with the reply callback, which alone sets it. The remembered armed
    // state changes only when the interface accepts, meaning an Ack with no error code.
    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    sendRequest(makeFeatureWrite({{armedParameter, {static_cast<uint8_t>(armed ? 1 : 0)}}}),
                [this, promise, armed](const std::shared_ptr<SysEx2Message>& reply) {
                    const bool accepted = isAccepted(*reply);
                    if (accepted)
                        notifiedFailoverArmed.exchange(armed ? 1 : 0);
                    else
                        defaultLogger.with("response type", reply->opcode)
                            .with("error code", static_cast<int>(reply->errorCode))
                            .errorLine("SysEx2Device::SetFailoverArmed was refused by the interface");
                    // Set for accepted and refused replies alike, so the caller gets true or false
                    // rather than a broken promise.
                    promise->set_value(accepted);
                });
    return future;
}

std::future<bool> SysEx2Device::ClearFailoverAlarm()
{
    return write(makeFeatureWrite({{alarmParameter, {0}}}), "SysEx2Device::ClearFailoverAlarm", false);
}

std::future<int> SysEx2Device::FailoverMode()
{
    // A reply that is not RetParmVal is logged and leaves the caller's future with a broken
    // promise.
    return ask<int>(makeFeatureRead({modeParameter}), featureNumberReader("SysEx2Device::FailoverMode", modeParameter));
}

std::future<bool> SysEx2Device::SetFailoverMode(int mode)
{
    constexpr const char* operation = "SysEx2Device::SetFailoverMode";
    // A mode outside 0 to 127 is refused before sending: one error line and false.
    if (!fitsFeatureByte(mode))
        return refuseWrite(operation, "failover mode " + std::to_string(mode) + " is outside 0 to 127");
    std::cout << "TESTING SET FAILOVER MODE " << mode << std::endl;
    return write(makeFeatureByteWrite(modeParameter, mode), operation, false);
}

std::future<int> SysEx2Device::FailoverFlags()
{
    return ask<int>(makeFeatureRead({flagsParameter}),
                    featureNumberReader("SysEx2Device::FailoverFlags", flagsParameter));
}

std::future<bool> SysEx2Device::SetFailoverFlags(int flags)
{
    constexpr const char* operation = "SysEx2Device::SetFailoverFlags";
    if (!fitsFeatureByte(flags))
        return refuseWrite(operation, "flags word " + std::to_string(flags) + " is outside 0 to 127");
    return write(makeFeatureByteWrite(flagsParameter, flags), operation, false);
}

std::future<bool> SysEx2Device::failoverFlag(int bit)
{
    // Waits for the word on the caller's thread, so the returned future is already ready. A
    // timeout answers false, the same as a cleared bit. Example: word 6, bit 1 gives (6 >> 1) & 1
    // = 1, so true.
    auto flags = FailoverFlags();
    if (flags.wait_until(std::chrono::steady_clock::now() + failoverFlagsWait) != std::future_status::ready)
        return makeReadyFuture(false);
    return makeReadyFuture(((flags.get() >> bit) & 1) != 0);
}

std::future<bool> SysEx2Device::setFailoverFlag(int bit, bool on, const char* operation)
{
    // Two flag changes at once would each write back a word without the
    // other's bit.
    std::lock_guard<std::mutex> guard(failoverFlagsMutex);
    // The lock is held across both the read and the write-back, so the word read is the word
    // changed.
    auto flags = FailoverFlags();
    if (flags.wait_until(std::chrono::steady_clock::now() + failoverFlagsWait) != std::future_status::ready)
        return makeReadyFuture(false);
    const int word = flags.get();
    // The word goes back as one byte: bits above 6 that the interface
    // reported could not go back with it, so the write is not made.
    if (!fitsFeatureByte(word))
        return refuseWrite(operation, "the interface's flags word " + std::to_string(word)
                                          + " has bits above bit 6 that one byte cannot write back");
    // Example: word 5 with bit 1 turned on gives 7; word 5 with bit 2 turned off gives 1.
    const int changed = on ? (word | (1 << bit)) : (word & ~(1 << bit));
    auto written = SetFailoverFlags(changed);
    // A timeout here answers false, even though the write may still reach the interface.
    if (written.wait_until(std::chrono::steady_clock::now() + failoverFlagsWait) != std::future_status::ready)
        return makeReadyFuture(false);
    return makeReadyFuture(written.get());
}

#define SYSEX2_DEFINE_FAILOVER_FLAG(Reader, Writer, bit)                       \
    std::future<bool> SysEx2Device::Reader()                                   \
    {                                                                          \
        return failoverFlag(bit);                                              \
    }                                                                          \
    std::future<bool> SysEx2Device::Writer(bool on)                            \
    {                                                                          \
        return setFailoverFlag(bit, on, "SysEx2Device::" #Writer);             \
    }
// Expands each flag row into a reader and writer pair; SetFailoverMidiPanic(on), for instance,
// calls setFailoverFlag(3, on, "SysEx2Device::SetFailoverMidiPanic").
SYSEX2_FAILOVER_FLAGS(SYSEX2_DEFINE_FAILOVER_FLAG)
#undef SYSEX2_DEFINE_FAILOVER_FLAG

} // namespace Corvane
