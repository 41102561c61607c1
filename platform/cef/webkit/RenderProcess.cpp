/*
 * Connects WebKit's web process to the application's render-process handler. attach runs first: it
 * builds the command line from the process's own arguments and the program's switches, and stores
 * the run token and stack depth in one process-wide state. CefExecuteProcess then stores the
 * application and its handler and connects to page-created and window-object-cleared; it does
 * nothing if attach has not set the extension. Incoming user messages are checked for form and
 * token before OnProcessMessageReceived is called. Each cleared window object produces
 * OnContextCreated and, when a stack depth is set, a page "error" listener that feeds
 * OnUncaughtException. PageFrame and PageBrowser present WebKit's page and frame through the CEF
 * interfaces.
 */
#include "platform/cef/webkit/RenderProcess.h"

#include "platform/cef/webkit/BrowserLog.h"
#include "platform/cef/webkit/CefV8Value.h"
#include "platform/cef/webkit/MessageVariant.h"
#include "platform/cef/webkit/ModuleData.h"

#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace
{
// State shared by every callback in this process. attach writes extension, token and stackSize;
// CefExecuteProcess writes app and handler.
struct ProcessState
{
    // CefExecuteProcess does nothing while this is null, so it must be called after attach.
    WebKitWebExtension* extension = nullptr;
    // The run token. It is stamped on every outgoing message, and an incoming message is dropped
    // unless it carries exactly this value.
    std::string token;
    // The stack depth used to parse uncaught-exception traces. The error listener is installed
    // only when it is above zero.
    int stackSize = 0;
    // Holding the application here keeps it alive for as long as the handler is used.
    CefRefPtr<CefApp> app;
    CefRefPtr<CefRenderProcessHandler> handler;
    // The current context of each frame, weakly: replaced ones are marked
    // gone.
    std::map<std::uint64_t, JSCContext*> frameContexts;
};

ProcessState& state()
{
    // The object is never deleted, so no destructor runs at exit, and callbacks arriving late
    // still find valid state.
    static ProcessState* s = new ProcessState(); // lives as long as the process
    return *s;
}

class PageBrowser;

// Holds its own reference on the page and, if there is one, the frame, and releases them in the
// destructor. A null frame is allowed: the wrapper is then invalid, reports identifier 0 and an
// empty URL, and has no context.
class PageFrame : public CefFrame
{
public:
    PageFrame(WebKitWebPage* webPage, WebKitFrame* webFrame)
        : page(static_cast<WebKitWebPage*>(g_object_ref(webPage))),
          frame(webFrame ? static_cast<WebKitFrame*>(g_object_ref(webFrame)) : nullptr)
    {
    }
    ~PageFrame() override
    {
        if (frame)
            g_object_unref(frame);
        g_object_unref(page);
    }

    bool IsValid() const override { return frame != nullptr; }
    bool IsMain() const override { return frame && webkit_frame_is_main_frame(frame); }
    std::uint64_t GetIdentifier() const override { return frame ? webkit_frame_get_id(frame) : 0; }
    CefString GetURL() const override
    {
        const char* uri = frame ? webkit_frame_get_uri(frame) : nullptr;
        // A missing frame and a frame without a URI both give the empty string.
        return std::string(uri ? uri : "");
    }
    CefRefPtr<CefBrowser> GetBrowser() const override;
    CefRefPtr<CefV8Context> GetV8Context() const override
    {
        if (!frame)
            return nullptr;
        JSCContext* context = webkit_frame_get_js_context(frame);
        auto result = std::make_shared<CefV8Context>(context);
        // Drops the reference that webkit_frame_get_js_context gives the caller, once the wrapper
        // has been built.
        g_object_unref(context);
        return result;
    }
    // Only messages to the browser process are sent. The message is sent without a reply callback,
    // and true means only that WebKit was handed it.
    bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override
    {
        if (target != PID_BROWSER || !message)
            return false;
        // The parameters carry this run's token, which the program's gate compares with its own
        // before any handler sees the message.
        GVariant* parameters = MessageVariant::fromMessage(*message, state().token);
        WebKitUserMessage* userMessage = webkit_user_message_new(message->GetName().ToString().c_str(), parameters);
        webkit_web_page_send_message_to_view(page, userMessage, nullptr, nullptr, nullptr);
        return true;
    }

private:
    WebKitWebPage* page;
    WebKitFrame* frame;
};

// Holds a reference on the page for as long as the wrapper exists.
class PageBrowser : public CefBrowser
{
public:
    explicit PageBrowser(WebKitWebPage* webPage) : page(static_cast<WebKitWebPage*>(g_object_ref(webPage))) {}
    ~PageBrowser() override { g_object_unref(page); }

    // WebKit's page id is narrowed to the int the CEF interface returns.
    int GetIdentifier() const override { return static_cast<int>(webkit_web_page_get_id(page)); }
    // Each call builds a new PageFrame wrapper, so two results for the same frame differ as
    // objects and must be compared by GetIdentifier.
    CefRefPtr<CefFrame> GetMainFrame() const override
    {
        // WebKit marks this as going away with site isolation; a page of
        // this program is one process, so its main frame is here.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        WebKitFrame* frame = webkit_web_page_get_main_frame(page);
        G_GNUC_END_IGNORE_DEPRECATIONS
        return std::make_shared<PageFrame>(page, frame);
    }
    // There is no browser host object in the web process, so this is always null.
    CefRefPtr<CefBrowserHost> GetHost() const override { return nullptr; }

private:
    WebKitWebPage* page;
};

// Defined here because PageBrowser has to be complete first. Each call wraps the same page in a
// new browser object.
CefRefPtr<CefBrowser> PageFrame::GetBrowser() const
{
    return std::make_shared<PageBrowser>(page);
}

// The native end of the page's "error" listener: (message, url, line,
// column, stack).
class ErrorReporter : public CefV8Handler
{
public:
    // The browser and frame wrappers are built once, when the listener is installed, and reused
    // for every error the frame reports.
    ErrorReporter(WebKitWebPage* page, WebKitFrame* frame) : browser(std::make_shared<PageBrowser>(page)), frame(std::make_shared<PageFrame>(page, frame)) {}

    bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&,
                 CefString&) override
    {
        auto handler = state().handler;
        // Nothing is reported when no handler is installed or the listener passed fewer than the
        // five values (message, url, line, column, stack).
        if (!handler || arguments.size() < 5)
            return false;
        auto exception = std::make_shared<CefV8Exception>(arguments[0]->GetStringValue(), arguments[1]->GetStringValue(),
                                                          arguments[2]->GetIntValue(), arguments[3]->GetIntValue());
        // The stack text from the page is parsed, keeping at most the configured number of frames.
        auto trace = CefV8StackTrace::Parse(arguments[4]->GetStringValue().ToString(), state().stackSize);
        handler->OnUncaughtException(browser, frame, frame->GetV8Context(), exception, trace);
        return false;
    }

private:
    CefRefPtr<CefBrowser> browser;
    CefRefPtr<CefFrame> frame;
};

