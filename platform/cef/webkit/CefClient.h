#pragma once

#include "platform/cef/CefProcessMessage.h"
#include "platform/cef/CefRefPtr.h"
#include "platform/cef/CefString.h"
#include "platform/cef/webkit/CefBrowser.h"

#include <vector>

// The program's handlers of one browser, called on the UI thread (the GTK
// main loop). They map onto the web view and its window:
//  - life span: OnAfterCreated once the window shows; DoClose when the
//    window is asked to close (its close button, a page's window.close(),
//    CefBrowserHost::CloseBrowser); answering false lets the close go on,
//    true keeps the window. OnBeforeClose as the window is destroyed; the
//    browser then has no main frame and lets go of its client.
//  - display: OnTitleChange on every title the page sets.
//  - request: OnBeforeBrowse for every navigation of the main frame and of
//    child frames; true cancels it.
//  - context menu: OnBeforeContextMenu with the menu's entries, which the
//    handler may remove (CefMenuModel).
class CefLifeSpanHandler
{
public:
    virtual ~CefLifeSpanHandler() = default;
    virtual void OnAfterCreated(CefRefPtr<CefBrowser>) {}
    virtual bool DoClose(CefRefPtr<CefBrowser>) { return false; }
    virtual void OnBeforeClose(CefRefPtr<CefBrowser>) {}
};

class CefDisplayHandler
{
public:
    virtual ~CefDisplayHandler() = default;
    virtual void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& /*title*/) {}
};

class CefRequestHandler
{
public:
    virtual ~CefRequestHandler() = default;
    virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& /*url*/,
                                bool /*userGesture*/, bool /*isRedirect*/)
    {
        return false;
    }
};

// The entries of a context menu by command id. The ids are the browser's
// own: 100 back, 101 forward, 102 reload, 103 reload without cache, 104
// stop, 113 copy ... (CefMenuModel.h has the mapping of WebKit's
// stock actions); entries without a counterpart keep WebKit's action
// number plus 10000, separators are -1.
class CefMenuModel
{
public:
    virtual ~CefMenuModel() = default;
    virtual std::size_t GetCount() const = 0;
    virtual int GetCommandIdAt(std::size_t index) const = 0;
    virtual bool IsSeparatorAt(std::size_t index) const = 0;
    virtual bool Remove(int commandId) = 0;
    virtual bool RemoveAt(std::size_t index) = 0;
};

class CefContextMenuHandler
{
public:
    virtual ~CefContextMenuHandler() = default;
    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefMenuModel>) {}
};

// The client of a browser. Messages reach OnProcessMessageReceived only
// after the layer's gate (ProcessMessageGate) has admitted them: they come
// from a web view this program created and carry this run's token. The
// frame is the view's main frame; whether its page is of the UI origin is
// for the client to check (ProcessMessageGate::isFromUiOrigin).
class CefClient
{
public:
    virtual ~CefClient() = default;
    virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
    virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
    virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
    virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefProcessId,
                                          CefRefPtr<CefProcessMessage>)
    {
        return false;
    }
};
