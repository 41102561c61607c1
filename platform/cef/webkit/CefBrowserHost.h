#pragma once

#include "platform/cef/CefRefPtr.h"
#include "platform/cef/CefString.h"
#include "platform/cef/webkit/CefApp.h"
#include "platform/cef/webkit/CefClient.h"
#include "platform/cef/webkit/CefMainArgs.h"

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

// The program's side of the browser: one WebKitWebContext for the run, the
// GTK main loop as the UI thread, and browsers that are a GtkWindow holding
// a WebKitWebView.
//
// CefInitialize opens the display (false without one), makes the web context
// with its data and cache folders under cache_path (none: nothing kept),
// turns WebKit's sandbox on (unless no_sandbox) with the helper module's
// folder added read-only, hands every web process the module folder, a
// fresh run token and the module's command line, starts the IO and
// user-blocking threads, and posts the application's OnContextInitialized
// to the UI thread. Every web view of the context sends its page's messages
// through the layer's gate (ProcessMessageGate) to its client.
struct CefSettings
{
    std::string cache_path;
    std::string locale;
    // Above 0: page errors nobody caught reach OnUncaughtException with up to
    // this many stack frames.
    int uncaught_exception_stack_size = 0;
    bool no_sandbox = false;
    // The folder holding the helper module (only it: WebKit loads every
    // module of the folder).
    std::string browser_subprocess_path;
};

struct CefWindowInfo
{
    int x = 0;
    int y = 0;
    int width = 800;
    int height = 600;
    // Null: a top-level window of its own.
    GtkWindow* parent_window = nullptr;
};

struct CefBrowserSettings
{
};

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application);
// Runs the GTK main loop until CefQuitMessageLoop.
void CefRunMessageLoop();
void CefQuitMessageLoop();
// Stops the layer's threads and releases the web context.
void CefShutdown();

// The run's web context (for URI schemes, security settings); null outside
// CefInitialize ... CefShutdown.
WebKitWebContext* CefWebContext();

class CefBrowserHost
{
public:
    virtual ~CefBrowserHost() = default;

    // Creates the window and the view on the UI thread and loads url;
    // answers false before CefInitialize.
    static bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                              const CefBrowserSettings& settings);
    // The same, at once, on the UI thread.
    static CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                                   const CefString& url, const CefBrowserSettings& settings);

    virtual CefRefPtr<CefBrowser> GetBrowser() const = 0;
    // Asks to close: the client's DoClose decides unless force is set.
    virtual void CloseBrowser(bool force) = 0;
    virtual GtkWindow* GetWindowHandle() const = 0;
    virtual WebKitWebView* GetWebView() const = 0;
};
