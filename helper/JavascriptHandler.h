#pragma once

#include "platform/cef/CefListValue.h"
#include "platform/cef/CefRefPtr.h"
#include "platform/cef/webkit/CefBrowser.h"
#include "platform/cef/webkit/CefV8Context.h"
#include "platform/cef/webkit/CefV8Handler.h"
#include "platform/cef/webkit/CefV8Value.h"

#include <atomic>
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
// A waiting callback has no time limit: a file dialog may stay open for
// hours and its answer must still arrive. It is released without being
// called only when its page's context is gone, or when a newer binding
// replaced this handler, each with a WARN "IPC" line.
//
// A runaway page that calls without end would still grow the table without
// end, so a call that finds maxPendingCallbacks waiting is refused with a
// script exception (nothing sent, no index taken); the calls that wait are
// never the ones given up.
class JavascriptHandler : public CefV8Handler
{
public:
    // Far above what a working page has waiting at once (a few thousand
    // when it reads every setting of every device together).
    static constexpr std::size_t maxPendingCallbacks = 100000;

    struct PendingCallback
    {
        CefRefPtr<CefV8Context> context;
        CefRefPtr<CefV8Value> callback;
    };

    explicit JavascriptHandler(CefRefPtr<CefBrowser> browser);

    bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                 CefRefPtr<CefV8Value>& retval, CefString& exception) override;

    void sendStringMessage(const std::string& name, const CefV8ValueList& arguments);
    // False with `error` set when an argument cannot be sent or
    // maxPendingCallbacks calls wait (then nothing is sent and no index is
    // taken).
    bool sendFunctionCall(const std::string& name, CefRefPtr<CefV8Context> context, const CefV8ValueList& arguments,
                          std::string& error);

    // Removes and gives the entry of index; false when there is none.
    bool takePendingCallback(std::int32_t index, PendingCallback& entry);
    std::size_t pendingCount() const { return PendingCallbacks.size(); }
    // Releases entries whose context is gone.
    void releaseStaleCallbacks();
    // How often the whole table has been searched for entries of gone pages.
    std::size_t searchesForGonePages() const { return goneSearches; }
    // For a handler that a newer binding replaced.
    void releaseAllCallbacks();

    // The process-wide operation index counter.
    static std::atomic<std::int32_t> operationIndex;

private:
    void send(CefRefPtr<CefProcessMessage> message);
    void release(std::map<std::int32_t, PendingCallback>::iterator entry, const std::string& reason);

    CefRefPtr<CefBrowser> browser;
    std::map<std::int32_t, PendingCallback> PendingCallbacks;
    std::size_t goneSearches = 0;
    // The table is full and has been searched since an entry last left it.
    // A context goes only as another is created, and that searches the
    // table itself (RendererApp), so searching it again before an entry
    // leaves would find nothing.
    bool fullTableSearched = false;
};

// Stores `text` as the exception of the current Execute (empty clears it).
void setV8Exception(CefString& exception, const std::string& text);
