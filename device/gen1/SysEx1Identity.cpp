// Identity, versions and operating mode of a first-generation interface.

#include "device/gen1/SysEx1Device.h"
#include "device/gen1/VersionText.h"

namespace Corvane
{

namespace
{
// Parameter-cache categories of the first generation.
constexpr int serialCategory = 0xFFFF;
constexpr int modelCategory = 0xFFFE;
constexpr int infoCategory = 0x00CF;
constexpr int modeCategory = 0x0040;

// Info ids of GetInfo.
constexpr int productNameInfo = 1;
constexpr int modelInfo = 3;
constexpr int serialInfo = 4;
constexpr int firmwareVersionInfo = 5;
constexpr int hardwareVersionInfo = 6;
constexpr int deviceNameInfo = 16;

// The payload room of one message: its length field has two 7-bit digits.
constexpr std::size_t maxPayload = 16383;
} // namespace

std::future<std::string> SysEx1Device::GetInfo(int infoId)
{
    checkSevenBitField(infoId, 1, "Info id");
    // The device name can change behind our back (the user renames the
    // interface), so it is always asked; every other text is fixed for
    // the life of the device object.
    if (infoId != deviceNameInfo)
        if (auto cached = parameterCache.getString(infoCategory, 0, infoId))
        {
            std::promise<std::string> promise;
            promise.set_value(*cached);
            return promise.get_future();
        }

    return sendGet<std::string>(SysEx1Commands::GetInfo, {static_cast<uint8_t>(infoId)},
                                [this, infoId](ReplyReader& reader)
                                {
                                    reader.skip(1); // the info id, echoed
                                    auto text = reader.restAsText();
                                    parameterCache.store(infoCategory, 0, infoId, text);
                                    return text;
                                });
}

std::future<std::string> SysEx1Device::cachedOrAsk(int category, int infoId)
{
    traceLine("Entering");
    if (auto cached = parameterCache.getString(category, 0, 0))
    {
        std::promise<std::string> promise;
        promise.set_value(*cached);
        return promise.get_future();
    }
    return GetInfo(infoId);
}

std::future<std::string> SysEx1Device::SerialNumber()
{
    return cachedOrAsk(serialCategory, serialInfo);
}

std::future<std::string> SysEx1Device::ModelNumber()
{
    return cachedOrAsk(modelCategory, modelInfo);
}

std::future<std::string> SysEx1Device::ProductName()
{
    traceLine("Entering");
    return GetInfo(productNameInfo);
}

std::future<std::string> SysEx1Device::DevName()
{
    traceLine("Entering");
    return GetInfo(deviceNameInfo);
}

std::future<bool> SysEx1Device::SetDevName(std::string name)
{
    traceLine("Entering");
    checkSysExText(name, maxPayload - 1, "Device name");
    std::vector<uint8_t> payload{static_cast<uint8_t>(deviceNameInfo)};
    payload.insert(payload.end(), name.begin(), name.end());
    auto future = sendSet(SysEx1Commands::SetInfo, std::move(payload));
    traceLine("Returning");
    return future;
}

std::future<CorvaneDevice::DeviceMode> SysEx1Device::DevOpMode()
{
    traceLine("Entering");
    if (auto mode = parameterCache.get<DeviceMode>(modeCategory, 0, 0))
    {
        std::promise<DeviceMode> promise;
        promise.set_value(*mode);
        traceLine("Returning");
        return promise.get_future();
    }
    auto future = sendGet<DeviceMode>(SysEx1Commands::DevOpMode, {},
                                      [this](ReplyReader& reader)
                                      {
                                          reader.skip(1);
                                          const auto mode =
                                              reader.sevenBit(1) == 1 ? DeviceMode::Application : DeviceMode::Bootloader;
                                          parameterCache.store(modeCategory, 0, 0, mode);
                                          return mode;
                                      });
    traceLine("Returning");
    return future;
}

// Reads one version text of an interface in its application. Every path
// that cannot show a version answers zeros with a log line; a version that
// cannot be read is no reason to fail the caller.
template <typename Version>
Version SysEx1Device::readVersion(int infoId, int parts)
{
    try
    {
        auto mode = awaitReply(DevOpMode(), "Timeout while waiting for DevOpMode");
        if (!mode)
            return {};
        if (*mode != DeviceMode::Application)
        {
            LogStream::create(LogLevel::WARN) << "Device is not in Application Mode";
            return {};
        }
        auto text = awaitReply(GetInfo(infoId), "Timeout while waiting for GetInfo");
        if (!text)
            return {};
        auto numbers = parseVersionText(*text, parts);
        if (!numbers)
        {
            LogStream::create(LogLevel::ERROR) << "Version text \"" << *text << "\" is not a dotted version";
            return {};
        }
        Version version{};
        version.major = static_cast<uint8_t>((*numbers)[0]);
        version.minor = static_cast<uint8_t>((*numbers)[1]);
        if constexpr (requires { version.patch; })
            version.patch = static_cast<uint8_t>((*numbers)[2]);
        return version;
    }
    catch (const std::exception& error)
    {
        LogStream::create(LogLevel::ERROR) << "Version could not be read: " << error.what();
        return {};
    }
}

std::future<CorvaneDevice::DevFirmwareVersion> SysEx1Device::FirmwareVersion()
{
    return answerNow<DevFirmwareVersion>([this] { return readVersion<DevFirmwareVersion>(firmwareVersionInfo, 3); });
}

std::future<CorvaneDevice::DevHardwareVersion> SysEx1Device::HardwareVersion()
{
    return answerNow<DevHardwareVersion>([this] { return readVersion<DevHardwareVersion>(hardwareVersionInfo, 2); });
}

} // namespace Corvane
