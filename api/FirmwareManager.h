#pragma once

#include "device/sysex/CorvaneDevice.h"

#include <functional>
#include <future>
#include <memory>
#include <string>

// What the firmware operations need of the device manager: fetching a
// firmware file from a URL and assigning a file to a device. The device
// manager decides which URLs and files it accepts; a refusal is a false
// result. The application installs the device manager here at start-up.
class FirmwareManager
{
public:
    virtual ~FirmwareManager() = default;

    // Returns when the download and the assignment are over.
    virtual std::future<bool> downloadFirmware(std::shared_ptr<CorvaneDevice> device, std::string url) = 0;
    // Settled before it returns.
    virtual std::future<bool> setFirmwareUpdateFile(std::shared_ptr<CorvaneDevice> device, std::string path) = 0;
};

void setFirmwareManager(std::shared_ptr<FirmwareManager> manager);

// The installed manager; throws std::runtime_error when there is none.
std::shared_ptr<FirmwareManager> firmwareManager();

// Where the firmware operations leave their breadcrumbs (category, message).
// Without a sink installed they go to the device library's log at INFO.
using BreadcrumbSink = std::function<void(const std::string& category, const std::string& message)>;
void setBreadcrumbSink(BreadcrumbSink sink);
void leaveApiBreadcrumb(const std::string& category, const std::string& message);
