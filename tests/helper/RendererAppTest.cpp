/*
 * Unit tests of RendererApp in a JavaScriptCore context without a web view. FakeFrame and
 * FakeBrowser stand in for the browser side, messages the app sends land in a shared SentMessages
 * list, and replies go straight to OnProcessMessageReceived. Log output runs through BrowserLog's
 * sink into logLines, so tests compare exact lines. The tests cover binding the page object and
 * matching calls and replies by operation index. They also cover argument errors, the bound on
 * waiting callbacks, origin checks and uncaught exceptions. A last test checks how the process
 * type is read from a command line.
 */
#include "FakeBrowser.h"
#include "ScriptFixture.h"

#include "api/ProcessMessages.h"
#include "helper/ApiFunctionNames.h"
#include "helper/ProcessType.h"
#include "helper/RendererApp.h"
#include "platform/cef/CefDictionaryValue.h"
#include "platform/cef/webkit/BrowserLog.h"
#include "platform/cef/webkit/UiOrigin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// File-scope so that the free function captureLog can append to it; cleared in SetUp for each
// test.
std::vector<std::string> logLines;

void captureLog(int level, const std::string& category, const std::string& message)
{
    // Indexed by level, 0 to 4 giving TRACE to ERROR; a WARN in category IPC becomes "WARN IPC
    // text".
    static const char* const names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};
    logLines.push_back(std::string(names[level]) + " " + category + " " + message);
}

// A page of the UI origin in a JavaScriptCore context, with libCorvane bound
// by the RendererApp as the web process's glue does it.
class RendererAppTest : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        logLines.clear();
        BrowserLog::setSink(captureLog);
        sent = std::make_shared<SentMessages>();
        // The frame has the UI origin's entry URL and is the main frame, so the app binds the page
        // object into it.
        frame = std::make_shared<FakeFrame>(UiOrigin::entryUrl(), context, sent);
        browser = std::make_shared<FakeBrowser>(frame);
        // Only two operation names are given; the key-order test expects them as the first two
        // keys.
        app = std::make_shared<RendererApp>(std::vector<std::string>{"DeviceName", "SetDevName"});
        // Binding sends ContextCreated, so sent already holds one message when a test starts.
        app->OnContextCreated(browser, frame, context);
        eval("var results = []; function remember() { results.push(Array.prototype.slice.call(arguments)); }");
    }
    void TearDown() override
    {
        // Clears the sink so nothing logged after the fixture ends calls captureLog.
        BrowserLog::setSink(nullptr);
        ScriptFixture::TearDown();
    }

    std::string results() { return eval("JSON.stringify(results)")->GetStringValue().ToString(); }

    // Null when nothing has been sent yet.
    CefRefPtr<CefProcessMessage> lastSent() { return sent->messages.empty() ? nullptr : sent->messages.back(); }

    bool reply(CefRefPtr<CefProcessMessage> message)
    {
        // Delivers the message as if it came from the browser process; the result tells whether
        // the app handled it or dropped it.
        return app->OnProcessMessageReceived(browser, frame, PID_BROWSER, message);
    }

    CefRefPtr<CefProcessMessage> functionReturn(int index)
    {
        // Only the index is set, at argument 0; values added from argument 1 on become the
        // callback's arguments.
        auto message = CefProcessMessage::Create("FunctionReturn");
        message->GetArgumentList()->SetInt(0, index);
        return message;
    }

    std::shared_ptr<SentMessages> sent;
    CefRefPtr<FakeFrame> frame;
    CefRefPtr<FakeBrowser> browser;
    CefRefPtr<RendererApp> app;
};