// Evaluates the hook source to get an installer function, then calls it with a native "report"
// function backed by ErrorReporter.
void installErrorHook(JSCContext* context, WebKitWebPage* page, WebKitFrame* frame)
{
    // The reporting function reaches the page only through the listener's
    // closure, so no page script can call it directly.
    static const char* const hook =
        "(function (report) { addEventListener('error', function (e) {"
        " var stack = e.error && e.error.stack ? String(e.error.stack) : '';"
        " report(String(e.message), String(e.filename || ''), e.lineno | 0, e.colno | 0, stack); }); })";
    auto v8Context = std::make_shared<CefV8Context>(context);
    // Enter and Exit bracket both the evaluation and the call, and Exit runs whether or not the
    // evaluation produced a function.
    v8Context->Enter();
    CefRefPtr<CefV8Value> installer;
    CefRefPtr<CefV8Exception> exception;
    // The installer runs only if the evaluation succeeded and its result is a function.
    if (v8Context->Eval(hook, installer, exception) && installer && installer->IsFunction())
    {
        auto report = CefV8Value::CreateFunction("report", std::make_shared<ErrorReporter>(page, frame));
        installer->ExecuteFunction(nullptr, {report});
    }
    v8Context->Exit();
}

// Called each time a frame's window object is cleared in the default script world. It keeps
// frameContexts current and announces the context to the handler.
void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    auto& s = state();
    // The context comes back with a reference held; it is released at the end, after every use.
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    std::uint64_t frameId = webkit_frame_get_id(frame);
    // previous refers to the map entry itself. References into a std::map stay valid when other
    // entries are inserted, so the entry's address can serve as a GLib weak pointer that WebKit
    // clears when the context is finalized.
    JSCContext*& previous = s.frameContexts[frameId];
    // Example: frame 7 first gets context A, which is stored. After a reload it gets B, so A is
    // marked gone, its weak pointer is removed, and B is stored. If the same context is reported
    // again, nothing changes.
    if (previous && previous != context)
    {
        CefV8Context::markGone(previous);
        // The weak pointer is removed before the entry is overwritten, so finalizing the old
        // context cannot clear the entry that now holds the new one.
        g_object_remove_weak_pointer(G_OBJECT(previous), reinterpret_cast<gpointer*>(&previous));
        previous = nullptr;
    }
    if (!previous)
    {
        previous = context;
        g_object_add_weak_pointer(G_OBJECT(context), reinterpret_cast<gpointer*>(&previous));
    }
    if (s.handler)
    {
        s.handler->OnContextCreated(std::make_shared<PageBrowser>(page), std::make_shared<PageFrame>(page, frame),
                                    std::make_shared<CefV8Context>(context));
        // The error listener is installed only when a handler exists and a stack depth above zero
        // was configured.
        if (s.stackSize > 0)
            installErrorHook(context, page, frame);
    }
    g_object_unref(context);
}

