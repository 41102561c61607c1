/*
 * Decides whether a URL points at the build's web domain and hands web URLs to the desktop's
 * default handler. Both parse with GLib's URI parser through schemeAndHost and accept only http
 * and https, so the domain test and the launcher agree on what counts as a web link.
 */
#include "app/ExternalLinks.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>

#ifndef LUMARET_EXTERNAL_LINK_DOMAIN
// Used only when the build defines no domain; externalLinkDomain lower-cases it once.
#define LUMARET_EXTERNAL_LINK_DOMAIN "lumaret.example"
#endif

namespace app
{

namespace
{

std::string lower(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The URL's scheme and host, lower-cased; false when it does not parse.
bool schemeAndHost(const std::string& url, std::string& scheme, std::string& host)
{
    GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed)
        return false;
    const char* parsedScheme = g_uri_get_scheme(parsed);
    const char* parsedHost = g_uri_get_host(parsed);
    scheme = lower(parsedScheme ? parsedScheme : "");
    host = lower(parsedHost ? parsedHost : "");
    g_uri_unref(parsed);
    return true;
}

bool isWebScheme(const std::string& scheme)
{
    return scheme == "http" || scheme == "https";
}

} // namespace

const std::string& externalLinkDomain()
{
    static const std::string domain = lower(LUMARET_EXTERNAL_LINK_DOMAIN);
    return domain;
}

bool isExternalLink(const std::string& url, const std::string& domain)
{
    std::string scheme;
    std::string host;
    if (domain.empty() || !schemeAndHost(url, scheme, host) || !isWebScheme(scheme))
        return false;
    const std::string wanted = lower(domain);
    if (host == wanted)
        return true;
    return host.size() > wanted.size() && host.ends_with(wanted) && host[host.size() - wanted.size() - 1] == '.';
}

bool openExternalUrl(const std::string& url)
{
    std::string scheme;
    std::string host;
    if (!schemeAndHost(url, scheme, host) || !isWebScheme(scheme))
        return false;
    GError* error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    if (error)
        g_error_free(error);
    return launched;
}

} // namespace app
