#include "app/Reports.h"

#include "app/AppLog.h"
#include "app/CrashReporter.h"

namespace app
{

void leaveBreadcrumb(const std::string& category, const std::string& message)
{
    logLine(levelInfo, categoryBreadcrumb, escapeForLog(category) + ": " + escapeForLog(message));
    if (const auto reporter = crashReporter())
        reporter->addBreadcrumb("default", message, category);
}

std::string cutJsStack(const std::string& stack)
{
    if (stack.size() <= jsStackLimit)
        return stack;
    return stack.substr(0, jsStackLimit) + "\n... (truncated)";
}

void reportJsError(const std::string& message, const std::string& stack, const std::string& source)
{
    const std::string cut = cutJsStack(stack);
    logLine(levelError, categoryScript,
            escapeForLog(message) + " (" + escapeForLog(source) + ")\n" + escapeForLog(cut));
    if (const auto reporter = crashReporter())
        reporter->captureMessage("error", "javascript", message, {{"stack", cut}, {"source", source}});
}

} // namespace app
