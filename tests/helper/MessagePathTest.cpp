/*
 * End-to-end tests of the message path between a live web view page and the program. One
 * WebViewHarness, shared by the whole suite, loads pages served from an in-memory table, evaluates
 * script in them and records the messages the web process sends. It also sends replies back. Each
 * test starts from a fresh load of the UI origin's index page, calls the page object's functions
 * by script and waits with deadlines until the recorder sees the resulting messages. It answers
 * them with FunctionReturn messages built from the calls. The page's own results array, filled by
 * callbacks, is read back as JSON.
 */
#include "WebViewHarness.h"

#include "api/ProcessMessages.h"
#include "platform/cef/CefDictionaryValue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace std::string_literals;

const std::string ui = UiOrigin::origin();
// Keeps the UI origin's scheme but puts another host after it, so these pages belong to a
// different origin; if ui held no "://", find would return npos and substr would keep the whole
// string.
const std::string otherOrigin = ui.substr(0, ui.find("://")) + "://elsewhere";

const char* const pageScript = R"(<!doctype html><html><body><script>
var results = [];
function remember(tag) { return function () { results.push([tag].concat(Array.prototype.slice.call(arguments))); }; }
var iframeSaw = null;
addEventListener('message', function (e) { iframeSaw = e.data; });
</script>)";

// Maps each URL to its page body; frames.html embeds a frame of the other origin, which posts back
// 'iframe:' plus the typeof of the page object as it sees it.
std::map<std::string, std::string> testPages()
{
    return {
        {ui + "/index.html", std::string(pageScript) + "</body></html>"},
        {ui + "/frames.html", std::string(pageScript) + "<iframe src=\"" + otherOrigin + "/frame.html\"></iframe></body></html>"},
        {otherOrigin + "/frame.html",
         "<!doctype html><script>parent.postMessage('iframe:' + typeof libCorvane, '*');</script>"},
        {otherOrigin + "/index.html", std::string(pageScript) + "</body></html>"},
    };
}

// One program, one window and one web process for all tests of a run.
class MessagePathTest : public ::testing::Test
{
protected:
    // gtest calls this once before the suite's first test, so all tests share one web process and
    // any per-test state must be reset in SetUp.
    static void SetUpTestSuite() { harness = new WebViewHarness(testPages()); }
    static void TearDownTestSuite()
    {
        delete harness;
        harness = nullptr;
    }
    void SetUp() override
    {
        // A harness that failed to start makes each test fail with its error text instead of
        // running against it.
        ASSERT_TRUE(harness->error().empty()) << harness->error();
        // The recorder lives across tests, so a message hook set by an earlier test is dropped
        // here.
        harness->recorder->onMessage = nullptr;
        // A fresh load gives each test an empty results array and a new context, so callbacks and
        // indices of earlier tests do not carry over.
        ASSERT_TRUE(harness->load(ui + "/index.html")) << "the page did not announce its context";
    }

    static WebViewHarness* harness;
};
WebViewHarness* MessagePathTest::harness = nullptr;

// The reply carries the call's operation index, as the logged index in the stale-reply test shows;
// tests add return values from argument 1 on.
CefRefPtr<CefProcessMessage> replyTo(const CefRefPtr<CefProcessMessage>& call)
{
    return ProcessMessages::makeFunctionReturn(*call);
}

TEST_F(MessagePathTest, TheModuleLoadsInTheSandboxAndThePageGetsItsObject)
{
    // The web process must be sandboxed, and the page object must still appear there.
    EXPECT_TRUE(webkit_web_context_get_sandbox_enabled(CefWebContext()));
    EXPECT_EQ(harness->evalJson("typeof libCorvane"), "\"object\"");
    EXPECT_EQ(harness->evalJson("typeof libCorvane.GetDevices + typeof libCorvane.SetDevName"),
              "\"functionfunction\"");
    // The load in SetUp is the only one so far in this test, so exactly one context announcement
    // is expected.
    EXPECT_EQ(harness->count("ContextCreated"), 1u);
    EXPECT_EQ(harness->recorder->frames.back(), ui + "/index.html");
}

