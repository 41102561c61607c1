#include "app/Reports.h"

#include "app/AppLog.h"
#include "app/CrashReporter.h"

namespace app
{

void leaveBreadcrumb(const std::string& fullCategory, const std::string& fullMessage)
{
    const std::string category = cutReportText(fullCategory, breadcrumbTextLimit);
    const std::string message = cutReportText(fullMessage, breadcrumbTextLimit);
    logLine(levelInfo, categoryBreadcrumb, escapeForLog(category) + ": " + escapeForLog(message));
    if (const auto reporter = crashReporter())
        reporter->addBreadcrumb("default", message, category);
}

std::string cutReportText(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    return text.substr(0, limit) + "\n... (truncated)";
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
