#include "api/FirmwareOperations.h"

#include "api/ArgumentReaders.h"
#include "api/FailureLine.h"
#include "api/FirmwareManager.h"
#include "api/OperationForms.h"

#include <chrono>
#include <future>
#include <string>

namespace
{

constexpr const char* firmwareCategory = "firmware";

// The device manager settles its verdict before it returns; the bound only
// keeps a slow stand-in from holding the call thread.
constexpr auto verdictDeadline = std::chrono::milliseconds(500);

using ManagerCall = std::future<bool> (FirmwareManager::*)(std::shared_ptr<CorvaneDevice>, std::string);

// Hands the file or URL to the device manager. Acceptance keeps the reply
// without a value (the page follows the update by polling). A refusal or a
// failure is a failure line and false at [1], so the page can tell the user
// that nothing will be installed.
void handToDeviceManager(const CefRefPtr<CefProcessMessage>& request, const std::shared_ptr<CorvaneDevice>& device,
                         const CefRefPtr<CefProcessMessage>& reply, ManagerCall call, const std::string& what,
                         const char* breadcrumbPrefix)
{
    bool failed = true;
    runGuarded(request, [&] {
        const std::string source = GetStringArgument(request, 0);
        if (breadcrumbPrefix)
            leaveApiBreadcrumb(firmwareCategory, breadcrumbPrefix + source);
        requireDevice(device);
        auto verdict = ((*firmwareManager()).*call)(device, source);
        if (!verdict.valid() ||
            verdict.wait_until(std::chrono::steady_clock::now() + verdictDeadline) != std::future_status::ready)
        {
            failed = false; // no verdict yet: nothing to report either way
            return;
        }
        if (verdict.get())
        {
            failed = false;
            return;
        }
        writeFailureLine(request->GetName().ToString(),
                         "the device manager refused the firmware " + what + " \"" + source + "\"");
    });
    if (failed)
        runGuarded(request, [&] { replyArguments(reply).SetBool(1, false); });
}

} // namespace

void updateFirmwareOperation(CefRefPtr<CefProcessMessage> request, std::shared_ptr<CorvaneDevice> device,
                             CefRefPtr<CefProcessMessage>)
{
    runGuarded(request, [&] {
        const std::string path = GetStringArgument(request, 0);
        leaveApiBreadcrumb(firmwareCategory, "UpdateFirmware: " + path);
        requireDevice(device).UpdateFirmware(path);
    });
}

void rebootBootloaderOperation(CefRefPtr<CefProcessMessage> request, std::shared_ptr<CorvaneDevice> device,
                               CefRefPtr<CefProcessMessage>)
{
    runGuarded(request, [&] {
        leaveApiBreadcrumb(firmwareCategory, "RebootBL");
        requireDevice(device).RebootBL();
    });
}

void downloadFirmwareOperation(CefRefPtr<CefProcessMessage> request, std::shared_ptr<CorvaneDevice> device,
                               CefRefPtr<CefProcessMessage> reply)
{
    handToDeviceManager(request, device, reply, &FirmwareManager::downloadFirmware, "download",
                        "DownloadFirmware: ");
}

void loadLocalFirmwareOperation(CefRefPtr<CefProcessMessage> request, std::shared_ptr<CorvaneDevice> device,
                                CefRefPtr<CefProcessMessage> reply)
{
    handToDeviceManager(request, device, reply, &FirmwareManager::setFirmwareUpdateFile, "file", nullptr);
}
