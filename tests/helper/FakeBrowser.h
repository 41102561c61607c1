/*
 * Test doubles for the browser-side objects a renderer app is handed. FakeFrame holds a fixed URL
 * and script context and appends each message sent to the browser process to a SentMessages list
 * shared with the test. FakeBrowser only hands back its main frame. Tests keep the shared pointer
 * to read afterwards what the app sent.
 */
#pragma once

#include "platform/cef/webkit/CefBrowser.h"
#include "platform/cef/webkit/CefV8Context.h"

#include <memory>
#include <string>
#include <vector>

// A browser and frame of the web process's side without WebKit: the frame
// has a URL and a script context, and records what is sent to the program.
struct SentMessages
{
    std::vector<CefRefPtr<CefProcessMessage>> messages;
};

class FakeFrame : public CefFrame
{
public:
    FakeFrame(std::string frameUrl, CefRefPtr<CefV8Context> frameContext, std::shared_ptr<SentMessages> sentTo,
              bool main = true)
        : url(std::move(frameUrl)), context(std::move(frameContext)), sent(std::move(sentTo)), isMain(main)
    {
    }
    bool IsValid() const override { return true; }
    bool IsMain() const override { return isMain; }
    // Identifiers are fixed: 1 for a main frame and 2 for any other, so two non-main frames share
    // one identifier.
    std::uint64_t GetIdentifier() const override { return isMain ? 1 : 2; }
    CefString GetURL() const override { return url; }
    CefRefPtr<CefBrowser> GetBrowser() const override { return nullptr; }
    CefRefPtr<CefV8Context> GetV8Context() const override { return context; }
    bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override
    {
        // Only messages to the browser process are recorded; any other target is refused and the
        // list stays unchanged.
        if (target != PID_BROWSER)
            return false;
        sent->messages.push_back(message);
        return true;
    }

private:
    std::string url;
    CefRefPtr<CefV8Context> context;
    std::shared_ptr<SentMessages> sent;
    bool isMain;
};

class FakeBrowser : public CefBrowser
{
public:
    explicit FakeBrowser(CefRefPtr<CefFrame> main) : mainFrame(std::move(main)) {}
    int GetIdentifier() const override { return 1; }
    CefRefPtr<CefFrame> GetMainFrame() const override { return mainFrame; }
    CefRefPtr<CefBrowserHost> GetHost() const override { return nullptr; }

private:
    CefRefPtr<CefFrame> mainFrame;
};
