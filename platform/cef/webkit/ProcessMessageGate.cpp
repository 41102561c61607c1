/*
 * Decides whether a process message may reach a handler, and makes the random per-run token such
 * messages must carry. admit tests the message in a fixed order and writes one warning for a
 * rejected message; the other two functions are static helpers that need no gate object.
 */
#include "platform/cef/webkit/ProcessMessageGate.h"

#include "platform/cef/webkit/BrowserLog.h"
#include "platform/cef/webkit/UiOrigin.h"

#include <sys/random.h>

#include <stdexcept>
#include <utility>

ProcessMessageGate::ProcessMessageGate(std::string token) : runToken(std::move(token)) {}

bool ProcessMessageGate::admit(bool fromOurView, bool wellFormed, const std::string& token, const std::string& name) const
{
    // The first failed check gives the reason, so a message from outside our views is reported as
    // such even if its token is also wrong. An empty runToken rejects every message, including one
    // whose token is empty too.
    const char* reason = !fromOurView                           ? "it did not come from a web view of this program"
                         : !wellFormed                          ? "it is not in the program's message form"
                         : runToken.empty() || token != runToken ? "it does not carry this run's token"
                                                                 : nullptr;
    if (!reason)
        return true;
    // The sender's token is clipped to 64 characters in the log line, and both the name and the
    // token are escaped.
    BrowserLog::write(BrowserLog::Warn, "IPC",
                      "Dropping process message \"" + BrowserLog::escapeForLog(name) + "\" (token \"" +
                          BrowserLog::escapeForLog(token, 64) + "\"): " + reason);
    return false;
}

bool ProcessMessageGate::isFromUiOrigin(const CefRefPtr<CefFrame>& frame)
{
    return frame && UiOrigin::isUiOriginUrl(frame->GetURL().ToString());
}

std::string ProcessMessageGate::newRunToken()
{
    unsigned char bytes[16];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked for, so the loop keeps asking until all 16 are
    // filled.
    while (got < sizeof bytes)
    {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        // An error or a zero-byte read throws, so no token is built from a partly filled buffer.
        if (n <= 0)
            throw std::runtime_error("No random bytes for the run token");
        got += static_cast<std::size_t>(n);
    }
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes)
    {
        // The high nibble comes first, then the low one: byte 0xA5 gives "a5". Sixteen bytes give
        // 32 lowercase hex digits.
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}
