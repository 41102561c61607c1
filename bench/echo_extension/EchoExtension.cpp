// The least a page's call to the UI process and back can be: a web-process
// extension that gives the page one function, echo(callback), which sends
// a user message with a sequence number to the view and calls the callback
// when the view's message comes back. Nothing of ours is linked: it is the
// floor the real path (the helper module and the browser layer) is held to.
#include <webkit2/webkit-web-extension.h>

namespace
{
constexpr const char* messageName = "echo";

// One call waits at a time: the page calls again only from the callback.
struct PendingEcho
{
    JSCValue* callback = nullptr;
    gint32 sequence = 0;
};

PendingEcho& pending()
{
    static PendingEcho echo;
    return echo;
}

void echoFromPage(JSCValue* callback, gpointer pageData)
{
    auto& echo = pending();
    if (echo.callback)
        g_object_unref(echo.callback);
    echo.callback = JSC_IS_VALUE(callback) ? static_cast<JSCValue*>(g_object_ref(callback)) : nullptr;
    auto* page = static_cast<WebKitWebPage*>(pageData);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(messageName, g_variant_new_int32(++echo.sequence)),
                                         nullptr, nullptr, nullptr);
}

gboolean onViewMessage(WebKitWebPage*, WebKitUserMessage* message, gpointer)
{
    auto& echo = pending();
    if (g_strcmp0(webkit_user_message_get_name(message), messageName) != 0 || !echo.callback)
        return FALSE;
    JSCValue* callback = echo.callback;
    echo.callback = nullptr;
    JSCValue* result = jsc_value_function_call(callback, G_TYPE_NONE);
    if (result)
        g_object_unref(result);
    g_object_unref(callback);
    return TRUE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "user-message-received", G_CALLBACK(onViewMessage), nullptr);
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* function = jsc_value_new_function(context, "echo", G_CALLBACK(echoFromPage), page, nullptr, G_TYPE_NONE,
                                                1, JSC_TYPE_VALUE);
    jsc_context_set_value(context, "echo", function);
    g_object_unref(function);
    g_object_unref(context);
}
} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension)
{
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(onWindowObjectCleared),
                     nullptr);
}