TEST_F(MessagePathTest, CallsReachTheProgramWithIndexIdentityAndParameters)
{
    // The script ends in 0 so the evaluation yields a plain number rather than the call's own
    // result.
    harness->evalJson("libCorvane.SetDevName({productId: 'M', serialNo: 'S'}, remember('a'), 5, [1, 2]); 0");
    // The message arrives from the web process later, so the test polls the recorder until the
    // reply deadline.
    ASSERT_TRUE(harness->waitFor([] { return harness->count("SetDevName") == 1; }, WebViewHarness::replyDeadline));
    auto arguments = harness->last("SetDevName")->GetArgumentList();
    ASSERT_EQ(arguments->GetSize(), 4u);
    // Argument 0 is the operation index as an Int; the identity object is read back through
    // readDeviceIdentity.
    EXPECT_EQ(arguments->GetType(0), CefValueTypeInt);
    auto identity = readDeviceIdentity(*arguments);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->productId, "M");
    EXPECT_EQ(identity->serialNo, "S");
    EXPECT_EQ(arguments->GetType(2), CefValueTypeInt);
    EXPECT_EQ(arguments->GetInt(2), 5);
    // A script array arrives as a dictionary keyed by decimal index strings: [1, 2] becomes {"0":
    // 1, "1": 2}.
    auto list = arguments->GetDictionary(3);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetInt("0"), 1);
    EXPECT_EQ(list->GetInt("1"), 2);

    // null passes as a Null value; 4294967295 does not fit an int, and the test expects it as the
    // Int -1; 2.5 stays a Double.
    harness->evalJson("libCorvane.GetDevices(null, remember('b')); libCorvane.SetPresetName(4294967295, remember('c'), 2.5); 0");
    ASSERT_TRUE(harness->waitFor([] { return harness->count("SetPresetName") == 1; }, WebViewHarness::replyDeadline));
    auto devices = harness->last("GetDevices")->GetArgumentList();
    // Indices grow by one per call across all functions, so the GetDevices call made right after
    // SetDevName gets the next number.
    EXPECT_EQ(devices->GetInt(0), arguments->GetInt(0) + 1);
    EXPECT_EQ(devices->GetType(1), CefValueTypeNull);
    auto other = harness->last("SetPresetName")->GetArgumentList();
    EXPECT_EQ(other->GetType(1), CefValueTypeInt);
    EXPECT_EQ(other->GetInt(1), -1);
    EXPECT_EQ(other->GetType(2), CefValueTypeDouble);
}

TEST_F(MessagePathTest, AFunctionReturnCallsTheCallbackOfItsIndexWithConvertedValues)
{
    harness->evalJson("libCorvane.GetDevices(null, remember('first')); libCorvane.GetDevices(null, remember('second')); 0");
    ASSERT_TRUE(harness->waitFor([] { return harness->count("GetDevices") == 2; }, WebViewHarness::replyDeadline));
    // The second-to-last and last recorded messages are the two GetDevices calls, in call order.
    auto first = harness->recorder->received[harness->recorder->received.size() - 2];
    auto second = harness->recorder->received.back();

    // The second call is answered first, with a list of one identity, a double and a bool, to show
    // that replies are matched by index, not by arrival order.
    auto answer = replyTo(second);
    auto devices = CefListValue::Create();
    devices->SetDictionary(0, makeDeviceIdentityValue({"M", "S"}));
    answer->GetArgumentList()->SetList(1, devices);
    answer->GetArgumentList()->SetDouble(2, 0.5);
    answer->GetArgumentList()->SetBool(3, true);
    ASSERT_TRUE(harness->send(answer));
    ASSERT_TRUE(harness->send(replyTo(first)));
    // evalJson returns JSON text, so "2" means both callbacks have run.
    ASSERT_TRUE(harness->waitFor([] { return harness->evalJson("results.length") == "2"; }, WebViewHarness::replyDeadline));
    // Stringified in the page: the page's own property order.
    EXPECT_EQ(harness->evalJson("JSON.stringify(results)"),
              "\"[[\\\"second\\\",[{\\\"productId\\\":\\\"M\\\",\\\"serialNo\\\":\\\"S\\\"}],0.5,true],[\\\"first\\\"]]\"");
}

