#pragma once

#include "XvfbDisplay.h"

#include "platform/cef/webkit/BrowserLog.h"
#include "platform/cef/webkit/CefBrowserHost.h"
#include "platform/cef/webkit/UiOrigin.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The program's side of a message-path test: its own X server, the browser
// layer with the helper module from the build (WebKit's sandbox on), the UI
// origin's scheme serving test pages from memory, and one window with a web
// view whose client records every message that passes the gate.
//
// The web process writes its log lines to standard output, which it takes
// from the program when it starts; so standard output goes to a file for
// the harness's life (webProcessLog), and the file is copied back to the
// real output at the end.
class WebViewHarness
{
public:
    static constexpr std::chrono::seconds pageDeadline{30};
    static constexpr std::chrono::seconds replyDeadline{10};

    class Recorder : public CefClient
    {
    public:
        bool OnProcessMessageReceived(CefRefPtr<CefBrowser> from, CefRefPtr<CefFrame> frame, CefProcessId,
                                      CefRefPtr<CefProcessMessage> message) override
        {
            received.push_back(message);
            frames.push_back(frame ? frame->GetURL().ToString() : std::string());
            browser = from;
            if (onMessage)
                onMessage(message);
            return true;
        }
        std::vector<CefRefPtr<CefProcessMessage>> received;
        std::vector<std::string> frames;
        CefRefPtr<CefBrowser> browser;
        std::function<void(CefRefPtr<CefProcessMessage>)> onMessage;
    };

    explicit WebViewHarness(std::map<std::string, std::string> servedPages, bool captureWebProcessOutput = true)
        : pages(std::move(servedPages))
    {
        if (display.name().empty())
        {
            failure = "Xvfb did not start";
            return;
        }
        setenv("DISPLAY", display.name().c_str(), 1);
        // WebKit's processes take this program's environment. LeakSanitizer
        // cannot stop a sandboxed web process to scan it (it aborts there and
        // the process never ends), so they run without the leak check; this
        // program read its own options at its start and keeps its check.
        if (const char* asan = std::getenv("ASAN_OPTIONS"))
            setenv("ASAN_OPTIONS", (std::string(asan) + ":detect_leaks=0").c_str(), 1);
        else
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        if (captureWebProcessOutput)
        {
            logPath = "/tmp/lumaret-webprocess-" + std::to_string(getpid()) + ".log";
            std::fflush(stdout);
            savedStdout = dup(1);
            std::FILE* log = std::fopen(logPath.c_str(), "w");
            dup2(fileno(log), 1);
            std::fclose(log);
        }

        CefSettings settings;
        settings.browser_subprocess_path = LUMARET_HELPER_MODULE_DIR;
        settings.uncaught_exception_stack_size = 32;
        if (!CefInitialize(CefMainArgs{}, settings, nullptr))
        {
            failure = "the browser layer did not start";
            return;
        }
        std::string origin = UiOrigin::origin();
        std::string scheme = origin.substr(0, origin.find("://"));
        webkit_web_context_register_uri_scheme(CefWebContext(), scheme.c_str(), serve, this, nullptr);
        recorder = std::make_shared<Recorder>();
        CefWindowInfo window;
        window.width = 400;
        window.height = 300;
        browser = CefBrowserHost::CreateBrowserSync(window, recorder, "about:blank", CefBrowserSettings{});
    }

    ~WebViewHarness()
    {
        if (browser && browser->GetHost())
            browser->GetHost()->CloseBrowser(true);
        if (recorder)
            recorder->browser.reset();
        browser.reset();
        recorder.reset();
        pump(std::chrono::milliseconds(50));
        CefShutdown();
        if (savedStdout >= 0)
        {
            std::fflush(stdout);
            dup2(savedStdout, 1);
            close(savedStdout);
            std::printf("--- web process output ---\n%s--- end ---\n", webProcessLog().c_str());
            std::fflush(stdout);
        }
        if (!logPath.empty())
            unlink(logPath.c_str());
    }

    const std::string& error() const { return failure; }
    WebKitWebView* view() const { return browser ? browser->GetHost()->GetWebView() : nullptr; }

    // Runs the main loop for the whole span.
    void pump(std::chrono::milliseconds span)
    {
        waitFor([] { return false; }, span);
    }

    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds deadline)
    {
        auto until = std::chrono::steady_clock::now() + deadline;
        while (!done())
        {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            if (!g_main_context_iteration(nullptr, FALSE))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Loads a served page and waits for the program to hear its
    // "ContextCreated".
    bool load(const std::string& url)
    {
        recorder->received.clear();
        recorder->frames.clear();
        webkit_web_view_load_uri(view(), url.c_str());
        return waitFor([this] { return count("ContextCreated") > 0 && !loading(); }, pageDeadline);
    }

    bool loading() const { return webkit_web_view_is_loading(view()); }

    std::size_t count(const std::string& name) const
    {
        std::size_t n = 0;
        for (const auto& message : recorder->received)
            n += message->GetName().ToString() == name;
        return n;
    }

    CefRefPtr<CefProcessMessage> last(const std::string& name) const
    {
        for (auto it = recorder->received.rbegin(); it != recorder->received.rend(); ++it)
            if ((*it)->GetName().ToString() == name)
                return *it;
        return nullptr;
    }

    // Runs code in the page and gives its result as JSON ("" when it threw
    // or no answer came).
    std::string evalJson(const std::string& code)
    {
        struct Answer
        {
            bool done = false;
            std::string json;
        } answer;
        webkit_web_view_evaluate_javascript(
            view(), code.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* a = static_cast<Answer*>(data);
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
                if (value)
                {
                    char* json = jsc_value_to_json(value, 0);
                    a->json = json ? json : "undefined";
                    g_free(json);
                    g_object_unref(value);
                }
                if (error)
                    g_error_free(error);
                a->done = true;
            },
            &answer);
        waitFor([&] { return answer.done; }, replyDeadline);
        if (!answer.done)
        {
            // The callback still refers to answer: wait it out.
            waitFor([&] { return answer.done; }, std::chrono::hours(1));
        }
        return answer.json;
    }

    bool send(CefRefPtr<CefProcessMessage> message)
    {
        auto frame = browser ? browser->GetMainFrame() : nullptr;
        return frame && frame->SendProcessMessage(PID_RENDERER, message);
    }

    std::string webProcessLog() const
    {
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool waitForLog(const std::string& text)
    {
        return waitFor([&] { return webProcessLog().find(text) != std::string::npos; }, replyDeadline);
    }

    std::shared_ptr<Recorder> recorder;
    CefRefPtr<CefBrowser> browser;

private:
    static void serve(WebKitURISchemeRequest* request, gpointer data)
    {
        auto* self = static_cast<WebViewHarness*>(data);
        std::string uri = webkit_uri_scheme_request_get_uri(request);
        auto it = self->pages.find(uri);
        if (it == self->pages.end())
        {
            GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page %s", uri.c_str());
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        gsize size = it->second.size();
        GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(it->second.data(), size), size, g_free);
        webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), "text/html");
        g_object_unref(stream);
    }

    XvfbDisplay display;
    std::map<std::string, std::string> pages;
    std::string failure;
    std::string logPath;
    int savedStdout = -1;
};
