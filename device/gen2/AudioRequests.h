#pragma once

// Request building shared by the audio operations of the second generation:
// the audio data types and their arguments, the check that every number fits
// the field it travels in, and the read and write of one channel's settings.

#include "device/gen2/ChannelSettings.h"
#include "device/gen2/ReplyValues.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/ReadyFuture.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvane::Audio
{

// Data types of the audio parameters.
constexpr int infoType = 8;       // sample rate, clock source, global mute
constexpr int meterType = 9;      // port and mixer meters
constexpr int channelType = 10;   // channel settings and headphone routing
constexpr int automationType = 11; // automation control entries

// Arguments that address an audio channel.
constexpr int portArgument = 16;
constexpr int inputArgument = 17;
constexpr int outputArgument = 18;

// A composite operation waits this long for each of its inner answers.
constexpr auto innerWait = std::chrono::milliseconds(500);

// The largest number one 7-bit byte carries.
constexpr int byteLimit = 0x7F;

// One number bound for an argument byte, with the name the refusal uses.
struct Argument
{
    int id;
    int value;
    const char* what;
};

// Logs "<operation> refused: <why>; nothing was sent" at ERROR.
void logRefusal(const char* operation, const std::string& why);

// True when 0 <= value <= limit; else logs the refusal of the number.
bool fits(const char* operation, const char* what, long long value, long long limit = byteLimit);

// The argument block's entries when every value fits its byte; else the
// refusal is logged and there is nothing.
std::optional<std::map<int, uint8_t>> carried(const char* operation, std::initializer_list<Argument> arguments);

// A GetParmVal of the data type listing the parameters.
std::shared_ptr<SysEx2Message> makeRead(int dataType, std::map<int, uint8_t> arguments,
                                        std::vector<uint8_t> parameters);
// A SetParmVal of the data type holding one parameter's value.
std::shared_ptr<SysEx2Message> makeWrite(int dataType, std::map<int, uint8_t> arguments, uint8_t parameter,
                                         std::vector<uint8_t> value);

// The argument block of a reply or notification; nothing when it has none.
std::shared_ptr<DataBlockArgVal> argumentsOf(const SysEx2Message& message);

// True when the reply holds a parameter-value block. A reply without one is
// never read: it states no value.
bool hasValues(const SysEx2Message& reply);

// The settings decoded from one stream parameter of a value block (an absent
// parameter is an empty stream), starting from all flags off and all values 0.
ChannelSettings settingsFrom(const DataBlockParmVal& values, uint8_t parameter);

// The settings parameter of a side: 5 for an input, 6 for an output.
inline uint8_t settingsParameter(bool output)
{
    return output ? outputSettingsParameter : inputSettingsParameter;
}

} // namespace Corvane::Audio

namespace Corvane
{

// A read of one channel's settings stream. Only a RetParmVal with a value
// block answers; anything else leaves the future with a broken promise
// rather than a setting the interface never stated.
template <typename T>
std::future<T> SysEx2Device::readChannelSetting(std::optional<std::map<int, uint8_t>> arguments, uint8_t parameter,
                                                T (*field)(const ChannelSettings&))
{
    if (!arguments)
        return makeAbandonedFuture<T>();
    return ask<T>(Audio::makeRead(Audio::channelType, std::move(*arguments), {parameter}),
                  [parameter, field](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<T> {
                      if (!isReturnedValues(*reply) || !Audio::hasValues(*reply))
                          return std::nullopt;
                      return field(Audio::settingsFrom(replyValues(*reply), parameter));
                  });
}

} // namespace Corvane
