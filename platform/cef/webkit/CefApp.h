#pragma once

#include "platform/cef/CefProcessMessage.h"
#include "platform/cef/CefRefPtr.h"
#include "platform/cef/CefString.h"
#include "platform/cef/webkit/CefBrowser.h"
#include "platform/cef/webkit/CefCommandLine.h"
#include "platform/cef/webkit/CefV8Context.h"
#include "platform/cef/webkit/CefV8Exception.h"
#include "platform/cef/webkit/CefV8StackTrace.h"

// What the web process's side of the program implements: called by the
// helper module's glue (RenderProcess.h) on the web process's main thread.
// OnContextCreated runs when WebKit clears a frame's window object, before
// any script of the new page runs. OnUncaughtException runs for script
// errors nobody caught (a page "error" event), only when the program asked
// for uncaught-exception stacks (CefSettings). OnProcessMessageReceived gets
// the program's messages; its answer only says whether it was handled.
class CefRenderProcessHandler
{
public:
    virtual ~CefRenderProcessHandler() = default;
    virtual void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
    virtual void OnUncaughtException(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>,
                                     CefRefPtr<CefV8Exception>, CefRefPtr<CefV8StackTrace>)
    {
    }
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefProcessId,
                                          CefRefPtr<CefProcessMessage>)
    {
        return false;
    }
};

// What the program's side implements: called on the UI thread once the
// browser context is ready (from the message loop, after CefInitialize).
class CefBrowserProcessHandler
{
public:
    virtual ~CefBrowserProcessHandler() = default;
    virtual void OnContextInitialized() {}
};

// The application object of a process: the program hands one to
// CefInitialize, the helper module one to CefExecuteProcess.
class CefApp
{
public:
    virtual ~CefApp() = default;
    // The program's own command line before the browser starts; the process
    // type is empty for the program itself.
    virtual void OnBeforeCommandLineProcessing(const CefString& /*processType*/, CefRefPtr<CefCommandLine>) {}
    virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};
