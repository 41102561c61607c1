// The client's dispatch of the page's messages, with a browser of the
// test's own: what is answered at once, what runs on the user-blocking
// thread, and what is dropped.

#include "AppTestSupport.h"
#include "FakeDeviceManager.h"
#include "FakeNativeMidi.h"

#include "api/ProcessMessages.h"
#include "app/Client.h"
#include "app/ContextMenu.h"
#include "device/transport/manager/MidiPortBackendInMemory.h"
#include "app/CrashReporter.h"
#include "app/ExternalLinks.h"
#include "app/FileDialog.h"
#include "platform/cef/CefDictionaryValue.h"
#include "platform/cef/CefListValue.h"
#include "platform/cef/CefValue.h"
#include "platform/cef/webkit/CefTask.h"
#include "platform/cef/webkit/UiOrigin.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace AppTest;
using namespace std::chrono_literals;

namespace
{

// Bound of a wait for a reply posted back to the UI thread.
constexpr auto replyDeadline = 5s;

// Declared ahead so that FakeFrame can keep a pointer back to the browser that collects its
// replies.
class FakeBrowser;

// A main frame with the fixed identifier 1. Tests rewrite url to exercise the client's origin
// check, and GetBrowser and GetV8Context return null.
class FakeFrame : public CefFrame
{
public:
    FakeFrame(FakeBrowser* owner, std::string url) : owner(owner), url(std::move(url)) {}
    bool IsValid() const override { return true; }
    bool IsMain() const override { return true; }
    std::uint64_t GetIdentifier() const override { return 1; }
    CefString GetURL() const override { return url; }
    CefRefPtr<CefBrowser> GetBrowser() const override { return nullptr; }
    CefRefPtr<CefV8Context> GetV8Context() const override { return nullptr; }
    bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

    FakeBrowser* owner;
    std::string url;
};

// The browser has the fixed identifier 7 and no host. Its frame starts on the UI origin's index
// page, and replies holds every message sent to the renderer, in order.
class FakeBrowser : public CefBrowser
{
public:
    int GetIdentifier() const override { return 7; }
    CefRefPtr<CefFrame> GetMainFrame() const override { return frame; }
    CefRefPtr<CefBrowserHost> GetHost() const override { return nullptr; }

    std::shared_ptr<FakeFrame> frame = std::make_shared<FakeFrame>(this, UiOrigin::origin() + "/index.html");
    std::vector<CefRefPtr<CefProcessMessage>> replies;
};

// Messages addressed to any other process are refused and not stored, so replies holds only what
// reached the page.
bool FakeFrame::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message)
{
    if (target != PID_RENDERER)
        return false;
    owner->replies.push_back(message);
    return true;
}

