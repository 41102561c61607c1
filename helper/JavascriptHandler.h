#pragma once

#include "platform/cef/CefListValue.h"
#include "platform/cef/CefRefPtr.h"
#include "platform/cef/webkit/CefBrowser.h"
#include "platform/cef/webkit/CefV8Context.h"
#include "platform/cef/webkit/CefV8Handler.h"
#include "platform/cef/webkit/CefV8Value.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// The one native handler behind every function of one libCorvane object.
// A call with a callback takes the next operation index of the process,
// keeps the callback under it (PendingCallbacks) and sends the call to the
// program; the program's "FunctionReturn" with that index calls it back
// (RendererApp). Calls without a callback (ScanDevices, ShowDevTools,
// LogJSError, LogBreadcrumb) only send their message.
//
// A callback is released without being called when its page's context is
// gone, when it has waited longer than pendingCallbackLifetime, or when
// more than maxPendingCallbacks wait (the oldest first), each with a WARN
// "IPC" line; a handler that a newer binding replaced keeps none.
class JavascriptHandler : public CefV8Handler
{
public:
    static constexpr std::size_t maxPendingCallbacks = 4096;
    // Long enough for the slowest device call (a firmware download, with the
    // calls queued behind it), short enough that a lost reply does not keep
    // a page's function for the rest of the run.
    static constexpr std::chrono::minutes pendingCallbackLifetime{30};

    struct PendingCallback
    {
        CefRefPtr<CefV8Context> context;
        CefRefPtr<CefV8Value> callback;
        std::chrono::steady_clock::time_point since;
    };

    explicit JavascriptHandler(CefRefPtr<CefBrowser> browser);

    bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                 CefRefPtr<CefV8Value>& retval, CefString& exception) override;

    void sendStringMessage(const std::string& name, const CefV8ValueList& arguments);
    // False with `error` set when an argument cannot be sent (then nothing
    // is sent and no index is taken).
    bool sendFunctionCall(const std::string& name, CefRefPtr<CefV8Context> context, const CefV8ValueList& arguments,
                          std::string& error);

    // Removes and gives the entry of index; false when there is none.
    bool takePendingCallback(std::int32_t index, PendingCallback& entry);
    std::size_t pendingCount() const { return PendingCallbacks.size(); }
    // Releases entries whose context is gone or that waited too long.
    void releaseStaleCallbacks(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    // For a handler that a newer binding replaced.
    void releaseAllCallbacks();

    // The process-wide operation index counter.
    static std::atomic<std::int32_t> operationIndex;

private:
    void send(CefRefPtr<CefProcessMessage> message);
    void release(std::map<std::int32_t, PendingCallback>::iterator entry, const std::string& reason);

    CefRefPtr<CefBrowser> browser;
    std::map<std::int32_t, PendingCallback> PendingCallbacks;
};

// Stores `text` as the exception of the current Execute (empty clears it).
void setV8Exception(CefString& exception, const std::string& text);