TEST_F(RendererAppTest, BindsOperationNamesThenTheEightFixedFunctionsAndAnnouncesTheContext)
{
    // The key order shows the operation names from the constructor first, then the fixed functions
    // after them.
    EXPECT_EQ(eval("Object.keys(libCorvane).join(',')")->GetStringValue().ToString(),
              "DeviceName,SetDevName,ScanDevices,ShowDevTools,GetDevices,IsConnected,GetFilepath,"
              "RunDiagnostics,LogJSError,LogBreadcrumb");
    ASSERT_EQ(sent->messages.size(), 1u);
    EXPECT_EQ(lastSent()->GetName().ToString(), "ContextCreated");
    // ContextCreated carries no arguments.
    EXPECT_EQ(lastSent()->GetArgumentList()->GetSize(), 0u);
}

TEST_F(RendererAppTest, TheDefaultNamesAreTheKeysOfTheOperationTables)
{
    const auto& names = apiFunctionNames();
    // The default name list has over a hundred entries and contains SetDevName.
    ASSERT_GT(names.size(), 100u);
    EXPECT_NE(std::find(names.begin(), names.end(), "SetDevName"), names.end());
}

TEST_F(RendererAppTest, ACallSendsIndexIdentityAndConvertedParametersAndItsReplyCallsTheCallback)
{
    // operationIndex is a shared counter, read first so that the expected indices do not depend on
    // calls made by earlier tests.
    int first = JavascriptHandler::operationIndex.load();
    eval("libCorvane.SetDevName({productId: 'M', serialNo: 'S'}, remember, 5, [1, 2])");
    auto call = lastSent();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->GetName().ToString(), "SetDevName");
    auto arguments = call->GetArgumentList();
    ASSERT_EQ(arguments->GetSize(), 4u);
    EXPECT_EQ(arguments->GetInt(0), first);
    auto identity = readDeviceIdentity(*arguments);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->productId, "M");
    EXPECT_EQ(identity->serialNo, "S");
    EXPECT_EQ(arguments->GetInt(2), 5);
    // The array [1, 2] arrives as a dictionary with two keys.
    EXPECT_EQ(arguments->GetDictionary(3)->GetKeys().size(), 2u);

    eval("libCorvane.DeviceName({}, remember)");
    // The next call takes the next index, first + 1.
    EXPECT_EQ(lastSent()->GetArgumentList()->GetInt(0), first + 1);

    auto answer = functionReturn(first);
    auto list = CefListValue::Create();
    list->SetInt(0, 1);
    list->SetInt(1, 2);
    // Return values at 1 and 2 become the callback's two arguments: the list [1,2] and "x".
    answer->GetArgumentList()->SetList(1, list);
    answer->GetArgumentList()->SetString(2, "x");
    EXPECT_TRUE(reply(answer));
    EXPECT_TRUE(reply(functionReturn(first + 1)));
    // The second reply had no return values, so its callback got no arguments and pushed [].
    EXPECT_EQ(results(), "[[[1,2],\"x\"],[]]");

    // Answered already: the WARN line, nothing called.
    EXPECT_FALSE(reply(functionReturn(first)));
    EXPECT_EQ(results(), "[[[1,2],\"x\"],[]]");
    EXPECT_EQ(logLines.back(), "WARN IPC Dropping reply for unknown operation index " + std::to_string(first) +
                                   " (stale context?)");
}

TEST_F(RendererAppTest, ArgumentErrorsThrowTheirTextsAndSendNothing)
{
    // A refused call must not advance the counter, as checked at the end.
    int index = JavascriptHandler::operationIndex.load();
    std::size_t before = sent->messages.size();
    EXPECT_EQ(thrown("libCorvane.GetDevices(1)"), "libCorvane.GetDevices requires at least (deviceId, callback)");
    EXPECT_EQ(thrown("libCorvane.GetDevices(1, 2)"), "libCorvane.GetDevices: second argument must be a callback function");
    // Here the self-containing object is argument 2, after the identity and the callback, and the
    // text names that position.
    EXPECT_EQ(thrown("var o = {}; o.o = o; libCorvane.SetDevName({}, remember, o)"),
              "libCorvane.SetDevName: argument 2 cannot be sent: it contains itself");
    EXPECT_EQ(sent->messages.size(), before);
    EXPECT_EQ(JavascriptHandler::operationIndex.load(), index);
}

