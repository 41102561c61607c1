// Hardware-information parameters (data type HardwareInfo): texts of the
// hardware port kinds, USB device and host port facts, the identity of a
// MIDI device on the USB host port, and the control inputs' flags and state.
// Nothing here is cached: every read asks the interface.
#include "device/gen2/ReplyValues.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"

#include <algorithm>

namespace Corvane
{

namespace
{

constexpr auto controlInputKind = SXHardwareInfo::ControlInput;
constexpr unsigned char controlFlagsParameter = 66;

template <typename T>
T decodeHardwareValue(const SysEx2Message& reply, unsigned char parameter)
{
    const auto& values = replyValues(reply);
    if constexpr (std::is_same_v<T, std::string>)
        return values.getString(parameter);
    else if constexpr (std::is_same_v<T, bool>)
        return values.getBool(parameter);
    else
        return static_cast<T>(values.getInt(parameter));
}

// A value of an inner future that is ready within the composite wait, or
// nothing. An error stored in the future leaves as an exception.
template <typename T>
std::optional<T> valueWithin(std::future<T>& future, std::chrono::milliseconds wait)
{
    if (future.wait_for(wait) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

} // namespace

template <typename T>
std::future<T> SysEx2Device::getHardwareInfoParamImp(SXHardwareInfo::HWPortType kind, unsigned char parameter, unsigned char index,
                                                     unsigned char subIndex,
                                                     std::function<T(std::shared_ptr<SysEx2Message>)> decoder)
{
    std::map<uint8_t, uint8_t> arguments{{3, static_cast<uint8_t>(kind & 0x7F)}, {4, static_cast<uint8_t>(index & 0x7F)}};
    // The sub-index only travels when it names an attached device.
    if (subIndex != 0)
        arguments[8] = static_cast<uint8_t>(subIndex & 0x7F);
    auto request = std::make_shared<SXHardwareInfo>(arguments, std::vector<uint8_t>{parameter});
    return ask<T>(request, [decoder = std::move(decoder)](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<T> {
        if (!isReturnedValues(*reply))
        {
            // No default here: the caller's future ends in a broken promise.
            logWrongResponse("SysEx2Device::getHardwareInfoParamImp", reply->opcode);
            return std::nullopt;
        }
        return decoder(reply);
    });
}

template <typename T>
std::future<T> SysEx2Device::getHardwareInfoParam(SXHardwareInfo::HWPortType kind, unsigned char parameter, unsigned char index,
                                                  unsigned char subIndex)
{
    return getHardwareInfoParamImp<T>(kind, parameter, index, subIndex,
                                      [parameter](std::shared_ptr<SysEx2Message> reply) {
                                          return decodeHardwareValue<T>(*reply, parameter);
                                      });
}

template std::future<int> SysEx2Device::getHardwareInfoParam<int>(SXHardwareInfo::HWPortType, unsigned char, unsigned char, unsigned char);
template std::future<bool> SysEx2Device::getHardwareInfoParam<bool>(SXHardwareInfo::HWPortType, unsigned char, unsigned char, unsigned char);
template std::future<std::string> SysEx2Device::getHardwareInfoParam<std::string>(SXHardwareInfo::HWPortType, unsigned char, unsigned char,
                                                                                  unsigned char);

#define SYSEX2_DEFINE_BY_INDEX(Name, Result, kind, parameter)                                        \
    std::future<Result> SysEx2Device::Name(int index)                                                \
    {                                                                                                \
        return getHardwareInfoParam<Result>(kind, parameter, static_cast<unsigned char>(index), 0);  \
    }
#define SYSEX2_DEFINE_BY_DEVICE(Name, Result, kind, parameter)                                       \
    std::future<Result> SysEx2Device::Name(int index, int device)                                    \
    {                                                                                                \
        return getHardwareInfoParam<Result>(kind, parameter, static_cast<unsigned char>(index),      \
                                            static_cast<unsigned char>(device));                     \
    }
SYSEX2_HARDWARE_INFO_BY_INDEX(SYSEX2_DEFINE_BY_INDEX)
SYSEX2_HARDWARE_INFO_BY_DEVICE(SYSEX2_DEFINE_BY_DEVICE)
#undef SYSEX2_DEFINE_BY_INDEX
#undef SYSEX2_DEFINE_BY_DEVICE

std::future<bool> SysEx2Device::controlFlag(int control, int bit)
{
    auto flags = getHardwareInfoParam<int>(controlInputKind, controlFlagsParameter,
                                           static_cast<unsigned char>(control), 0);
    const auto value = valueWithin(flags, compositeWait);
    return makeReadyFuture<bool>(value && (*value & bit) != 0);
}

#define SYSEX2_DEFINE_CONTROL_FLAG(Reader, Writer, bit)                                                       \
    std::future<bool> SysEx2Device::Reader(int control) { return controlFlag(control, bit); }                \
    std::future<bool> SysEx2Device::Writer(int control, bool on) { return SetControlConfigFlags(control, bit, on); }
SYSEX2_CONTROL_FLAGS(SYSEX2_DEFINE_CONTROL_FLAG)
#undef SYSEX2_DEFINE_CONTROL_FLAG

std::future<bool> SysEx2Device::SetControlConfigFlags(int control, int mask, bool on)
{
    // Held from the read until the write is queued: requests leave in queue
    // order, so a second change of the same flags reads what this one wrote.
    std::lock_guard<std::mutex> guard(controlFlagsMutex);

    auto flags = getHardwareInfoParam<int>(controlInputKind, controlFlagsParameter,
                                           static_cast<unsigned char>(control), 0);
    const auto read = valueWithin(flags, compositeWait);
    if (!read)
        return makeReadyFuture<bool>(false);

    int value = *read;
    if (on && (value & mask) == 0)
        value += mask;
    else if (!on && (value & mask) != 0)
        value -= mask;

    auto request = makeHardwareRequest(SXType::SetParmVal, controlInputKind, static_cast<unsigned char>(control), 0);
    auto values = std::make_shared<DataBlockParmVal>();
    values->setInt(controlFlagsParameter, value, 1);
    request->blocks[DataBlockParmVal::blockType] = values;
    return write(request, "SysEx2Device::SetControlConfigFlags", false);
}

std::future<int> SysEx2Device::USBHMIDIPortCountMax(int index, int device)
{
    auto inputs = USBHMIDIPortCountIn(index, device);
    auto outputs = USBHMIDIPortCountOut(index, device);
    const auto inputCount = valueWithin(inputs, compositeWait);
    const auto outputCount = valueWithin(outputs, compositeWait);
    // Whatever arrived in time counts; with neither count there is no port.
    int result = 0;
    if (inputCount && outputCount)
        result = std::max(*inputCount, *outputCount);
    else if (inputCount)
        result = *inputCount;
    else if (outputCount)
        result = *outputCount;
    return makeReadyFuture<int>(result);
}

} // namespace Corvane
