/*
 * Runs the program's side of the browser on WebKitGTK: each browser is a top-level GTK window
 * holding one web view. A single process-wide Run keeps the web context, the message gate and the
 * run token. CefInitialize must succeed first; it creates the token, the gate and the context, and
 * passes the token to the web process module. Browsers are built on the UI thread and connect GTK
 * and WebKit signals to their client's handlers. They send messages tagged with the token and pass
 * every incoming page message through the gate before the client sees it.
 */
#include "platform/cef/webkit/CefBrowserHost.h"

#include "platform/cef/webkit/BrowserLog.h"
#include "platform/cef/webkit/CefMenuModel.h"
#include "platform/cef/webkit/CefTask.h"
#include "platform/cef/webkit/MessageVariant.h"
#include "platform/cef/webkit/ModuleData.h"
#include "platform/cef/webkit/ProcessMessageGate.h"

#include <memory>
#include <optional>

namespace
{
struct Run
{
    // Null until CefInitialize succeeds and again after CefShutdown; the entry points check it to
    // see whether a run is live.
    WebKitWebContext* context = nullptr;
    std::optional<ProcessMessageGate> gate;
    std::string token;
    int nextIdentifier = 1;
};

Run& run()
{
    static Run r;
    return r;
}

class ViewBrowser;

// A view of a browser's single main frame. It holds the browser weakly, so a frame kept by a
// client does not keep a closed browser alive, and each query checks the browser and its view
// again.
class ViewFrame : public CefFrame
{
public:
    explicit ViewFrame(std::weak_ptr<ViewBrowser> owner) : browser(std::move(owner)) {}

    bool IsValid() const override;
    bool IsMain() const override { return true; }
    std::uint64_t GetIdentifier() const override { return 1; }
    CefString GetURL() const override;
    CefRefPtr<CefBrowser> GetBrowser() const override;
    CefRefPtr<CefV8Context> GetV8Context() const override { return nullptr; }
    bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

private:
    std::weak_ptr<ViewBrowser> browser;
};

// A browser and its host in one object. It owns itself through self from create until the window's
// destroy signal, which keeps the raw this pointer given to each signal handler pointing at a live
// object.
class ViewBrowser : public CefBrowser, public CefBrowserHost, public std::enable_shared_from_this<ViewBrowser>
{
public:
    ViewBrowser(CefRefPtr<CefClient> browserClient, int id) : client(std::move(browserClient)), identifier(id) {}

    void create(const CefWindowInfo& info, const std::string& url);

    // CefBrowser
    int GetIdentifier() const override { return pageId ? static_cast<int>(pageId) : identifier; }
    // Each call builds a new ViewFrame, so two frames of one browser are never the same object;
    // the result is null once the view is gone.
    CefRefPtr<CefFrame> GetMainFrame() const override
    {
        if (!view)
            return nullptr;
        return std::make_shared<ViewFrame>(std::const_pointer_cast<ViewBrowser>(shared_from_this()));
    }
    CefRefPtr<CefBrowserHost> GetHost() const override
    {
        return std::const_pointer_cast<ViewBrowser>(shared_from_this());
    }

