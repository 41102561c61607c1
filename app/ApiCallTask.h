#pragma once

#include "api/ApiFunction.h"
#include "platform/cef/webkit/CefBrowser.h"
#include "platform/cef/webkit/CefTask.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace app
{

// Counts the page contexts a browser has had: raised by one on every
// "ContextCreated", so a call can tell whether its page was replaced while
// it waited.
using ContextGeneration = std::atomic<std::int64_t>;

// Sends a reply to the browser's page, if the browser still has one; run on
// the UI thread.
class ReplyTask : public CefTask
{
public:
    ReplyTask(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> reply)
        : browser(std::move(browser)), reply(std::move(reply))
    {
    }
    void Execute() override;

    // The same, done at once.
    static void send(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& reply);

private:
    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefProcessMessage> reply;
};

// One device call, run on the user-blocking thread: calls the operation,
// contains whatever it throws, and posts the reply back to the UI thread. A
// call whose name begins with "Get" is dropped unrun and unanswered when the
// page's context changed since it was dispatched: a reload would not want
// its answer, while a setter the user asked for still runs.
class ApiCallTask : public CefTask
{
public:
    struct Call
    {
        ApiFunction operation = nullptr;
        CefRefPtr<CefProcessMessage> request;
        std::shared_ptr<CorvaneDevice> device;
        CefRefPtr<CefProcessMessage> reply;
        CefRefPtr<CefBrowser> browser;
        std::shared_ptr<ContextGeneration> generation;
        std::int64_t generationAtCall = 0;
        bool isGet = false;
    };

    explicit ApiCallTask(Call call) : call(std::move(call)) {}
    void Execute() override;

private:
    Call call;
};

} // namespace app
