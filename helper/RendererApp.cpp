/*
 * Runs in the renderer process. On each new main context of a UI-origin frame, it builds the
 * libCorvane object backed by one JavascriptHandler. It reports that page's uncaught exceptions to
 * the browser process as JSError messages, and routes each FunctionReturn reply to the callback
 * the handler kept under its operation index. The handler is replaced whenever such a context is
 * created, and replies are looked up only in the current one.
 */
#include "helper/RendererApp.h"

#include "api/ProcessMessages.h"
#include "helper/ApiFunctionNames.h"
#include "helper/ValueConversion.h"
#include "platform/cef/webkit/BrowserLog.h"
#include "platform/cef/webkit/UiOrigin.h"

#include <utility>

// The names come from the build-time list; the other constructor lets a caller supply its own.
RendererApp::RendererApp() : RendererApp(apiFunctionNames()) {}

RendererApp::RendererApp(std::vector<std::string> operationNames) : names(std::move(operationNames)) {}

void RendererApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context)
{
    // Whatever frame this is, a context it replaced is gone now.
    if (handler)
        handler->releaseStaleCallbacks();
    // Only the frame's own main context on a UI-origin page gets the object; other contexts and
    // origins get nothing beyond the stale sweep above.
    if (!browser || !frame || !context || !context->IsSame(frame->GetV8Context()) ||
        !UiOrigin::isUiOriginUrl(frame->GetURL().ToString()))
        return;

    // Callbacks of the old handler could never be answered any more, since replies are looked up
    // only in the new handler's table.
    if (handler)
        handler->releaseAllCallbacks();
    handler = std::make_shared<JavascriptHandler>(browser);

    context->Enter();
    auto object = CefV8Value::CreateObject();
    for (const auto& name : names)
        object->SetValue(name, CefV8Value::CreateFunction(name, handler));
    for (const char* name : ProcessMessages::fixedFunctionNames)
        object->SetValue(name, CefV8Value::CreateFunction(name, handler));
    context->GetGlobal()->SetValue("libCorvane", object);
    context->Exit();

    // Tells the browser process that a fresh libCorvane object exists.
    if (auto mainFrame = browser->GetMainFrame())
        mainFrame->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create(ProcessMessages::ContextCreated));
}

void RendererApp::OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefV8Context>, CefRefPtr<CefV8Exception> exception,
                                      CefRefPtr<CefV8StackTrace> stackTrace)
{
    // Errors of pages outside the UI origin are theirs: none of their text
    // goes to the program.
    if (!exception || !browser || !frame || !UiOrigin::isUiOriginUrl(frame->GetURL().ToString()))
        return;
    std::string source = exception->GetScriptResourceName().ToString() + ":" +
                         std::to_string(exception->GetLineNumber()) + " " + exception->GetSourceLine().ToString();
    std::string stack;
    if (stackTrace && stackTrace->IsValid())
    {
        for (int i = 0; i < stackTrace->GetFrameCount(); ++i)
        {
            auto entry = stackTrace->GetFrame(i);
            if (!entry || !entry->IsValid())
                continue;
            stack += "    at " + entry->GetFunctionName().ToString() + " (" +
                     entry->GetScriptNameOrSourceURL().ToString() + ":" + std::to_string(entry->GetLineNumber()) +
                     ":" + std::to_string(entry->GetColumn()) + ")\n";
        }
    }
    auto message = CefProcessMessage::Create(ProcessMessages::JSError);
    auto list = message->GetArgumentList();
    list->SetString(0, exception->GetMessage());
    list->SetString(1, stack);
    list->SetString(2, source);
    if (auto mainFrame = browser->GetMainFrame())
        mainFrame->SendProcessMessage(PID_BROWSER, message);
}

bool RendererApp::OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefProcessId,
                                           CefRefPtr<CefProcessMessage> message)
{
    if (!message || message->GetName().ToString() != ProcessMessages::FunctionReturn)
        return false;
    auto arguments = message->GetArgumentList();
    // The index must be present and be an integer; a reply without it cannot be matched and is
    // refused with an error line.
    if (arguments->GetSize() == 0 || arguments->GetType(ProcessMessages::operationIndexPosition) != CefValueTypeInt)
    {
        BrowserLog::write(BrowserLog::Error, "IPC", "No operation index specified in IPC message back to renderer");
        return false;
    }
    if (!handler)
        return false;
    std::int32_t index = arguments->GetInt(ProcessMessages::operationIndexPosition);
    JavascriptHandler::PendingCallback entry;
    // Taking the entry removes it, so a repeated reply for the same index is dropped here as
    // unknown.
    if (!handler->takePendingCallback(index, entry))
    {
        BrowserLog::write(BrowserLog::Warn, "IPC",
                          "Dropping reply for unknown operation index " + std::to_string(index) + " (stale context?)");
        return false;
    }
    if (!entry.context || !entry.context->IsValid())
    {
        BrowserLog::write(BrowserLog::Warn, "IPC",
                          "Dropping reply for operation index " + std::to_string(index) + ": its page is gone");
        return false;
    }
    entry.context->Enter();
    CefV8ValueList results;
    // Every argument from position 1 on is converted back to a script value and passed in order;
    // the callback then runs with no `this`.
    for (std::size_t i = 1; i < arguments->GetSize(); ++i)
        results.push_back(CefValueToCefV8Value(arguments->GetValue(i)));
    entry.callback->ExecuteFunctionWithContext(entry.context, nullptr, results);
    entry.context->Exit();
    return true;
}
