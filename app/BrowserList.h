#pragma once

#include "platform/cef/webkit/CefBrowser.h"

#include <vector>

namespace app
{

// The open browsers, oldest first, so that a quit request can close them all;
// the message loop ends when the last has gone. One per process, made and
// destroyed by the start-up code; used on the UI thread only.
class BrowserList
{
public:
    BrowserList();
    ~BrowserList();
    BrowserList(const BrowserList&) = delete;
    BrowserList& operator=(const BrowserList&) = delete;

    // Null before creation and after destruction.
    static BrowserList* instance();

    void add(CefRefPtr<CefBrowser> browser);
    // The last listed browser begins to close: the list is closing from now on.
    void onDoClose(const CefRefPtr<CefBrowser>& browser);
    // Forgets the browser; quits the message loop when none is left.
    void remove(const CefRefPtr<CefBrowser>& browser);
    void closeAll(bool force);
    bool isClosing() const { return closing; }
    std::size_t size() const { return browsers.size(); }

private:
    bool closing = false;
    std::vector<CefRefPtr<CefBrowser>> browsers;
};

// A quit request (window manager, SIGINT, SIGTERM): closes every browser,
// unless they are closing already.
void requestQuit();

} // namespace app