// Receives a page's user messages and passes on only those in the program's form that carry this
// run's token.
gboolean onUserMessage(WebKitWebPage* page, WebKitUserMessage* userMessage, gpointer)
{
    auto& s = state();
    const char* name = webkit_user_message_get_name(userMessage);
    CefRefPtr<CefProcessMessage> message;
    std::string token;
    // A null message name is treated as empty. A message that fails to convert and one with a
    // different token are dropped in the same way.
    if (!MessageVariant::toMessage(name ? name : "", webkit_user_message_get_parameters(userMessage), message, token) ||
        token != s.token)
    {
        // Only the escaped name is logged. The token is not included in this line.
        BrowserLog::write(BrowserLog::Warn, "IPC",
                          "Dropping process message \"" + BrowserLog::escapeForLog(name ? name : "") +
                              "\": not in the program's form or without its token");
        // Both paths return TRUE, so a dropped message also counts as handled for this signal.
        return TRUE;
    }
    if (s.handler)
    {
        auto browser = std::make_shared<PageBrowser>(page);
        // The message is always delivered against the page's main frame, with the browser process
        // as its source.
        s.handler->OnProcessMessageReceived(browser, browser->GetMainFrame(), PID_BROWSER, message);
    }
    return TRUE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    // Only pages created after CefExecuteProcess connected page-created get this handler.
    g_signal_connect(page, "user-message-received", G_CALLBACK(onUserMessage), nullptr);
}
} // namespace

namespace RenderProcess
{
// Builds the command line and reads the program's data. The token and stack depth are stored only
// when the data can be read.
bool attach(WebKitWebExtension* extension, GVariant* data, std::vector<std::string>& commandLine)
{
    auto& s = state();
    s.extension = extension;
    commandLine.clear();
    // The web process's own arguments first, as a command line has them.
    std::ifstream own("/proc/self/cmdline", std::ios::binary);
    // /proc/self/cmdline holds the arguments separated by NUL characters, usually with a NUL after
    // the last one.
    std::string all((std::istreambuf_iterator<char>(own)), std::istreambuf_iterator<char>());
    // Example: "a\0b\0" has size 4. The loop takes "a" (0 to 1), then "b" (2 to 3), and stops at
    // start 4, so the trailing NUL adds no empty argument.
    for (std::size_t start = 0; start < all.size();)
    {
        auto end = all.find('\0', start);
        // If the last argument has no trailing NUL, it runs to the end of the text.
        if (end == std::string::npos)
            end = all.size();
        commandLine.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    // An empty or unreadable file still leaves one program-name slot, so the switches never take
    // its place.
    if (commandLine.empty())
        commandLine.emplace_back("");
    ModuleData::Contents contents;
    // On failure the command line keeps only the process's own arguments, and the token and stack
    // depth are left as they were.
    if (!ModuleData::read(data, contents))
    {
        BrowserLog::write(BrowserLog::Error, "IPC", "The helper module was loaded without the program's data and token");
        return false;
    }
    s.token = contents.token;
    s.stackSize = contents.uncaughtExceptionStackSize;
    // The program's switches come after the process's own arguments.
    commandLine.insert(commandLine.end(), contents.switches.begin(), contents.switches.end());
    return true;
}
} // namespace RenderProcess

// Always returns 0. The application and handler are stored, and the signals connected, only when
// attach has already set the extension and the application provides a render-process handler.
int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp> application)
{
    auto& s = state();
    if (!application || !s.extension)
        return 0;
    auto handler = application->GetRenderProcessHandler();
    if (!handler)
        return 0;
    s.app = std::move(application);
    s.handler = std::move(handler);
    // page-created attaches the message handler to each new page, and window-object-cleared on the
    // default script world drives context creation.
    g_signal_connect(s.extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                     nullptr);
    return 0;
}
