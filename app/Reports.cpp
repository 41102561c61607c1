#include "app/Reports.h"

#include "app/AppLog.h"
#include "app/CrashReporter.h"

#include <string_view>

namespace app
{

namespace
{
// Ends a text that was cut, in the log and in the reports.
constexpr const char* truncatedMarker = "\n... (truncated)";
} // namespace

void leaveBreadcrumb(const std::string& fullCategory, const std::string& fullMessage)
{
    const std::string category = cutBreadcrumbText(fullCategory);
    const std::string message = cutBreadcrumbText(fullMessage);
    logLine(levelInfo, categoryBreadcrumb, escapeForLog(category) + ": " + escapeForLog(message));
    if (const auto reporter = crashReporter())
        reporter->addBreadcrumb("default", message, category);
}

std::string cutBreadcrumbText(const std::string& text)
{
    // Escaping works byte by byte, so the escaped size of a prefix is the sum
    // of its bytes' escaped sizes; asking escapeForLog itself keeps one
    // source of its rules.
    const std::string_view bytes(text);
    std::size_t escapedSize = 0;
    std::size_t kept = 0;
    for (; kept < bytes.size(); ++kept)
    {
        const std::size_t grown = escapedSize + escapeForLog(bytes.substr(kept, 1)).size();
        if (grown > breadcrumbTextLimit)
            break;
        escapedSize = grown;
    }
    if (kept == bytes.size())
        return text;
    // The first byte left out may be inside a character; leave out the whole
    // character so that the log never holds a part of one. A UTF-8 character
    // has at most three continuation bytes; a longer run is not text anyway.
    constexpr std::size_t maxContinuationBytes = 3;
    const auto isContinuation = [&](std::size_t at) { return (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80; };
    for (std::size_t steps = 0; kept > 0 && steps < maxContinuationBytes && isContinuation(kept); ++steps)
        --kept;
    return text.substr(0, kept) + truncatedMarker;
}

std::string cutReportText(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    return text.substr(0, limit) + truncatedMarker;
}

void reportJsError(const std::string& message, const std::string& stack, const std::string& source)
{
    const std::string cut = cutReportText(stack, jsStackLimit);
    logLine(levelError, categoryScript,
            escapeForLog(message) + " (" + escapeForLog(source) + ")\n" + escapeForLog(cut));
    if (const auto reporter = crashReporter())
        reporter->captureMessage("error", "javascript", message, {{"stack", cut}, {"source", source}});
}

} // namespace app
