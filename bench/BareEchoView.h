#pragma once

// The UI-process end of the floor for a page's call: a WebKit web context
// of its own that loads only the bare echo extension (sandbox on, as for
// the program), one window with a view, and an answer to every "echo"
// message sent straight back to the page. Nothing of ours is in between.

#include "MainLoopWait.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

class BareEchoView
{
public:
    static constexpr std::chrono::seconds loadDeadline{30};

    explicit BareEchoView(const std::string& extensionDirectory)
    {
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
        context = webkit_web_context_new_with_website_data_manager(data);
        g_object_unref(data);
        webkit_web_context_set_sandbox_enabled(context, TRUE);
        webkit_web_context_add_path_to_sandbox(context, extensionDirectory.c_str(), TRUE);
        webkit_web_context_set_web_extensions_directory(context, extensionDirectory.c_str());
        window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_default_size(window, 400, 300);
        webView = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webView));
        g_signal_connect(webView, "user-message-received", G_CALLBACK(onMessage), this);
        gtk_widget_show_all(GTK_WIDGET(window));
    }

    ~BareEchoView()
    {
        gtk_widget_destroy(GTK_WIDGET(window));
        g_object_unref(context);
    }

    BareEchoView(const BareEchoView&) = delete;
    BareEchoView& operator=(const BareEchoView&) = delete;

    // Loads html and waits until it has loaded; false when it did not.
    bool load(const std::string& html)
    {
        loaded = false;
        const gulong watch = g_signal_connect(webView, "load-changed", G_CALLBACK(onLoadChanged), this);
        webkit_web_view_load_html(webView, html.c_str(), nullptr);
        const bool done = runMainLoopUntil([this] { return loaded; }, loadDeadline);
        g_signal_handler_disconnect(webView, watch);
        return done;
    }

    WebKitWebView* view() const { return webView; }

    // Around each answer: before it is made, after it is handed to WebKit.
    std::function<void()> onCall;
    std::function<void()> onReplied;

private:
    static gboolean onMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer data)
    {
        auto* self = static_cast<BareEchoView*>(data);
        if (self->onCall)
            self->onCall();
        webkit_web_view_send_message_to_page(
            view, webkit_user_message_new(webkit_user_message_get_name(message), webkit_user_message_get_parameters(message)),
            nullptr, nullptr, nullptr);
        if (self->onReplied)
            self->onReplied();
        return TRUE;
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        if (event == WEBKIT_LOAD_FINISHED)
            static_cast<BareEchoView*>(data)->loaded = true;
    }

    WebKitWebContext* context = nullptr;
    GtkWindow* window = nullptr;
    WebKitWebView* webView = nullptr;
    bool loaded = false;
};
