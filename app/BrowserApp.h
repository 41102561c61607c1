#pragma once

#include "app/Client.h"
#include "platform/cef/webkit/CefApp.h"

#include <functional>
#include <memory>
#include <string>

namespace app
{

// The application object of the program's browser: once the browser is
// ready it serves the UI origin from the resource folder, creates the
// client (which takes the device manager and synchronises the device list)
// and opens the main window on the UI's entry page, where the user left it.
class BrowserApp : public CefApp, public CefBrowserProcessHandler, public std::enable_shared_from_this<BrowserApp>
{
public:
    struct Options
    {
        // Gives the device manager; called once, when the client is made.
        std::function<std::shared_ptr<CorvaneDeviceManager>()> deviceManager;
        // The web UI's folder.
        std::string resourceFolder;
        std::string windowStateFile;
    };

    explicit BrowserApp(Options options) : options(std::move(options)) {}

    void OnBeforeCommandLineProcessing(const CefString& processType, CefRefPtr<CefCommandLine> commandLine) override;
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return shared_from_this(); }
    void OnContextInitialized() override;

    // The client of the main window, once made.
    std::shared_ptr<Client> client() const { return mainClient; }

private:
    Options options;
    std::shared_ptr<Client> mainClient;
};

} // namespace app
