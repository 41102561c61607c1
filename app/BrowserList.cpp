/*
 * Tracks the open browsers for a quit request. A file-level pointer holds the list made last, so
 * the client's life-span callbacks and requestQuit can reach it. remove ends the message loop once
 * the last browser has gone. requestQuit either quits at once or asks every browser to close.
 */
#include "app/BrowserList.h"

#include "platform/cef/webkit/CefBrowserHost.h"

#include <algorithm>

namespace app
{

namespace
{
// Cleared by the destructor only while it still points at that list, so destroying an older list
// leaves a newer one current.
BrowserList* current = nullptr;
}

BrowserList::BrowserList()
{
    current = this;
}

BrowserList::~BrowserList()
{
    if (current == this)
        current = nullptr;
}

BrowserList* BrowserList::instance()
{
    return current;
}

void BrowserList::add(CefRefPtr<CefBrowser> browser)
{
    browsers.push_back(std::move(browser));
}

void BrowserList::onDoClose(const CefRefPtr<CefBrowser>&)
{
    // The list counts as closing only when its one remaining browser starts to close; with two
    // open, closing one changes nothing.
    if (browsers.size() == 1)
        closing = true;
}

void BrowserList::remove(const CefRefPtr<CefBrowser>& browser)
{
    const auto found = std::find_if(browsers.begin(), browsers.end(),
                                    [&](const CefRefPtr<CefBrowser>& listed) { return listed->IsSame(browser); });
    if (found != browsers.end())
        browsers.erase(found);
    // Runs even when the browser was not listed, so an empty list always quits the loop.
    if (browsers.empty())
        CefQuitMessageLoop();
}

void BrowserList::closeAll(bool force)
{
    // Closing can change the list; work on a copy.
    const auto listed = browsers;
    for (const auto& browser : listed)
        if (const auto host = browser->GetHost())
            host->CloseBrowser(force);
}

void requestQuit()
{
    BrowserList* list = BrowserList::instance();
    // Without a list there is nothing to close, so the loop is quit directly.
    if (!list)
    {
        CefQuitMessageLoop();
        return;
    }
    if (list->isClosing())
        return;
    if (list->size() == 0)
        CefQuitMessageLoop();
    else
        list->closeAll(false);
}

} // namespace app