TEST_F(RendererAppTest, MessagesWithoutCallbacksCarryTheirFixedForms)
{
    struct Case
    {
        const char* call;
        const char* name;
        std::vector<std::string> strings;
    };
    // These calls take no callback and send at once. ScanDevices ignores extra arguments, and
    // LogBreadcrumb is sent as Breadcrumb. LogBreadcrumb's numeric first argument arrives as an
    // empty string.
    const Case cases[] = {
        {"libCorvane.ScanDevices()", "ScanDevices", {}},
        {"libCorvane.ScanDevices(1, 2)", "ScanDevices", {}},
        {"libCorvane.ShowDevTools()", "ShowDevTools", {}},
        {"libCorvane.LogBreadcrumb(1, 'x')", "Breadcrumb", {"", "x"}},
        {"libCorvane.LogJSError()", "JSError", {}},
    };
    for (const auto& c : cases)
    {
        // Calls without a callback return undefined to the page.
        EXPECT_TRUE(eval(c.call)->IsUndefined()) << c.call;
        auto message = lastSent();
        EXPECT_EQ(message->GetName().ToString(), c.name) << c.call;
        auto arguments = message->GetArgumentList();
        ASSERT_EQ(arguments->GetSize(), c.strings.size()) << c.call;
        for (std::size_t i = 0; i < c.strings.size(); ++i)
            EXPECT_EQ(arguments->GetString(i).ToString(), c.strings[i]) << c.call;
    }
}

TEST_F(RendererAppTest, RepliesWithoutAnIntIndexLogTheErrorLine)
{
    auto noIndex = CefProcessMessage::Create("FunctionReturn");
    auto doubleIndex = CefProcessMessage::Create("FunctionReturn");
    // A double 1 is not taken as an index, nor is the string "1"; each such reply returns false
    // and logs exactly one ERROR line.
    doubleIndex->GetArgumentList()->SetDouble(0, 1);
    auto stringIndex = CefProcessMessage::Create("FunctionReturn");
    stringIndex->GetArgumentList()->SetString(0, "1");
    for (const auto& message : {noIndex, doubleIndex, stringIndex})
    {
        logLines.clear();
        EXPECT_FALSE(reply(message));
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_EQ(logLines[0], "ERROR IPC No operation index specified in IPC message back to renderer");
    }
    logLines.clear();
    // A message of any other name is not handled and logs nothing.
    EXPECT_FALSE(reply(CefProcessMessage::Create("Other")));
    EXPECT_TRUE(logLines.empty());
}

TEST_F(RendererAppTest, FramesOutsideTheUiOriginGetNoObject)
{
    // Another host, a scheme that only begins like the UI's, and about:blank: none of them is the
    // UI origin.
    const char* const urls[] = {"https://elsewhere.example/", "lumaret-other://ui/index.html",
                                "about:blank"};
    for (const char* url : urls)
    {
        auto other = newScriptContext();
        // Not a main frame, and sharing sent, so a stray ContextCreated would be counted.
        auto otherFrame = std::make_shared<FakeFrame>(url, other, sent, false);
        std::size_t before = sent->messages.size();
        auto handler = app->currentHandler();
        app->OnContextCreated(browser, otherFrame, other);
        // The handler stays the same: a foreign frame does not replace the UI page's binding.
        EXPECT_EQ(app->currentHandler(), handler) << url;
        EXPECT_EQ(sent->messages.size(), before) << url;
        CefRefPtr<CefV8Value> value;
        CefRefPtr<CefV8Exception> exception;
        other->Eval("typeof libCorvane", value, exception);
        EXPECT_EQ(value->GetStringValue().ToString(), "undefined") << url;
    }
}