// SetUp starts the browser threads before anything posts to them, then registers Amp and Box with
// the fake manager. The client's construction lines are captured and discarded, and window state
// is kept in the test's temporary folder.
class ClientDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BrowserThreads::start();
        amp = manager->add(1, "Amp", "0001");
        box = manager->add(2, "Box", "0002");
        stdoutLinesOf([&] { client = std::make_shared<Client>(manager); });
        client->setWindowStatePath(folder.file("window_state.txt"));
    }
    void TearDown() override { BrowserThreads::stop(); }

    using Client = app::Client;

    // Sends a call with operation index index; returns the log lines it wrote.
    std::vector<std::string> send(const std::string& name, int index, CefRefPtr<CefValue> first = nullptr,
                                  std::vector<CefRefPtr<CefValue>> parameters = {})
    {
        // Argument 0 carries the operation index that the reply echoes. Argument 1 carries the
        // optional first value, usually a device identity, and further parameters start at
        // argument 2. The message is delivered as if it came from the renderer's main frame.
        auto message = CefProcessMessage::Create(name);
        auto arguments = message->GetArgumentList();
        arguments->SetInt(0, index);
        if (first)
            arguments->SetValue(1, first);
        for (std::size_t k = 0; k < parameters.size(); ++k)
            arguments->SetValue(2 + k, parameters[k]);
        return stdoutLinesOf([&] { client->OnProcessMessageReceived(browser, browser->frame, PID_RENDERER, message); });
    }

    // Wraps the product and serial number in the identity dictionary the client expects as the
    // first value.
    std::vector<std::string> sendTo(const std::string& name, int index, const std::string& productId,
                                    const std::string& serialNo, std::vector<CefRefPtr<CefValue>> parameters = {})
    {
        auto value = CefValue::Create();
        value->SetDictionary(makeDeviceIdentityValue({productId, serialNo}));
        return send(name, index, value, std::move(parameters));
    }

    // Runs the UI thread's tasks until the number of replies is reached.
    bool pumpUntilReplies(std::size_t count)
    {
        // Runs at most one ready task of the default GLib context per pass, without blocking, and
        // sleeps 1 ms between passes. It gives up after replyDeadline and returns false if too few
        // replies arrived.
        const auto until = std::chrono::steady_clock::now() + replyDeadline;
        while (browser->replies.size() < count && std::chrono::steady_clock::now() < until)
        {
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::sleep_for(1ms);
        }
        return browser->replies.size() >= count;
    }

    // The reply to index, as [index, results...] in a compact text.
    std::string replyFor(int index) const
    {
        // Uses the first reply carrying that index. Booleans print as true or false, strings are
        // quoted, lists of identity dictionaries print as productId/serialNo joined by spaces, and
        // any other type prints "?". For example: "FunctionReturn[1, [Amp/0001 Box/0002]]".
        for (const auto& reply : browser->replies)
        {
            const auto arguments = reply->GetArgumentList();
            if (arguments->GetInt(0) != index)
                continue;
            std::string text = reply->GetName().ToString() + "[" + std::to_string(arguments->GetInt(0));
            for (std::size_t i = 1; i < arguments->GetSize(); ++i)
            {
                switch (arguments->GetType(i))
                {
                case CefValueTypeBool: text += arguments->GetBool(i) ? ", true" : ", false"; break;
                case CefValueTypeString: text += ", '" + arguments->GetString(i).ToString() + "'"; break;
                case CefValueTypeList:
                {
                    const auto list = arguments->GetList(i);
                    text += ", [";
                    for (std::size_t j = 0; j < list->GetSize(); ++j)
                    {
                        const auto entry = list->GetDictionary(j);
                        text += (j ? " " : "") + entry->GetString("productId").ToString() + "/" +
                                entry->GetString("serialNo").ToString();
                    }
                    text += "]";
                    break;
                }
                default: text += ", ?";
                }
            }
            return text + "]";
        }
        return "<no reply>";
    }

    TemporaryFolder folder;
    std::shared_ptr<FakeDeviceManager> manager = std::make_shared<FakeDeviceManager>();
    std::shared_ptr<Corvane::ProgrammableDevice> amp;
    std::shared_ptr<Corvane::ProgrammableDevice> box;
    std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();
    std::shared_ptr<Client> client;
};

// True if any line contains text anywhere, so checks can ignore the time prefix.
bool contains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

} // namespace

// No pumping happens here, so these replies must be sent synchronously inside
// OnProcessMessageReceived. An integer passed where the identity dictionary belongs is logged as a
// warning and answered with the index alone.
TEST_F(ClientDispatch, BrowserServedCallsAreAnsweredAtOnce)
{
    send("GetDevices", 1);
    auto junk = CefValue::Create();
    junk->SetInt(5);
    sendTo("IsConnected", 2, "Amp", "0001");
    sendTo("IsConnected", 3, "Amp", "9999");
    EXPECT_TRUE(contains(send("IsConnected", 4, junk), "[APP] [WARN] Invalid Device Product/Serial dictionary"));
    EXPECT_EQ(replyFor(1), "FunctionReturn[1, [Amp/0001 Box/0002]]");
    EXPECT_EQ(replyFor(2), "FunctionReturn[2, true]");
    EXPECT_EQ(replyFor(3), "FunctionReturn[3, false]");
    EXPECT_EQ(replyFor(4), "FunctionReturn[4]");

    // Unplugged: the registry still knows it until the next sync, the
    // manager no longer lists it.
    manager->remove(1);
    // Index 0 for ScanDevices: the test expects no answer it will look up, and the rescan is what
    // drops Amp from GetDevices.
    sendTo("IsConnected", 5, "Amp", "0001");
    EXPECT_EQ(replyFor(5), "FunctionReturn[5, false]");
    send("ScanDevices", 0);
    send("GetDevices", 6);
    EXPECT_EQ(replyFor(6), "FunctionReturn[6, [Box/0002]]");
}

