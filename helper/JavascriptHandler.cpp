/*
 * Turns script calls on the libCorvane object into process messages for the browser process.
 * Execute sorts each call: functions without a callback go straight out, and the others must carry
 * a callback at position 1 and go through sendFunctionCall. sendFunctionCall files the callback
 * under a fresh operation index until RendererApp hands the reply to takePendingCallback.
 * releaseStaleCallbacks and releaseAllCallbacks trim the table through release, which also clears
 * fullTableSearched so that a full table may be searched again.
 */
#include "helper/JavascriptHandler.h"

#include "api/ProcessMessages.h"
#include "helper/ValueConversion.h"
#include "platform/cef/webkit/BrowserLog.h"

#include <utility>

namespace
{
// Script functions that only pass their string arguments on as a message.
struct StringForward
{
    const char* function;
    const char* message;
};
// Execute checks these before the callback check, so these functions need no callback and accept
// any arguments.
constexpr StringForward stringForwards[] = {
    {"LogJSError", ProcessMessages::JSError},
    {"LogBreadcrumb", ProcessMessages::Breadcrumb},
};
} // namespace

// Shared by every handler in the process, so indexes taken by an old handler and a new one differ.
std::atomic<std::int32_t> JavascriptHandler::operationIndex{0};

void setV8Exception(CefString& exception, const std::string& text)
{
    exception = CefString(text);
}

JavascriptHandler::JavascriptHandler(CefRefPtr<CefBrowser> owner) : browser(std::move(owner)) {}

bool JavascriptHandler::Execute(const CefString& functionName, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                                CefRefPtr<CefV8Value>&, CefString& exception)
{
    std::string name = functionName.ToString();
    // These two carry no arguments: only the name reaches the browser process.
    if (name == ProcessMessages::ScanDevices || name == ProcessMessages::ShowDevTools)
    {
        send(CefProcessMessage::Create(name));
        return false;
    }
    for (const auto& forward : stringForwards)
        if (name == forward.function)
        {
            sendStringMessage(forward.message, arguments);
            return false;
        }
    // From here on a call needs (deviceId, callback); a refusal is thrown into the page as a
    // script exception instead of being sent.
    if (arguments.size() < 2)
    {
        setV8Exception(exception, "libCorvane." + name + " requires at least (deviceId, callback)");
        return true;
    }
    if (!arguments[1] || !arguments[1]->IsFunction())
    {
        setV8Exception(exception, "libCorvane." + name + ": second argument must be a callback function");
        return true;
    }
    std::string error;
    if (!sendFunctionCall(name, CefV8Context::GetCurrentContext(), arguments, error))
    {
        setV8Exception(exception, "libCorvane." + name + ": " + error);
        return true;
    }
    return false;
}

void JavascriptHandler::sendStringMessage(const std::string& name, const CefV8ValueList& arguments)
{
    auto message = CefProcessMessage::Create(name);
    auto list = message->GetArgumentList();
    // Each argument keeps its position; one that is missing or not a string goes as an empty
    // string, so the list has as many entries as the call.
    for (std::size_t k = 0; k < arguments.size(); ++k)
        list->SetString(k, arguments[k] && arguments[k]->IsString() ? arguments[k]->GetStringValue() : CefString());
    send(message);
}

bool JavascriptHandler::sendFunctionCall(const std::string& name, CefRefPtr<CefV8Context> context,
                                         const CefV8ValueList& arguments, std::string& error)
{
    // Arguments are converted before an index is taken, so a refused call
    // leaves no trace.
    std::vector<CefRefPtr<CefValue>> converted(arguments.size());
    for (std::size_t k = 0; k < arguments.size(); ++k)
    {
        if (k == 1)
            continue; // the callback stays here
        std::string why;
        if (!convertScriptValue(arguments[k], converted[k], why))
        {
            error = "argument " + std::to_string(k) + " cannot be sent: " + why;
            return false;
        }
    }
    // Entries of gone contexts are released when the next context is
    // created; looking for them on every call would make a page with many
    // waiting calls slow, so only a full table is searched, and only once
    // while it stays as it is: a page that keeps calling at the cap would
    // otherwise pay a search of the whole table for every refusal.
    if (PendingCallbacks.size() >= maxPendingCallbacks && !fullTableSearched)
    {
        releaseStaleCallbacks();
        fullTableSearched = PendingCallbacks.size() >= maxPendingCallbacks;
    }
    if (PendingCallbacks.size() >= maxPendingCallbacks)
    {
        error = std::to_string(PendingCallbacks.size()) + " calls are already waiting for their replies";
        return false;
    }
    std::int32_t index = operationIndex.fetch_add(1);
    PendingCallbacks[index] = PendingCallback{std::move(context), arguments[1]};

    auto message = CefProcessMessage::Create(name);
    auto list = message->GetArgumentList();
    // The index travels with the message so the reply can be matched; the callback itself stays in
    // this process.
    list->SetInt(ProcessMessages::operationIndexPosition, index);
    list->SetValue(ProcessMessages::identityPosition, converted[0]);
    for (std::size_t k = ProcessMessages::firstParameterPosition; k < arguments.size(); ++k)
        list->SetValue(k, converted[k]);
    send(message);
    return true;
}

bool JavascriptHandler::takePendingCallback(std::int32_t index, PendingCallback& entry)
{
    auto it = PendingCallbacks.find(index);
    if (it == PendingCallbacks.end())
        return false;
    // Removing the entry makes a second reply with the same index count as unknown. Because the
    // table may now have room, a full table may be searched again.
    entry = std::move(it->second);
    PendingCallbacks.erase(it);
    fullTableSearched = false;
    return true;
}

void JavascriptHandler::releaseStaleCallbacks()
{
    ++goneSearches;
    for (auto it = PendingCallbacks.begin(); it != PendingCallbacks.end();)
    {
        // The next iterator is taken first because release erases the current entry, which leaves
        // `it` unusable.
        auto next = std::next(it);
        // A null context counts as gone too.
        if (!it->second.context || !it->second.context->IsValid())
            release(it, "its page is gone");
        it = next;
    }
}

void JavascriptHandler::releaseAllCallbacks()
{
    // Entries are released one by one so each dropped callback gets its own warning line.
    while (!PendingCallbacks.empty())
        release(PendingCallbacks.begin(), "a newer page took over");
}

void JavascriptHandler::release(std::map<std::int32_t, PendingCallback>::iterator entry, const std::string& reason)
{
    BrowserLog::write(BrowserLog::Warn, "IPC",
                      "Releasing the callback of operation index " + std::to_string(entry->first) + ": " + reason);
    PendingCallbacks.erase(entry);
    fullTableSearched = false;
}

void JavascriptHandler::send(CefRefPtr<CefProcessMessage> message)
{
    // Without a browser or a main frame, the message is dropped without notice.
    if (auto frame = browser ? browser->GetMainFrame() : nullptr)
        frame->SendProcessMessage(PID_BROWSER, message);
}
