#pragma once

#include "platform/cef/CefProcessMessage.h"
#include "platform/cef/CefRefPtr.h"
#include "platform/cef/CefString.h"

#include <cstdint>

class CefBrowserHost;
class CefV8Context;

// The two processes of the browser: the program (which owns the windows and
// the devices) and WebKit's web process (where the page and the helper
// module run).
enum CefProcessId
{
    PID_BROWSER,
    PID_RENDERER,
};

class CefBrowser;

// A frame of a browser. In the program it is the web view's main frame
// (WebKit's UI process knows no other); in the web process it is a
// WebKitFrame. Sending a message from either side goes through the page
// the frame belongs to; from the web process every message carries the
// run token the program handed the module.
class CefFrame
{
public:
    virtual ~CefFrame() = default;
    virtual bool IsValid() const = 0;
    virtual bool IsMain() const = 0;
    virtual std::uint64_t GetIdentifier() const = 0;
    virtual CefString GetURL() const = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() const = 0;
    // The frame's script context in the page's world; null in the program.
    virtual CefRefPtr<CefV8Context> GetV8Context() const = 0;
    // False when the target is not the other process or the page is gone.
    virtual bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) = 0;
};

// One browser: a web view in the program, its page in the web process. Both
// sides give it the same identifier (the page's id).
class CefBrowser
{
public:
    virtual ~CefBrowser() = default;
    virtual int GetIdentifier() const = 0;
    virtual bool IsSame(const CefRefPtr<CefBrowser>& that) const { return that && that->GetIdentifier() == GetIdentifier(); }
    // Null when the browser has been closed (program) or has no main frame.
    virtual CefRefPtr<CefFrame> GetMainFrame() const = 0;
    // The window side; null in the web process.
    virtual CefRefPtr<CefBrowserHost> GetHost() const = 0;
};
