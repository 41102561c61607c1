#pragma once

#include "app/ApiCallTask.h"
#include "app/DeviceRegistry.h"
#include "app/DiagnosticsEnvironment.h"
#include "platform/cef/webkit/CefClient.h"
#include "device/transport/manager/CorvaneDeviceManager.h"

#include <atomic>
#include <map>
#include <memory>

namespace app
{

// The one client of the main window: receives every message of the page and
// answers it (the device list, the connection test, the file dialog) or
// hands it to a device operation on the user-blocking thread; saves the
// window state on close, sends links to the maker's web pages to the user's
// browser and trims the context menu. Lives on the UI thread.
class Client : public CefClient,
               public CefDisplayHandler,
               public CefLifeSpanHandler,
               public CefRequestHandler,
               public CefContextMenuHandler,
               public std::enable_shared_from_this<Client>
{
public:
    // Takes the device manager and synchronises the registry at once.
    explicit Client(std::shared_ptr<CorvaneDeviceManager> manager);

    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return shared_from_this(); }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return shared_from_this(); }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return shared_from_this(); }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return shared_from_this(); }

    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId source,
                                  CefRefPtr<CefProcessMessage> message) override;
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
    bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url,
                        bool userGesture, bool isRedirect) override;
    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefMenuModel> menu) override;

    void SyncDevices();
    const DeviceRegistry& deviceRegistry() const { return registry; }

    // The window state goes here when the window closes (a test may point it
    // elsewhere).
    void setWindowStatePath(std::string path) { windowStateFile = std::move(path); }

    // What the diagnostics report reads and where its snapshot goes (a test
    // puts fakes here).
    void setDiagnosticsEnvironment(DiagnosticsEnvironment environment) { diagnostics = std::move(environment); }
    bool diagnosticsReportRunning() const { return diagnosticsRunning; }

private:
    void dispatchCall(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& message,
                      const std::string& name);
    std::shared_ptr<ContextGeneration> generationOf(int browserId);
    // Writes the MIDI diagnostics report into the log, keeps a snapshot of
    // the log and shows it; returns the snapshot's path (the live log's
    // after a failed snapshot). Blocks the UI thread for the report's
    // discovery run. Whatever fails on the way, the flag is cleared, the
    // registry is synchronised and a path is returned.
    std::string runDiagnostics();

    std::shared_ptr<CorvaneDeviceManager> deviceManager;
    DeviceRegistry registry;
    std::atomic<bool> diagnosticsRunning{false};
    std::map<int, std::shared_ptr<ContextGeneration>> contextGenerations;
    std::string windowStateFile;
    DiagnosticsEnvironment diagnostics;
};

// Applies the window's look: no title (the page's own never shows) and the
// dark background behind the page.
void applyWindowAppearance(const CefRefPtr<CefBrowser>& browser);

} // namespace app