TEST_F(RendererAppTest, ANewBindingReleasesThePendingCallbacksOfTheOldOne)
{
    eval("libCorvane.DeviceName({}, remember)");
    int index = lastSent()->GetArgumentList()->GetInt(0);
    auto old = app->currentHandler();
    EXPECT_EQ(old->pendingCount(), 1u);
    // Binding again into the same context releases the old handler's pending callbacks, so the old
    // index is unknown and its reply is refused.
    app->OnContextCreated(browser, frame, context);
    EXPECT_EQ(old->pendingCount(), 0u);
    EXPECT_FALSE(reply(functionReturn(index)));
    EXPECT_EQ(results(), "[]");
}

// A page that reads everything at once: every call waits, and every reply,
// in whatever order, reaches its own callback.
TEST_F(RendererAppTest, ThousandsOfWaitingCallsAreAllAnswered)
{
    // Replies go in reverse index order, so matching cannot depend on order.
    constexpr int calls = 5000;
    int first = JavascriptHandler::operationIndex.load();
    eval("var settled = 0; for (var i = 0; i < " + std::to_string(calls) +
         "; ++i) libCorvane.DeviceName({}, function () { ++settled; })");
    auto handler = app->currentHandler();
    // The context is still live, so releasing stale callbacks must keep all 5000.
    handler->releaseStaleCallbacks();
    EXPECT_EQ(handler->pendingCount(), static_cast<std::size_t>(calls));
    for (int index = first + calls - 1; index >= first; --index)
        ASSERT_TRUE(reply(functionReturn(index))) << index;
    EXPECT_EQ(eval("settled")->GetIntValue(), calls);
}

// Against a runaway page the table has a bound; the call that finds it full
// is refused, and the calls already waiting are kept.
TEST_F(RendererAppTest, AFullTableRefusesTheNewCallAndKeepsTheWaitingOnes)
{
    auto handler = app->currentHandler();
    int first = JavascriptHandler::operationIndex.load();
    // Fills the table exactly to maxPendingCallbacks with calls left unanswered.
    eval("for (var i = 0; i < " + std::to_string(JavascriptHandler::maxPendingCallbacks) +
         "; ++i) libCorvane.DeviceName({}, remember)");
    ASSERT_EQ(handler->pendingCount(), JavascriptHandler::maxPendingCallbacks);
    std::size_t sentBefore = sent->messages.size();
    int next = JavascriptHandler::operationIndex.load();
    EXPECT_EQ(thrown("libCorvane.DeviceName({}, remember)"),
              "libCorvane.DeviceName: " + std::to_string(JavascriptHandler::maxPendingCallbacks) +
                  " calls are already waiting for their replies");
    EXPECT_EQ(sent->messages.size(), sentBefore);
    // The refused call takes no index, so the counter stays at next.
    EXPECT_EQ(JavascriptHandler::operationIndex.load(), next);
    // The oldest waiting call can still be answered after the refusal.
    EXPECT_TRUE(reply(functionReturn(first)));
    EXPECT_EQ(results(), "[[]]");

    // A gone page's calls are released; they never will be answered.
    CefV8Context::markGone(context->jsc());
    handler->releaseStaleCallbacks();
    EXPECT_EQ(handler->pendingCount(), 0u);
    EXPECT_NE(logLines.back().find("its page is gone"), std::string::npos);
}