// A NUL does not end a string and an unpaired surrogate becomes U+FFFD,
// from the page to the program and back.
TEST_F(MessagePathTest, StringsCrossWholeBothWays)
{
    harness->evalJson(R"(libCorvane.LogBreadcrumb('c', 'ab\u0000cd-tail');
                         libCorvane.LogBreadcrumb('c', 'x\uD800y-tail');
                         libCorvane.SetDevName({productId: 'M', serialNo: 'S'}, remember('n'), 'na\u0000me\uDC00!'); 0)");
    ASSERT_TRUE(harness->waitFor([] { return harness->count("Breadcrumb") == 2 && harness->count("SetDevName") == 1; },
                                 WebViewHarness::replyDeadline));
    std::vector<std::string> crumbs;
    for (const auto& message : harness->recorder->received)
        if (message->GetName().ToString() == "Breadcrumb")
            crumbs.push_back(message->GetArgumentList()->GetString(1).ToString());
    // The s suffix builds std::string objects that keep the embedded NUL; a plain literal would
    // end at it.
    EXPECT_EQ(crumbs, (std::vector<std::string>{"ab\0cd-tail"s, "x\xEF\xBF\xBDy-tail"}));
    auto call = harness->last("SetDevName");
    EXPECT_EQ(call->GetArgumentList()->GetString(2).ToString(), "na\0me\xEF\xBF\xBD!"s);

    auto answer = replyTo(call);
    // Building the CefString from a std::string keeps the NUL and the text after it.
    answer->GetArgumentList()->SetString(1, CefString("re\0ply-tail"s));
    ASSERT_TRUE(harness->send(answer));
    ASSERT_TRUE(harness->waitFor([] { return harness->evalJson("results.length") == "1"; }, WebViewHarness::replyDeadline));
    // The check uses === inside the page, so it compares the exact code units rather than JSON
    // text.
    EXPECT_EQ(harness->evalJson(R"(results[0][1] === 're\u0000ply-tail')"), "true");
}

TEST_F(MessagePathTest, ArgumentErrorsThrowTheirTextsAndSendNothing)
{
    // The message count is taken first; argument errors must not add to it.
    std::size_t before = harness->recorder->received.size();
    EXPECT_EQ(harness->evalJson("try { libCorvane.GetDevices(1); } catch (e) { e.message }"),
              "\"libCorvane.GetDevices requires at least (deviceId, callback)\"");
    EXPECT_EQ(harness->evalJson("try { libCorvane.GetDevices(1, 2); } catch (e) { e.message }"),
              "\"libCorvane.GetDevices: second argument must be a callback function\"");
    // The self-containing object cannot be converted, and the error text names its argument
    // position, 0.
    EXPECT_EQ(harness->evalJson("try { var o = {}; o.o = o; libCorvane.SetDevName(o, remember('x')); } catch (e) { e.message }"),
              "\"libCorvane.SetDevName: argument 0 cannot be sent: it contains itself\"");
    // Gives any stray message 200 ms to arrive before checking that none did.
    harness->pump(std::chrono::milliseconds(200));
    EXPECT_EQ(harness->recorder->received.size(), before);
}

