#pragma once

#include <string>

// The origin the web UI is served under (scheme://host[:port], a build
// setting). Only pages of it get the script object (in the web process)
// and may send process messages (in the program).
namespace UiOrigin
{
inline const std::string& origin()
{
    static const std::string value = LUMARET_UI_ORIGIN;
    return value;
}

// The page URL of the entry page.
inline std::string entryUrl()
{
    return origin() + "/index.html";
}

// The URL shows a page of the origin: it begins with the origin followed by
// "/" (so "scheme://host.evil/" or "scheme://host:1/" do not pass).
inline bool isUiOriginUrl(const std::string& url)
{
    const std::string& o = origin();
    return url.size() > o.size() && url.compare(0, o.size(), o) == 0 && url[o.size()] == '/';
}
} // namespace UiOrigin
