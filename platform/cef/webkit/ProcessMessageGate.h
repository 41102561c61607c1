#pragma once

#include "platform/cef/CefRefPtr.h"
#include "platform/cef/webkit/CefBrowser.h"

#include <string>

// The program's check on every process message before any handler sees it.
// WebKit delivers a page's messages to the web view the page belongs to, so
// a message the layer receives comes through one of our views; the gate
// also wants the run token that only our module was handed, so that nothing
// else that might talk to a view (another extension, a stray process) gets
// through. Dropped messages leave one WARN "IPC" line in which everything
// the sender chose (name, token) is escaped.
class ProcessMessageGate
{
public:
    explicit ProcessMessageGate(std::string runToken);

    // `fromOurView`: the message arrived on a web view this program created.
    // `wellFormed`: its parameters were of the layer's message form.
    bool admit(bool fromOurView, bool wellFormed, const std::string& token, const std::string& name) const;

    // For the client: the frame the message came through shows a page of
    // the UI origin (its URL begins with the origin and "/").
    static bool isFromUiOrigin(const CefRefPtr<CefFrame>& frame);

    const std::string& token() const { return runToken; }

    // A fresh random token (32 hex digits from the kernel's generator).
    static std::string newRunToken();

private:
    std::string runToken;
};
