/*
 * Finds the folder the web UI is served from, checks that it holds an index page, and builds the
 * page shown when it does not. A non-empty LUMARET_UI_DIR value wins; otherwise the folder is "ui"
 * beside the running executable, found through /proc/self/exe. The notice names the folder and
 * escapes it, since the folder text can come from the environment.
 */
#include "app/UiResources.h"

#include "app/GzipResourceProvider.h"

#include <cstdlib>
#include <limits.h>
#include <unistd.h>

namespace app
{

std::string executableDirectory()
{
    char path[PATH_MAX];
    // readlink writes no terminating null, so only the returned length bounds the text; one byte
    // of the buffer is held back.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string full(path, static_cast<std::size_t>(length));
    const std::size_t slash = full.rfind('/');
    // "/usr/bin/lumaret" gives "/usr/bin"; an executable directly under "/" gives "", so the
    // default folder becomes "/ui".
    return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

std::string getResourcesDirectory()
{
    if (const char* folder = std::getenv(uiFolderVariable); folder != nullptr && folder[0] != '\0')
    {
        std::string text = folder;
        // Trailing slashes are trimmed but a lone "/" is kept: "/srv/ui//" becomes "/srv/ui", and
        // "/" stays "/".
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        return text;
    }
    return executableDirectory() + "/" + defaultUiFolderName;
}

bool hasIndexPage(const std::string& folder)
{
    // The separator is added only when needed, so "/srv/ui/" and "/srv/ui" both give
    // "/srv/ui/index.html"; an empty folder gives the relative "index.html".
    const std::string index = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "index.html";
    return FileExists(index) || FileExists(index + ".gz");
}

std::string escapeHtml(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string missingUiNotice(const std::string& folder)
{
    std::string shown = folder;
    while (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Lumaret X</title>"
           "<style>body{background:#1d1d1d;color:#ddd;font:15px sans-serif;margin:3em}"
           "code{color:#fff}</style></head><body>"
           "<h1>Lumaret X</h1><p>The web user interface was not found. Lumaret X looked for "
           "<code>index.html</code> in the folder</p><p><code>" +
           escapeHtml(shown) +
           "</code></p><p>Put the web user interface there, or name its folder in the environment variable "
           "<code>" +
           std::string(uiFolderVariable) + "</code>, and start Lumaret X again.</p></body></html>\n";
}

} // namespace app
