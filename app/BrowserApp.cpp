/*
 * Connects the browser's start-up to the program. Before command-line processing, the main process
 * gets one extra switch. Once the context is ready, OnContextInitialized picks the window frame,
 * serves the UI origin from the resource folder and fetches the device manager once. It uses that
 * manager for firmware operations and the client, then opens the main window.
 * DeviceManagerFirmware only forwards the two firmware calls to the manager it holds.
 */
#include "app/BrowserApp.h"

#include "api/FirmwareManager.h"
#include "app/AppLog.h"
#include "app/GzipResourceProvider.h"
#include "app/UiResources.h"
#include "app/UiScheme.h"
#include "app/WindowFrame.h"
#include "app/WindowState.h"
#include "platform/cef/webkit/CefBrowserHost.h"
#include "platform/cef/webkit/UiOrigin.h"

namespace app
{

namespace
{

// The firmware operations reach the device manager through this.
class DeviceManagerFirmware : public FirmwareManager
{
public:
    explicit DeviceManagerFirmware(std::shared_ptr<CorvaneDeviceManager> manager) : manager(std::move(manager)) {}

    std::future<bool> downloadFirmware(std::shared_ptr<CorvaneDevice> device, std::string url) override
    {
        return manager->downloadFirmware(std::move(device), std::move(url));
    }
    std::future<bool> setFirmwareUpdateFile(std::shared_ptr<CorvaneDevice> device, std::string path) override
    {
        return manager->setFirmwareUpdateFile(std::move(device), std::move(path));
    }

private:
    std::shared_ptr<CorvaneDeviceManager> manager;
};

} // namespace

void BrowserApp::OnBeforeCommandLineProcessing(const CefString& processType, CefRefPtr<CefCommandLine> commandLine)
{
    // Only the process whose type string is empty gets the switch; helper processes are left
    // unchanged.
    if (processType.empty() && commandLine)
        commandLine->AppendSwitch("use-mock-keychain");
}

void BrowserApp::OnContextInitialized()
{
    WindowState frame = defaultWindowState;
    // The saved frame is used only when loadWindowState returns one for the current screen areas;
    // otherwise the default frame stays.
    if (const auto saved = loadWindowState(options.windowStateFile, screenAreas()))
        frame = *saved;

    // A missing index page only logs a warning; the scheme is installed all the same.
    if (!hasIndexPage(options.resourceFolder))
        logLine(levelWarn, categoryApp,
                "No web user interface in " + escapeForLog(options.resourceFolder) +
                    " (index.html is missing); the window shows a notice. Set " + uiFolderVariable +
                    " to the folder that holds it.");
    UiScheme::install(CefWebContext(),
                      std::make_shared<GzipResourceProvider>(UiOrigin::origin() + "/", options.resourceFolder));

    // An unset callback gives a null manager: no firmware manager is set, and the client runs
    // without devices.
    auto manager = options.deviceManager ? options.deviceManager() : nullptr;
    if (manager)
        setFirmwareManager(std::make_shared<DeviceManagerFirmware>(manager));
    mainClient = std::make_shared<Client>(manager);
    // Overrides the window-state path the Client constructor took by default with the one from the
    // options.
    mainClient->setWindowStatePath(options.windowStateFile);

    CefWindowInfo window;
    window.x = frame.x;
    window.y = frame.y;
    window.width = frame.width;
    window.height = frame.height;
    CefBrowserHost::CreateBrowser(window, mainClient, UiOrigin::entryUrl(), CefBrowserSettings{});
}

} // namespace app
