/*
 * Serves the UI origin's scheme to WebKit from a GzipResourceProvider. install registers onRequest
 * with a heap SchemeData that WebKit owns and frees through freeData. Each request is referenced,
 * answered by the provider on the IO thread, and handed back to the UI thread, where finish
 * answers it and drops the reference. When the IO post fails, the provider answers at once on the
 * calling thread.
 */
#include "app/UiScheme.h"

#include "platform/cef/webkit/CefTask.h"

#include <optional>
#include <utility>

namespace app
{

namespace
{

struct SchemeData
{
    // A shared_ptr, copied into every task, so the provider outlives requests still in flight even
    // after WebKit frees this data.
    std::shared_ptr<const GzipResourceProvider> provider;
};

void finish(WebKitURISchemeRequest* request, std::optional<ResourceResponse> response)
{
    if (response)
    {
        // The body is copied into the GBytes, so the response may be destroyed when this returns.
        GBytes* bytes = g_bytes_new(response->body.data(), response->body.size());
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(response->body.size()),
                                         response->mimeType.c_str());
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }
    else
    {
        GInputStream* empty = g_memory_input_stream_new();
        WebKitURISchemeResponse* notFound = webkit_uri_scheme_response_new(empty, 0);
        webkit_uri_scheme_response_set_status(notFound, 404, "Not Found");
        webkit_uri_scheme_response_set_content_type(notFound, "text/plain");
        webkit_uri_scheme_request_finish_with_response(request, notFound);
        g_object_unref(notFound);
        g_object_unref(empty);
    }
    // Releases the reference onRequest took; every path that answers the request passes through
    // here once.
    g_object_unref(request);
}

void onRequest(WebKitURISchemeRequest* request, gpointer userData)
{
    auto provider = static_cast<SchemeData*>(userData)->provider;
    ResourceRequest wanted;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    wanted.url = uri ? uri : "";
    // WebKit does not say what a request is for; a page navigation asks for
    // the URL its view is loading.
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request))
    {
        const char* viewUri = webkit_web_view_get_uri(view);
        wanted.mainFrameNavigation = viewUri != nullptr && wanted.url == viewUri;
    }
    // Keeps the request alive across both thread hops; finish releases it, or the failed-post
    // branch below does.
    g_object_ref(request);
    const bool posted = CefPostTask(TID_IO, [request, provider, wanted] {
        auto response = provider->onRequest(wanted);
        // If the UI thread cannot take the answer, the request is released without being answered.
        if (!CefPostTask(TID_UI, [request, response = std::move(response)]() mutable { finish(request, std::move(response)); }))
            g_object_unref(request);
    });
    // No IO thread to post to: the provider is asked synchronously and the answer given here on
    // the UI thread.
    if (!posted)
        finish(request, provider->onRequest(wanted));
}

void freeData(gpointer data)
{
    delete static_cast<SchemeData*>(data);
}

} // namespace

std::string UiScheme::schemeOf(const std::string& origin)
{
    const std::size_t colon = origin.find(':');
    return colon == std::string::npos ? origin : origin.substr(0, colon);
}

void UiScheme::install(WebKitWebContext* context, std::shared_ptr<const GzipResourceProvider> provider)
{
    if (!context || !provider)
        return;
    // One static shared by all calls; it remembers only the most recent context installed into.
    static WebKitWebContext* installedIn = nullptr;
    if (installedIn == context)
        return;
    installedIn = context;
    const std::string scheme = schemeOf(provider->prefix());
    // Ownership of the SchemeData passes to WebKit, which calls freeData when the scheme is
    // dropped.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), onRequest, new SchemeData{std::move(provider)},
                                           freeData);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace app
