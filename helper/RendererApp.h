#pragma once

#include "helper/JavascriptHandler.h"
#include "platform/cef/webkit/CefApp.h"

#include <memory>
#include <string>
#include <vector>

// The web process's application: binds libCorvane into every frame of the
// UI origin, reports uncaught page errors of such frames as "JSError", and
// hands each "FunctionReturn" to the callback waiting under its index. All
// of it runs on the web process's main thread.
class RendererApp : public CefApp, public CefRenderProcessHandler, public std::enable_shared_from_this<RendererApp>
{
public:
    // The operation names bound before the eight fixed functions; by default
    // the keys of the four operation tables (apiFunctionNames()).
    RendererApp();
    explicit RendererApp(std::vector<std::string> operationNames);

    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return shared_from_this(); }

    void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefV8Context> context) override;
    void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context,
                             CefRefPtr<CefV8Exception> exception, CefRefPtr<CefV8StackTrace> stackTrace) override;
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId sourceProcess,
                                  CefRefPtr<CefProcessMessage> message) override;

    CefRefPtr<JavascriptHandler> currentHandler() const { return handler; }

private:
    std::vector<std::string> names;
    CefRefPtr<JavascriptHandler> handler;
};