// A numeric serialNo is rejected like a missing one. Newlines in a product id or a function name
// reach the log escaped, and every bad call still gets a reply carrying only its index.
TEST_F(ClientDispatch, BadCallsAreAnsweredWithTheIndexAloneAndLoggedEscaped)
{
    auto numberSerial = CefValue::Create();
    auto dictionary = makeDeviceIdentityValue({"Amp", "0001"});
    dictionary->SetInt("serialNo", 1);
    numberSerial->SetDictionary(dictionary);
    EXPECT_TRUE(contains(send("GetDevName", 1, numberSerial), "Invalid Device Product/Serial dictionary"));
    EXPECT_TRUE(contains(sendTo("GetDevName", 2, "Amp\n[x]", "0001"), "[APP] [WARN] No device for GetDevName (Amp\\n[x], 0001)"));
    EXPECT_TRUE(contains(sendTo("NoSuch\nThing", 3, "Amp", "0001"), "[APP] [ERROR] No API entry for function NoSuch\\nThing"));
    for (int index = 1; index <= 3; ++index)
        EXPECT_EQ(replyFor(index), "FunctionReturn[" + std::to_string(index) + "]");
}

// These calls reach the device and run off the UI thread, so their replies appear only after the
// UI thread's tasks are pumped. The recorded argument proves the parameter was passed through.
TEST_F(ClientDispatch, DeviceCallsRunOnTheBlockingThreadAndAreAnswered)
{
    amp->ops.DevName.returns("Stage Amp");
    amp->ops.SetDevName.returns(true);
    sendTo("GetDevName", 10, "Amp", "0001");
    sendTo("SetDevName", 11, "Amp", "0001", {[] {
               auto value = CefValue::Create();
               value->SetString("Renamed");
               return value;
           }()});
    ASSERT_TRUE(pumpUntilReplies(2));
    EXPECT_EQ(replyFor(10), "FunctionReturn[10, 'Stage Amp']");
    EXPECT_EQ(replyFor(11), "FunctionReturn[11, true]");
    EXPECT_EQ(std::get<0>(*amp->ops.SetDevName.lastArguments()), "Renamed");
}