TEST_F(MessagePathTest, StaleAndUnknownIndicesLogTheirLines)
{
    harness->evalJson("libCorvane.GetDevices(null, remember('a')); 0");
    ASSERT_TRUE(harness->waitFor([] { return harness->count("GetDevices") == 1; }, WebViewHarness::replyDeadline));
    auto call = harness->last("GetDevices");
    // Both replies below carry this index: the first runs the callback and removes it, so the
    // second finds the index unknown and logs the WARN line.
    int index = call->GetArgumentList()->GetInt(0);
    ASSERT_TRUE(harness->send(replyTo(call)));
    ASSERT_TRUE(harness->send(replyTo(call)));
    EXPECT_TRUE(harness->waitForLog("[IPC] [WARN] Dropping reply for unknown operation index " + std::to_string(index) +
                                    " (stale context?)"));

    // Argument 0 is a string, not an int, so no index is found and the ERROR line is logged;
    // results keeps only the entry from the first reply.
    auto noIndex = CefProcessMessage::Create("FunctionReturn");
    noIndex->GetArgumentList()->SetString(0, "7");
    ASSERT_TRUE(harness->send(noIndex));
    EXPECT_TRUE(harness->waitForLog("[IPC] [ERROR] No operation index specified in IPC message back to renderer"));
    EXPECT_EQ(harness->evalJson("results.length"), "1");

    // A reload makes every earlier index stale.
    harness->evalJson("libCorvane.GetDevices(null, remember('b')); 0");
    ASSERT_TRUE(harness->waitFor([] { return harness->count("GetDevices") == 2; }, WebViewHarness::replyDeadline));
    auto beforeReload = harness->last("GetDevices");
    // The reply made before this load must not call anything on the new page, which the empty
    // results confirm.
    ASSERT_TRUE(harness->load(ui + "/index.html"));
    ASSERT_TRUE(harness->send(replyTo(beforeReload)));
    EXPECT_TRUE(harness->waitForLog("Dropping reply for unknown operation index " +
                                    std::to_string(beforeReload->GetArgumentList()->GetInt(0))));
    EXPECT_EQ(harness->evalJson("results.length"), "0");
}

TEST_F(MessagePathTest, AnIframeOfAnotherOriginGetsNoObject)
{
    // The iframe of the other origin reports via postMessage what typeof the page object is in its
    // own context.
    ASSERT_TRUE(harness->load(ui + "/frames.html"));
    ASSERT_TRUE(harness->waitFor([] { return harness->evalJson("iframeSaw") != "null"; }, WebViewHarness::replyDeadline));
    EXPECT_EQ(harness->evalJson("iframeSaw"), "\"iframe:undefined\"");
    EXPECT_EQ(harness->evalJson("typeof libCorvane"), "\"object\"");
    // Only the top frame's context is announced; the iframe's context adds none.
    EXPECT_EQ(harness->count("ContextCreated"), 1u);
}

TEST_F(MessagePathTest, APageOfAnotherOriginGetsNoObjectAndSendsNothing)
{
    // Cleared so that any message the other-origin page sends would show.
    harness->recorder->received.clear();
    // Loaded through WebKit directly, because harness->load succeeds only when the page announces
    // its context, which this page must not do.
    webkit_web_view_load_uri(harness->view(), (otherOrigin + "/index.html").c_str());
    // Loading must have ended and the page's own script must have run, seen by results being
    // defined.
    ASSERT_TRUE(harness->waitFor([] { return !harness->loading() && harness->evalJson("typeof results") == "\"object\""; },
                                 WebViewHarness::pageDeadline));
    EXPECT_EQ(harness->evalJson("typeof libCorvane"), "\"undefined\"");
    harness->pump(std::chrono::milliseconds(200));
    EXPECT_TRUE(harness->recorder->received.empty());
}

TEST_F(MessagePathTest, UncaughtPageErrorsReachTheProgramAsJsError)
{
    // Thrown from a timer, so no evaluation catches it and it is uncaught in the page.
    harness->evalJson("setTimeout(function thrower() { throw new Error('boom'); }, 0); 0");
    ASSERT_TRUE(harness->waitFor([] { return harness->count("JSError") == 1; }, WebViewHarness::replyDeadline));
    auto arguments = harness->last("JSError")->GetArgumentList();
    ASSERT_EQ(arguments->GetSize(), 3u);
    EXPECT_NE(arguments->GetString(0).ToString().find("boom"), std::string::npos);
    // Argument 1 carries the stack, one "    at name (" line per frame.
    EXPECT_NE(arguments->GetString(1).ToString().find("    at thrower ("), std::string::npos);
}
} // namespace