    // CefBrowserHost
    CefRefPtr<CefBrowser> GetBrowser() const override
    {
        return std::const_pointer_cast<ViewBrowser>(shared_from_this());
    }
    // Forcing destroys the window at once; otherwise the life span handler gets a say first
    // through askToClose.
    void CloseBrowser(bool force) override
    {
        if (!window)
            return;
        if (force)
            gtk_widget_destroy(GTK_WIDGET(window));
        else
            askToClose();
    }
    GtkWindow* GetWindowHandle() const override { return window; }
    WebKitWebView* GetWebView() const override { return view; }

private:
    // If DoClose returns true, the window stays and the close is left to the handler. With no
    // handler or a false answer, the window is destroyed, which runs onDestroy.
    void askToClose()
    {
        auto handler = client ? client->GetLifeSpanHandler() : nullptr;
        if (handler && handler->DoClose(shared_from_this()))
            return;
        if (window)
            gtk_widget_destroy(GTK_WIDGET(window));
    }

    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data)
    {
        static_cast<ViewBrowser*>(data)->askToClose();
        return TRUE; // the close goes on through askToClose
    }
    static void onViewClose(WebKitWebView*, gpointer data) { static_cast<ViewBrowser*>(data)->askToClose(); }
    static void onDestroy(GtkWidget*, gpointer data)
    {
        auto* self = static_cast<ViewBrowser*>(data);
        // keep holds the browser through OnBeforeClose and until this handler returns, after self
        // is released below.
        auto keep = self->shared_from_this();
        // Clearing view and window first means that while OnBeforeClose runs, GetMainFrame returns
        // null, frames report invalid and CloseBrowser does nothing.
        self->view = nullptr;
        self->window = nullptr;
        if (auto handler = self->client ? self->client->GetLifeSpanHandler() : nullptr)
            handler->OnBeforeClose(keep);
        // A closed browser calls its client no more; letting go of it also
        // ends a cycle through a client that keeps the browser.
        self->client.reset();
        self->self.reset(); // the window held the browser
    }
    static void onTitle(WebKitWebView* view, GParamSpec*, gpointer data)
    {
        auto* self = static_cast<ViewBrowser*>(data);
        const char* title = webkit_web_view_get_title(view);
        if (auto handler = self->client ? self->client->GetDisplayHandler() : nullptr)
            handler->OnTitleChange(self->shared_from_this(), std::string(title ? title : ""));
    }
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data)
    {
        // Only navigation and new-window decisions go to the request handler; returning FALSE
        // leaves every other decision to WebKit.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        auto* self = static_cast<ViewBrowser*>(data);
        auto handler = self->client ? self->client->GetRequestHandler() : nullptr;
        if (!handler)
            return FALSE;
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(request);
        bool gesture = webkit_navigation_action_is_user_gesture(action);
        bool redirect = webkit_navigation_action_is_redirect(action);
        // A true answer from OnBeforeBrowse cancels the navigation, and TRUE tells WebKit the
        // decision was made here.
        if (handler->OnBeforeBrowse(self->shared_from_this(), self->GetMainFrame(), std::string(uri ? uri : ""),
                                    gesture, redirect))
        {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }
    static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer data)
    {
        auto* self = static_cast<ViewBrowser*>(data);
        if (auto handler = self->client ? self->client->GetContextMenuHandler() : nullptr)
            handler->OnBeforeContextMenu(self->shared_from_this(), self->GetMainFrame(),
                                         std::make_shared<WebKitMenuModel>(menu));
        // The handler edits WebKit's own menu through the model; FALSE lets WebKit go on to show
        // it.
        return FALSE;
    }
    static gboolean onUserMessage(WebKitWebView* view, WebKitUserMessage* userMessage, gpointer data)
    {
        auto* self = static_cast<ViewBrowser*>(data);
        const char* name = webkit_user_message_get_name(userMessage);
        CefRefPtr<CefProcessMessage> message;
        std::string token;
        // Decoding comes first so that the gate can weigh whether the message was well formed and
        // which token it carried.
        bool wellFormed = MessageVariant::toMessage(name ? name : "", webkit_user_message_get_parameters(userMessage),
                                                    message, token);
        auto& r = run();
        // The gate is also told whether the message came from this browser's own view. The message
        // is dropped when no run is live or the gate refuses it. TRUE is returned either way, so
        // WebKit treats the message as handled.
        if (!r.gate || !r.gate->admit(view == self->view, wellFormed, token, name ? name : ""))
            return TRUE;
        if (self->client)
            self->client->OnProcessMessageReceived(self->shared_from_this(), self->GetMainFrame(), PID_RENDERER, message);
        return TRUE;
    }

    CefRefPtr<CefClient> client;
    int identifier;
    guint64 pageId = 0;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::shared_ptr<ViewBrowser> self;
};

void ViewBrowser::create(const CefWindowInfo& info, const std::string& url)
{
    // The browser must already be held by a shared_ptr here, as CreateBrowserSync arranges; self
    // is set before any signal is connected.
    self = shared_from_this();
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    if (info.parent_window)
        gtk_window_set_transient_for(window, info.parent_window);
    gtk_window_set_default_size(window, info.width, info.height);
    gtk_window_move(window, info.x, info.y);
    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(run().context));
    pageId = webkit_web_view_get_page_id(view);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), this);
    g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), this);
    g_signal_connect(view, "close", G_CALLBACK(onViewClose), this);
    g_signal_connect(view, "notify::title", G_CALLBACK(onTitle), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), this);
    g_signal_connect(view, "user-message-received", G_CALLBACK(onUserMessage), this);
    gtk_widget_show_all(GTK_WIDGET(window));
    // OnAfterCreated runs before the load is requested, so the client knows the browser before any
    // navigation callback.
    if (auto handler = client ? client->GetLifeSpanHandler() : nullptr)
        handler->OnAfterCreated(shared_from_this());
    webkit_web_view_load_uri(view, url.c_str());
}

bool ViewFrame::IsValid() const
{
    auto owner = browser.lock();
    return owner && owner->GetWebView();
}

CefString ViewFrame::GetURL() const
{
    auto owner = browser.lock();
    const char* uri = owner && owner->GetWebView() ? webkit_web_view_get_uri(owner->GetWebView()) : nullptr;
    return std::string(uri ? uri : "");
}