// A page that keeps calling at the cap must not pay a search of the whole
// table for every refused call: the full table is searched once, and again
// only after it has had room or a context has come.
TEST_F(RendererAppTest, AFullTableIsSearchedForGonePagesOncePerFilling)
{
    constexpr int refusedCalls = 50;
    auto handler = app->currentHandler();
    int first = JavascriptHandler::operationIndex.load();
    eval("for (var i = 0; i < " + std::to_string(JavascriptHandler::maxPendingCallbacks) +
         "; ++i) libCorvane.DeviceName({}, remember)");
    ASSERT_EQ(handler->pendingCount(), JavascriptHandler::maxPendingCallbacks);
    const std::string refuseMany = "var refused = 0; for (var i = 0; i < " + std::to_string(refusedCalls) +
                                   "; ++i) { try { libCorvane.DeviceName({}, remember); } catch (e) { ++refused; } } "
                                   "refused";
    // searchesForGonePages counts full-table searches; it is read before the refusals so that only
    // new searches count.
    const std::size_t searches = handler->searchesForGonePages();
    EXPECT_EQ(eval(refuseMany)->GetIntValue(), refusedCalls);
    // Fifty refusals at the cap cost one search, not fifty.
    EXPECT_EQ(handler->searchesForGonePages(), searches + 1);

    // Room again, filled again: one more search for the new filling.
    EXPECT_TRUE(reply(functionReturn(first)));
    // One reply freed a slot and this call fills it again, so the next refusals search once more:
    // searches + 2.
    eval("libCorvane.DeviceName({}, remember)");
    EXPECT_EQ(eval(refuseMany)->GetIntValue(), refusedCalls);
    EXPECT_EQ(handler->searchesForGonePages(), searches + 2);

    // The page goes as another context comes: its calls are released.
    CefV8Context::markGone(context->jsc());
    auto other = newScriptContext();
    // The new context's about:blank frame gets no binding, yet its arrival triggers a search that
    // releases the gone page's calls: searches + 3.
    app->OnContextCreated(browser, std::make_shared<FakeFrame>("about:blank", other, sent, false), other);
    EXPECT_EQ(handler->pendingCount(), 0u);
    EXPECT_EQ(handler->searchesForGonePages(), searches + 3);
}

TEST_F(RendererAppTest, UncaughtExceptionsOfTheUiOriginAreSentAsJsErrorWithTheirStack)
{
    auto exception = std::make_shared<CefV8Exception>("boom", "lumaret://ui/app.js", 3, 5);
    // Each parsed frame becomes a "    at name (url:line:col)" line in argument 1.
    app->OnUncaughtException(browser, frame, context, exception, CefV8StackTrace::Parse("f@lumaret://ui/app.js:3:5\nglobal code@lumaret://ui/app.js:9:1", 32));
    auto message = lastSent();
    ASSERT_EQ(message->GetName().ToString(), "JSError");
    auto arguments = message->GetArgumentList();
    ASSERT_EQ(arguments->GetSize(), 3u);
    EXPECT_EQ(arguments->GetString(0).ToString(), "boom");
    EXPECT_EQ(arguments->GetString(1).ToString(),
              "    at f (lumaret://ui/app.js:3:5)\n    at global code (lumaret://ui/app.js:9:1)\n");
    // Argument 2 is the script URL and line, followed by a space.
    EXPECT_EQ(arguments->GetString(2).ToString(), "lumaret://ui/app.js:3 ");

    // Without a stack trace, argument 1 is empty, but all three arguments are still sent.
    app->OnUncaughtException(browser, frame, context, exception, nullptr);
    EXPECT_EQ(lastSent()->GetArgumentList()->GetString(1).ToString(), "");
    EXPECT_EQ(lastSent()->GetArgumentList()->GetSize(), 3u);
}

TEST(ProcessTypeTest, OnlyExactlyRendererIsARenderer)
{
    struct Case
    {
        std::vector<std::string> line;
        ProcessType expected;
    };
    // Only the exact value renderer gives Renderer; a different case or a suffix gives Other, and
    // no --type at all gives Browser.
    const Case cases[] = {
        {{"helper"}, ProcessType::Browser},
        {{"helper", "--type=renderer"}, ProcessType::Renderer},
        {{"helper", "--type=Renderer"}, ProcessType::Other},
        {{"helper", "--type=renderer-extra"}, ProcessType::Other},
        {{"helper", "--type=gpu-process"}, ProcessType::Other},
        {{"helper", "--type=utility"}, ProcessType::Other},
    };
    for (const auto& c : cases)
    {
        auto commandLine = CefCommandLine::CreateCommandLine();
        commandLine->InitFromVector(c.line);
        EXPECT_EQ(getProcessType(commandLine), c.expected) << c.line.back();
    }
}
} // namespace
