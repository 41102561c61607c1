/*
 * Runs one device call and then hands its reply to the UI thread through ReplyTask, which sends it
 * to the page's main frame. When the operation throws, the exception is logged and the reply is
 * still posted, holding whatever the operation wrote before it threw.
 */
#include "app/ApiCallTask.h"

#include "app/AppLog.h"

#include <exception>
#include <string>

namespace app
{

void ReplyTask::send(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& reply)
{
    if (!browser || !reply)
        return;
    if (const auto frame = browser->GetMainFrame())
        frame->SendProcessMessage(PID_RENDERER, reply);
}

void ReplyTask::Execute()
{
    send(browser, reply);
}

void ApiCallTask::Execute()
{
    // The call is moved out, so the task itself keeps no references after it runs.
    Call taken = std::move(call);
    if (taken.isGet && taken.generation && taken.generation->load() != taken.generationAtCall)
        return;
    const std::string name = taken.request ? taken.request->GetName().ToString() : std::string();
    try
    {
        if (taken.operation)
            taken.operation(taken.request, taken.device, taken.reply);
    }
    catch (const std::exception& error)
    {
        logLine(levelError, categoryApp,
                "Uncaught exception in device API call " + escapeForLog(name) + ": " + escapeForLog(error.what()));
    }
    catch (...)
    {
        logLine(levelError, categoryApp, "Uncaught exception in device API call " + escapeForLog(name));
    }
    CefPostTask(TID_UI, std::make_shared<ReplyTask>(std::move(taken.browser), std::move(taken.reply)));
}

} // namespace app