CefRefPtr<CefBrowser> ViewFrame::GetBrowser() const
{
    return browser.lock();
}

bool ViewFrame::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message)
{
    auto owner = browser.lock();
    // Only messages to the web process are sent. True means the message was handed to WebKit; no
    // reply is awaited.
    if (target != PID_RENDERER || !message || !owner || !owner->GetWebView())
        return false;
    GVariant* parameters = MessageVariant::fromMessage(*message, run().token);
    WebKitUserMessage* userMessage = webkit_user_message_new(message->GetName().ToString().c_str(), parameters);
    webkit_web_view_send_message_to_page(owner->GetWebView(), userMessage, nullptr, nullptr, nullptr);
    return true;
}
} // namespace

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application)
{
    auto& r = run();
    // A second call while a context exists fails and leaves the live run as it is.
    if (r.context)
        return false;
    if (!gtk_init_check(nullptr, nullptr))
    {
        BrowserLog::write(BrowserLog::Error, "APP", "The browser could not open the display");
        return false;
    }
    if (application)
    {
        auto commandLine = CefCommandLine::CreateCommandLine();
        commandLine->InitFromArgv(args.argc, args.argv);
        application->OnBeforeCommandLineProcessing(CefString(), commandLine);
    }
    // The gate is constructed with this run's token, the same token that outgoing messages and the
    // module data carry.
    r.token = ProcessMessageGate::newRunToken();
    r.gate.emplace(r.token);

    WebKitWebsiteDataManager* data = nullptr;
    // Without a cache path nothing is kept on disk. Otherwise "/tmp/x" gives "/tmp/x/data" and
    // "/tmp/x/cache".
    if (settings.cache_path.empty())
        data = webkit_website_data_manager_new_ephemeral();
    else
    {
        std::string base = settings.cache_path + "/data";
        std::string cache = settings.cache_path + "/cache";
        data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                               cache.c_str(), nullptr);
    }
    r.context = webkit_web_context_new_with_website_data_manager(data);
    // The context holds its own reference to the data manager, so this one is released.
    g_object_unref(data);
    if (!settings.locale.empty())
    {
        const char* languages[] = {settings.locale.c_str(), nullptr};
        webkit_web_context_set_preferred_languages(r.context, languages);
    }
    webkit_web_context_set_sandbox_enabled(r.context, !settings.no_sandbox);
    // The module directory is set only when a path is given; with the sandbox on, it is also
    // opened to the web process read-only.
    if (!settings.browser_subprocess_path.empty())
    {
        if (!settings.no_sandbox)
            webkit_web_context_add_path_to_sandbox(r.context, settings.browser_subprocess_path.c_str(), TRUE);
        webkit_web_context_set_web_extensions_directory(r.context, settings.browser_subprocess_path.c_str());
        webkit_web_context_set_web_extensions_initialization_user_data(
            r.context, ModuleData::make(r.token, {"--type=renderer"}, settings.uncaught_exception_stack_size));
    }

    // Task threads start before OnContextInitialized is posted, and that task runs on the UI
    // thread once the message loop turns.
    BrowserThreads::start();
    if (application)
        if (auto handler = application->GetBrowserProcessHandler())
            CefPostTask(TID_UI, [handler] { handler->OnContextInitialized(); });
    return true;
}

void CefRunMessageLoop()
{
    gtk_main();
}

void CefQuitMessageLoop()
{
    // Without a running main loop the call does nothing.
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

void CefShutdown()
{
    auto& r = run();
    // Threads stop before the context goes. Clearing the gate and the token lets a later
    // CefInitialize start a new run.
    BrowserThreads::stop();
    if (r.context)
        g_object_unref(r.context);
    r.context = nullptr;
    r.gate.reset();
    r.token.clear();
}

WebKitWebContext* CefWebContext()
{
    return run().context;
}

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                                   const CefBrowserSettings& settings)
{
    // The browser is built later on the UI thread from arguments captured by value. The result
    // only says whether a run was live and the task was posted.
    if (!run().context)
        return false;
    return CefPostTask(TID_UI, [windowInfo, client, url, settings] { CreateBrowserSync(windowInfo, client, url, settings); });
}

CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                                        const CefString& url, const CefBrowserSettings&)
{
    auto& r = run();
    if (!r.context)
        return nullptr;
    // make_shared lets create use shared_from_this. The counter hands out 1, 2, 3 and so on, and
    // CefShutdown does not reset it.
    auto browser = std::make_shared<ViewBrowser>(std::move(client), r.nextIdentifier++);
    browser->create(windowInfo, url.ToString());
    return browser;
}