// The loop waits until Box's slow read has actually begun, so that it occupies the blocking
// thread. The read and write queued after it are then overtaken by ContextCreated. The read for
// the old page must never run, shown by callCount staying 0, while the write still runs. The extra
// sleep and iteration give a stray reply to index 2 time to show up before its absence is
// asserted.
TEST_F(ClientDispatch, ReadsOfAReplacedPageAreDroppedWhileWritesRun)
{
    // A slow read holds the blocking thread while the page is replaced.
    box->ops.DevName.late(300ms);
    box->ops.DevName.returns("Box");
    amp->ops.SetDevName.returns(true);
    sendTo("GetDevName", 1, "Box", "0002");
    const auto until = std::chrono::steady_clock::now() + replyDeadline;
    while (box->ops.DevName.callCount() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    sendTo("GetDevName", 2, "Amp", "0001");
    sendTo("SetDevName", 3, "Amp", "0001");
    const auto lines = send("ContextCreated", 0);
    EXPECT_TRUE(lines.empty());
    ASSERT_TRUE(pumpUntilReplies(2));
    std::this_thread::sleep_for(100ms);
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(replyFor(1), "FunctionReturn[1, 'Box']"); // it had started before the reload
    EXPECT_EQ(replyFor(2), "<no reply>");
    EXPECT_EQ(amp->ops.DevName.callCount(), 0);
    EXPECT_EQ(replyFor(3), "FunctionReturn[3, true]");
}

// The three URLs are a foreign host, the UI origin used only as a prefix of another host, and the
// bare origin without a page path. The test expects all of them to be dropped without a log line
// or a reply.
TEST_F(ClientDispatch, MessagesFromOtherOriginsAreDroppedUnanswered)
{
    for (const std::string& url : {std::string("https://elsewhere.example/"), UiOrigin::origin() + ".evil/index.html",
                                  UiOrigin::origin()})
    {
        browser->frame->url = url;
        EXPECT_TRUE(send("GetDevices", 1).empty()) << url;
        EXPECT_TRUE(send("Breadcrumb", 1).empty()) << url;
    }
    EXPECT_TRUE(browser->replies.empty());
}

// A Breadcrumb with an empty category is logged under "app". A JSError with no source prints empty
// parentheses and still writes its stack line. ShowDevTools writes no line and sends no reply.
TEST_F(ClientDispatch, PageReportsAreLoggedWithDefaults)
{
    auto category = CefValue::Create();
    category->SetString("");
    auto message = CefProcessMessage::Create("Breadcrumb");
    message->GetArgumentList()->SetString(0, "");
    message->GetArgumentList()->SetString(1, "clicked");
    auto lines = stdoutLinesOf([&] { client->OnProcessMessageReceived(browser, browser->frame, PID_RENDERER, message); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(messageOf(lines[0]), "app: clicked");

    message = CefProcessMessage::Create("JSError");
    message->GetArgumentList()->SetString(0, "oops");
    lines = stdoutLinesOf([&] { client->OnProcessMessageReceived(browser, browser->frame, PID_RENDERER, message); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(messageOf(lines[0]), "oops ()");
    EXPECT_TRUE(send("ShowDevTools", 1).empty());
    EXPECT_TRUE(browser->replies.empty());
}

// The host is compared case-insensitively and may be a subdomain, but a look-alike prefix or
// suffix is rejected, and so is any scheme other than http or https. openExternalUrl itself
// refuses file and javascript URLs.
TEST(ExternalLinks, OnlyTheMakersDomainAndItsSubdomainsOpenOutside)
{
    const std::string domain = "maker.example";
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://maker.example/support", true},   {"http://WWW.Maker.Example/x", true},
        {"https://shop.maker.example", true},       {"https://notmaker.example/", false},
        {"https://maker.example.evil.test/", false}, {"ftp://maker.example/file", false},
        {"lumaret://ui/index.html", false},         {"not a url", false},
    };
    for (const auto& [url, external] : cases)
        EXPECT_EQ(app::isExternalLink(url, domain), external) << url;
    EXPECT_FALSE(app::openExternalUrl("file:///etc/passwd"));
    EXPECT_FALSE(app::openExternalUrl("javascript:alert(1)"));
}

namespace
{

// A menu backed by a list of command ids, where -1 marks a separator, so a test can read the
// trimmed result straight from ids.
class ListMenu : public CefMenuModel
{
public:
    explicit ListMenu(std::vector<int> ids) : ids(std::move(ids)) {}
    std::size_t GetCount() const override { return ids.size(); }
    int GetCommandIdAt(std::size_t index) const override { return ids.at(index); }
    bool IsSeparatorAt(std::size_t index) const override { return ids.at(index) == -1; }
    bool Remove(int commandId) override
    {
        const auto found = std::find(ids.begin(), ids.end(), commandId);
        if (found == ids.end())
            return false;
        ids.erase(found);
        return true;
    }
    bool RemoveAt(std::size_t index) override
    {
        // The cast to long only turns the unsigned index into an iterator offset; erase removes
        // exactly one entry.
        ids.erase(ids.begin() + static_cast<long>(index));
        return true;
    }
    std::vector<int> ids;
};

} // namespace

// Trace: 100–102, 115 and 130–132 are removed. The separator at the front becomes leading and
// goes, the two adjacent separators become one, and the trailing one goes. That leaves {113, 114,
// -1, 117}. A menu holding only separators and removed ids ends up empty.
TEST(ContextMenu, NavigationEntriesGoAndSeparatorsNeverPileUp)
{
    ListMenu menu({100, 101, 102, -1, 113, 114, 115, -1, -1, 117, -1, 130, 131, 132});
    app::trimContextMenu(menu);
    EXPECT_EQ(menu.ids, (std::vector<int>{113, 114, -1, 117}));
    ListMenu onlyNavigation({-1, 100, -1, 104, -1});
    app::trimContextMenu(onlyNavigation);
    EXPECT_TRUE(onlyNavigation.ids.empty());
}

// The empty entry and "nonsense" produce no filter. A MIME type is kept as it is, an extension
// becomes a glob, and "Name|a;b" gives a named filter with one pattern for each ';'-separated
// extension.
TEST(FileDialog, AcceptFiltersOfEachForm)
{
    const auto filters = app::parseAcceptFilters({"image/*", ".syx", "Presets|.syx;.bin", "", "nonsense"});
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].mimeTypes, std::vector<std::string>{"image/*"});
    // Each letter matches both of its cases.
    EXPECT_EQ(filters[1].patterns, std::vector<std::string>{"*.[sS][yY][xX]"});
    EXPECT_EQ(filters[2].name, "Presets");
    EXPECT_EQ(filters[2].patterns, (std::vector<std::string>{"*.[sS][yY][xX]", "*.[bB][iI][nN]"}));
}

namespace
{

// Writes a partial result into the reply before throwing, so the test can see the reply is still
// sent after the throw. The newline in the message checks that the log escapes it.
void throwingOperation(CefRefPtr<CefProcessMessage>, std::shared_ptr<CorvaneDevice>, CefRefPtr<CefProcessMessage> reply)
{
    reply->GetArgumentList()->SetString(1, "partial");
    throw std::runtime_error("device\ngone");
}

} // namespace

// Execute is called directly on the test thread. The throw must be caught there and logged
// escaped, and the reply must still be posted to the UI thread. With the main frame gone, the
// reply count must stay at one even after ten pumps.
TEST_F(ClientDispatch, CallTaskContainsAThrowAndAnswersOnlyWhileTheBrowserLives)
{
    const auto task = [&](int index) {
        app::ApiCallTask::Call call;
        call.operation = throwingOperation;
        call.request = CefProcessMessage::Create("SetThing");
        call.reply = CefProcessMessage::Create("FunctionReturn");
        call.reply->GetArgumentList()->SetInt(0, index);
        call.browser = browser;
        return std::make_shared<app::ApiCallTask>(std::move(call));
    };
    const auto lines = stdoutLinesOf([&] { task(1)->Execute(); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(messageOf(lines[0]), "Uncaught exception in device API call SetThing: device\\ngone");
    ASSERT_TRUE(pumpUntilReplies(1));
    EXPECT_EQ(replyFor(1), "FunctionReturn[1, 'partial']");

    // Closed meanwhile: no main frame, nothing is sent.
    auto frame = browser->frame;
    browser->frame = nullptr;
    stdoutLinesOf([&] { task(2)->Execute(); });
    std::this_thread::sleep_for(50ms);
    for (int i = 0; i < 10; ++i)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(browser->replies.size(), 1u);
    browser->frame = frame;
}

TEST_F(ClientDispatch, DiagnosticsReportAlwaysAnswersWithASnapshotOrTheLiveLog)
{
    // A working report, then a failing one: its enumeration throws and the
    // log cannot be copied.
    struct Case
    {
        const char* enumerationFailure;
        bool logExists;
    };
    // The failing case also uses a log path under a missing folder, so the snapshot copy fails and
    // the reply must fall back to the live log path.
    for (const Case& c : {Case{nullptr, true}, Case{"sequencer crashed", false}})
    {
        // Labels any failure with the case it came from, since both cases run in one test.
        SCOPED_TRACE(c.enumerationFailure ? c.enumerationFailure : "working");
        if (c.logExists)
            folder.write("output.log", "earlier lines\n");
        auto native = std::make_shared<FakeNativeMidi>();
        native->failure = c.enumerationFailure;
        native->listing.sources.push_back({"Synth", "Synth", "20:0", "", "", std::nullopt});
        std::vector<std::string> revealed;
        app::DiagnosticsEnvironment environment;
        environment.native = native;
        environment.juceLists = std::make_shared<Corvane::InMemoryMidiPortBackend>();
        environment.logFile = folder.file(c.logExists ? "output.log" : "absent/output.log");
        // Records each path the report asks to reveal and claims success, so the test can read
        // back the snapshot.
        environment.reveal = [&](const std::string& path, std::string&) {
            revealed.push_back(path);
            return true;
        };
        // A zero timeout keeps the report's discovery run from waiting on the fake devices.
        environment.discoveryTimeoutMs = 0;
        client->setDiagnosticsEnvironment(environment);
        // Found by the report's discovery run; listed once the report is done.
        manager->add(3, "Cab", "0003");

        // The report runs within this call: the test reads its reply and the lines it wrote
        // without pumping.
        const auto lines = send("RunDiagnostics", 9);
        std::vector<std::string> diagnostics;
        for (const auto& line : lines)
            if (line.find("] [DIAG] [") != std::string::npos)
                diagnostics.push_back(messageOf(line));

        EXPECT_FALSE(client->diagnosticsReportRunning());
        ASSERT_EQ(revealed.size(), 1u);
        EXPECT_EQ(replyFor(9), "FunctionReturn[9, '" + revealed[0] + "']");
        send("GetDevices", 10);
        EXPECT_EQ(replyFor(10), "FunctionReturn[10, [Amp/0001 Box/0002 Cab/0003]]");
        ASSERT_GE(diagnostics.size(), 3u);
        EXPECT_EQ(diagnostics[0], "Lumaret X diagnostic report");
        if (c.logExists)
        {
            ASSERT_EQ(diagnostics.size(), 7u);
            EXPECT_EQ(diagnostics[4], "========== libcorvane Device Discovery ==========");
            EXPECT_EQ(diagnostics[5], "--- Summary --- Native: 1 inputs, 0 outputs");
            EXPECT_EQ(diagnostics[6], "Diagnostic snapshot saved to " + revealed[0]);
            EXPECT_TRUE(revealed[0].starts_with(folder.path + "/output_")) << revealed[0];
            std::ifstream snapshot(revealed[0]);
            std::string first;
            std::getline(snapshot, first);
            EXPECT_EQ(first, "earlier lines");
        }
        else
        {
            const std::vector<std::string> expected{
                "Lumaret X diagnostic report",
                "========== Native MIDI Enumeration ==========",
                "The diagnostics report failed: sequencer crashed",
                "--- Summary --- Native: 0 inputs, 0 outputs",
            };
            ASSERT_EQ(diagnostics.size(), 5u);
            EXPECT_EQ(std::vector<std::string>(diagnostics.begin(), diagnostics.begin() + 4), expected);
            EXPECT_TRUE(diagnostics[4].starts_with("Failed to create snapshot: " + folder.path + "/absent/output_"));
            EXPECT_EQ(revealed[0], environment.logFile);
        }
        // Clears the replies, removes Cab and rescans, so the next case starts with only Amp and
        // Box and looks up indices 9 and 10 afresh.
        browser->replies.clear();
        manager->remove(3);
        send("ScanDevices", 0);
    }
}
