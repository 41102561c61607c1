// Device-information parameters (data type DeviceInfo): identity, versions,
// operating mode, port facts, preset limits, the device name and the user
// value. Values the interface states are cached under category 0x34; the
// identity (model text, serial number) is then answered from the cache.
#include "device/gen2/ReplyValues.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/Logger.h"

#include <cstdio>
#include <iostream>

namespace Corvane
{

namespace
{

constexpr unsigned char portInfoParameter = 19;
constexpr unsigned char nameParameter = 64;
constexpr unsigned char userDataParameter = 65;

// The user value travels as 00 01 followed by nine 7-bit groups.
constexpr size_t userValueLength = 11;
constexpr size_t userValueGroups = 9;

// The interface models whose firmware port number is checked against the
// port count as well.
bool isPortCheckedModel(const std::string& model)
{
    return model == "sound-ka" || model == "sound-kb" || model == "sound-kc";
}

template <typename T>
T standardDecode(const DataBlockParmVal& values, unsigned char id)
{
    if constexpr (std::is_same_v<T, std::string>)
        return values.getString(id);
    else if constexpr (std::is_same_v<T, CorvaneDevice::DeviceMode>)
        return values.getInt(id) == 1 ? CorvaneDevice::DeviceMode::Application : CorvaneDevice::DeviceMode::Bootloader;
    else
        return static_cast<T>(values.getInt(id));
}

} // namespace

template <typename T>
std::future<T> SysEx2Device::askDeviceInfo(unsigned char id, bool cacheAllowed,
                                           std::function<std::optional<T>(const SysEx2Message&, bool&)> decode,
                                           T defaultValue, const char* operation)
{
    if (cacheAllowed)
    {
        std::optional<T> cached;
        if constexpr (std::is_same_v<T, std::string>)
            cached = cache.getString(deviceInfoCategory, 0, id);
        else
            cached = cache.get<T>(deviceInfoCategory, 0, id);
        if (cached)
            return makeReadyFuture<T>(std::move(*cached));
    }

    auto request = std::make_shared<SXDeviceInfo>(std::vector<uint8_t>{id});
    return ask<T>(request, [this, id, decode = std::move(decode), defaultValue,
                            operation](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<T> {
        if (!isReturnedValues(*reply))
        {
            logWrongResponse(operation, reply->opcode);
            return defaultValue;
        }
        // Only what the interface actually said is remembered: an absent or
        // empty parameter, or one the decoder cannot use, is answered this
        // once and asked again next time.
        const auto* bytes = replyValue(*reply, id);
        bool remember = bytes != nullptr && !bytes->empty();
        std::optional<T> value = decode(*reply, remember);
        if (value && remember)
            cache.store<T>(deviceInfoCategory, 0, id, *value);
        return value;
    });
}

template <typename T>
std::future<T> SysEx2Device::getDeviceInfoParmImp(unsigned char id, bool cacheAllowed,
                                                  std::function<T(std::shared_ptr<SXDeviceInfo>)> decode,
                                                  T defaultValue)
{
    return askDeviceInfo<T>(
        id, cacheAllowed,
        [decode = std::move(decode)](const SysEx2Message& reply, bool&) -> std::optional<T> {
            // The decoder reads from its own message: the reply's blocks are
            // shared, not copied, and the reply itself stays intact.
            auto copy = std::make_shared<SysEx2Message>(reply);
            return decode(std::make_shared<SXDeviceInfo>(copy));
        },
        defaultValue, "SysEx2Device::getParmImp");
}

template <typename T>
std::future<T> SysEx2Device::getDeviceInfoParm(unsigned char id, bool cacheAllowed)
{
    return getDeviceInfoParmImp<T>(
        id, cacheAllowed,
        [id](std::shared_ptr<SXDeviceInfo> info) { return standardDecode<T>(replyValues(*info), id); }, T{});
}

template std::future<int> SysEx2Device::getDeviceInfoParm<int>(unsigned char, bool);
template std::future<std::string> SysEx2Device::getDeviceInfoParm<std::string>(unsigned char, bool);
template std::future<CorvaneDevice::DeviceMode>
SysEx2Device::getDeviceInfoParm<CorvaneDevice::DeviceMode>(unsigned char, bool);
template std::future<bool> SysEx2Device::getDeviceInfoParmImp<bool>(unsigned char, bool,
                                                                    std::function<bool(std::shared_ptr<SXDeviceInfo>)>,
                                                                    bool);
template std::future<long> SysEx2Device::getDeviceInfoParmImp<long>(unsigned char, bool,
                                                                    std::function<long(std::shared_ptr<SXDeviceInfo>)>,
                                                                    long);

#define SYSEX2_DEFINE_DEVICE_INFO(Name, Result, id)                                                      \
    std::future<Result> SysEx2Device::Name() { return getDeviceInfoParm<Result>(id, true); }
SYSEX2_CACHED_DEVICE_INFO(SYSEX2_DEFINE_DEVICE_INFO)
#undef SYSEX2_DEFINE_DEVICE_INFO

std::future<std::string> SysEx2Device::DevName()
{
    return getDeviceInfoParm<std::string>(nameParameter, false);
}

std::future<CorvaneDevice::DevFirmwareVersion> SysEx2Device::FirmwareVersion()
{
    constexpr unsigned char id = 5;
    return askDeviceInfo<CorvaneDevice::DevFirmwareVersion>(
        id, true,
        [](const SysEx2Message& reply, bool& remember) -> std::optional<CorvaneDevice::DevFirmwareVersion> {
            const auto* bytes = replyValue(reply, id);
            if (bytes == nullptr || bytes->size() != 4)
            {
                // A version of another length is no version: answer the zero
                // version this once, without remembering it.
                remember = false;
                return CorvaneDevice::DevFirmwareVersion{};
            }
            return firmwareVersionFromBytes(*bytes);
        },
        CorvaneDevice::DevFirmwareVersion{}, "SysEx2Device::getParmImp");
}

std::future<CorvaneDevice::DevHardwareVersion> SysEx2Device::HardwareVersion()
{
    constexpr unsigned char id = 6;
    return askDeviceInfo<CorvaneDevice::DevHardwareVersion>(
        id, true,
        [](const SysEx2Message& reply, bool& remember) -> std::optional<CorvaneDevice::DevHardwareVersion> {
            const auto* bytes = replyValue(reply, id);
            if (bytes == nullptr || bytes->size() != 2)
            {
                remember = false;
                return CorvaneDevice::DevHardwareVersion{};
            }
            return hardwareVersionFromBytes(*bytes);
        },
        CorvaneDevice::DevHardwareVersion{}, "SysEx2Device::getParmImp");
}

std::future<int> SysEx2Device::DevMIDIPortInfo()
{
    return getDeviceInfoParmImp<int>(
        portInfoParameter, true,
        [](std::shared_ptr<SXDeviceInfo> info) {
            return static_cast<int>((replyValues(*info).getInt(portInfoParameter) >> 14) & 0x7F);
        },
        0);
}

std::future<bool> SysEx2Device::FirmwareCapable()
{
    if (auto cached = cache.get<bool>(deviceInfoCategory, 0, portInfoParameter))
        return makeReadyFuture<bool>(*cached);

    // The model text is needed to judge the reply. It is fetched here, on the
    // caller's thread, and not inside the reply callback: that callback runs
    // on the thread that would have to deliver the model text's own reply.
    // An empty model text is still a text: it names none of the port-checked
    // models, so the rule for every other model applies.
    std::optional<std::string> model;
    auto modelFuture = ModelNumber();
    if (modelFuture.wait_for(compositeWait) == std::future_status::ready)
    {
        try
        {
            model = modelFuture.get();
        }
        catch (const std::exception&)
        {
        }
    }

    auto request = std::make_shared<SXDeviceInfo>(std::vector<uint8_t>{portInfoParameter});
    return ask<bool>(request, [this, model](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<bool> {
        if (!isReturnedValues(*reply))
        {
            logWrongResponse("SysEx2Device::getParmImp", reply->opcode);
            return false;
        }
        if (!model)
        {
            std::cout << "firmware port check failed overall" << std::endl;
            return false;
        }
        const uint64_t v = replyValues(*reply).getInt(portInfoParameter);
        const uint64_t firmwarePort = (v >> 14) & 0x7F;
        const uint64_t portCount = (v >> 21) & 0x7F;
        bool capable;
        if (isPortCheckedModel(*model))
        {
            std::cout << "firmware port is A\n" << firmwarePort << "\n" << portCount << std::endl;
            capable = firmwarePort == 2 && portCount < 18;
        }
        else
        {
            std::cout << "firmware port is B" << std::endl;
            capable = firmwarePort == 2;
        }
        const auto* bytes = replyValue(*reply, portInfoParameter);
        if (bytes != nullptr && !bytes->empty())
            cache.store<bool>(deviceInfoCategory, 0, portInfoParameter, capable);
        return capable;
    });
}

std::future<bool> SysEx2Device::setDeviceString(unsigned char id, std::string value)
{
    // A block's length byte allows 125 content bytes: the entry count, the
    // entry's length and id leave 122 for the text. A longer text cannot be
    // framed, so it is refused here, where the caller can still be told.
    constexpr size_t maxTextBytes = 122;
    if (value.size() > maxTextBytes)
        throw std::invalid_argument("a device text of " + std::to_string(value.size())
                                    + " bytes is longer than the 122 bytes one parameter can carry");
    // SysEx data bytes carry 7 bits: a text with other characters cannot be sent.
    for (unsigned char c : value)
        if (c >= 0x80)
            throw std::invalid_argument("a device text may only hold 7-bit (ASCII) characters");

    auto request = std::make_shared<SXDeviceInfo>(std::vector<uint8_t>{id});
    request->opcode = SXType::SetParmVal;
    auto values = std::make_shared<DataBlockParmVal>();
    values->setString(id, value);
    // Stored under the parameter block's key, the value block replaces the
    // parameter list, so only the value travels.
    request->blocks[DataBlockParmVal::blockType] = values;
    return write(request, "SysEx2Device::setDeviceString", true);
}

std::future<bool> SysEx2Device::SetDevName(std::string name)
{
    return setDeviceString(nameParameter, std::move(name));
}

std::future<bool> SysEx2Device::SetDevUserData(long data)
{
    auto request = std::make_shared<SysEx2Message>();
    request->opcode = SXType::SetParmVal;
    request->dataType = DataType::DeviceInfo;
    std::vector<uint8_t> bytes{0x00, 0x01};
    const auto value = static_cast<uint64_t>(data);
    for (size_t group = 0; group < userValueGroups; ++group)
        bytes.push_back(static_cast<uint8_t>((value >> (7 * group)) & 0x7F));
    auto values = std::make_shared<DataBlockParmVal>();
    values->values[userDataParameter] = std::move(bytes);
    request->blocks[DataBlockParmVal::blockType] = values;
    return write(request, "SysEx2Device::SetDevUserData", true);
}

std::future<long> SysEx2Device::DevUserData()
{
    return askDeviceInfo<long>(
        userDataParameter, false,
        [](const SysEx2Message& reply, bool&) -> std::optional<long> {
            const auto* bytes = replyValue(reply, userDataParameter);
            if (bytes == nullptr || bytes->size() < userValueLength)
            {
                // Too short to hold the value: no answer rather than a made-up one.
                defaultLogger.with("length", bytes == nullptr ? 0 : bytes->size())
                    .errorLine("SysEx2Device::DevUserData got a user value shorter than 11 bytes");
                return std::nullopt;
            }
            if ((*bytes)[1] != 1)
                return 0L;
            // The interface answers the first group as the most significant
            // one (the write sends the least significant first; which order
            // comes back is the interface's own).
            uint64_t value = 0;
            for (size_t group = 0; group < userValueGroups; ++group)
                value |= static_cast<uint64_t>((*bytes)[2 + group] & 0x7F) << (7 * (userValueGroups - 1 - group));
            return static_cast<long>(value);
        },
        0L, "SysEx2Device::getParmImp");
}

} // namespace Corvane
