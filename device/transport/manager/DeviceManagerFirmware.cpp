// Firmware assignment: a file is remembered for its device, the device is
// restarted into its boot loader, and the upload starts when the boot loader
// is discovered on USB (see createUsbDeviceLocked). downloadFirmware fetches
// the file first.

#include "device/sysex/LogStream.h"
#include "device/sysex/ReadyFuture.h"
#include "device/transport/manager/DeviceManager.h"
#include "device/transport/firmware/FirmwareDownload.h"
#include "device/transport/firmware/FirmwareFile.h"
#include "platform/SupportDirectory.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace Corvane
{
namespace
{

// Suffix of the file a download is written to before it has been checked,
// so that a failed download never replaces a good image of the same name.
constexpr const char* partialSuffix = ".part";

} // namespace

std::future<bool> DeviceManager::downloadFirmware(std::shared_ptr<CorvaneDevice> device, std::string urlText)
{
    std::string why;
    const auto url = FirmwareUrl::parse(urlText, why);
    if (!url)
    {
        LogStream::create(LogLevel::ERROR) << "Refusing firmware download from " << urlText << ": " << why;
        return makeReadyFuture(false);
    }

    if (url->kind == FirmwareUrl::Kind::LocalFile)
        return setFirmwareUpdateFile(std::move(device), url->path); // read where it is

    if (!isPlainFileName(url->fileName))
    {
        LogStream::create(LogLevel::ERROR) << "Refusing firmware download from " << urlText
                                           << ": it does not end in a plain file name";
        return makeReadyFuture(false);
    }
    if (!platform::makeDirectories(firmwareDirectory))
    {
        LogStream::create(LogLevel::ERROR) << "Firmware download from " << urlText << " failed: cannot create "
                                           << firmwareDirectory;
        return makeReadyFuture(false);
    }

    const std::string target = firmwareDirectory + url->fileName;
    const std::string partial = target + partialSuffix;
    const auto discardPartial = [&] { std::remove(partial.c_str()); };

    if (auto failure = downloadFirmwareFile(*url, partial, options.download))
    {
        discardPartial();
        LogStream::create(LogLevel::ERROR) << "Firmware download from " << urlText << " failed: " << *failure;
        return makeReadyFuture(false);
    }
    if (auto refusal = checkFirmwareFile(partial))
    {
        discardPartial();
        LogStream::create(LogLevel::ERROR) << "Refusing downloaded firmware from " << urlText << ": " << *refusal;
        return makeReadyFuture(false);
    }
    if (std::rename(partial.c_str(), target.c_str()) != 0)
    {
        discardPartial();
        LogStream::create(LogLevel::ERROR) << "Firmware download from " << urlText << " failed: cannot save "
                                           << target;
        return makeReadyFuture(false);
    }
    LogStream::create(LogLevel::INFO) << "Downloaded firmware from " << urlText << " to " << target;

    std::this_thread::sleep_for(options.firmwareAssignDelay);
    auto assigned = setFirmwareUpdateFile(std::move(device), target);
    return makeReadyFuture(assigned.get());
}

std::future<bool> DeviceManager::setFirmwareUpdateFile(std::shared_ptr<CorvaneDevice> device, std::string path)
{
    // Checked before anything changes: a file the upload would refuse must
    // not send the interface into its boot loader for nothing.
    if (auto refusal = checkFirmwareFile(path))
    {
        LogStream::create(LogLevel::ERROR) << "Refusing firmware file " << path << ": " << *refusal;
        return makeReadyFuture(false);
    }

    std::lock_guard<std::mutex> guard(deviceMutex);
    const auto entry = std::find_if(devices.begin(), devices.end(), [&](const auto& candidate) {
        return static_cast<CorvaneDevice*>(candidate.second.get()) == device.get();
    });
    if (device == nullptr || entry == devices.end())
        return makeReadyFuture(false);

    const DeviceId id = entry->first;
    if (!entry->second->hasMidiOutput())
    {
        LogStream::create(LogLevel::ERROR) << "Refusing firmware update over RTP for device ID " << id
                                           << ": a USB connection is required (the bootloader does not support RTP).";
        return makeReadyFuture(false);
    }
    pendingFirmware[id] = path;
    LogStream::create(LogLevel::INFO) << "Setting firmware update file of " << path << " to device ID " << id;
    openBulkWindow(id);
    entry->second->RebootBL();
    return makeReadyFuture(true);
}

std::optional<std::string> DeviceManager::pendingFirmwareFor(DeviceId id)
{
    std::lock_guard<std::mutex> guard(deviceMutex);
    if (auto found = pendingFirmware.find(id); found != pendingFirmware.end())
        return found->second;
    return std::nullopt;
}

} // namespace Corvane
