/*
 * Keeps crash-report state in memory and writes events to the application log instead of sending
 * them anywhere. One mutex guards the release, the closed flag and the breadcrumb queue, so each
 * method may be called from any thread. Call start first, since an event built before it carries
 * an empty release. A separate process-wide slot holds whichever reporter was installed, and
 * callers fetch a shared copy of it.
 */
#include "app/CrashReporter.h"

#include "app/AppLog.h"

#include <mutex>
#include <utility>

#ifndef LUMARET_CRASH_REPORT_DSN
// Defined empty unless the build passes a value, so builtInCrashReportDsn always has a string to
// return.
#define LUMARET_CRASH_REPORT_DSN ""
#endif

namespace app
{

void LocalCrashReporter::start(const Options& options)
{
    {
        std::lock_guard guard(mutex);
        release = options.release;
    }
    if (options.dsn.empty())
        logLine(levelInfo, categoryApp, "Crash reports stay on this computer: no DSN is built in");
    else
        logLine(levelWarn, categoryApp, "Crash reports stay on this computer: no sender is built in for the DSN");
}

void LocalCrashReporter::addBreadcrumb(const std::string& type, const std::string& message, const std::string& category)
{
    std::lock_guard guard(mutex);
    // After close, breadcrumbs are dropped rather than refilling the cleared queue.
    if (closed)
        return;
    crumbs.push_back(Crumb{type, message, category});
    // Oldest out first: with breadcrumbLimit 100, the 101st crumb pushes out the first one.
    while (crumbs.size() > breadcrumbLimit)
        crumbs.pop_front();
}

void LocalCrashReporter::captureMessage(const std::string& level, const std::string& logger,
                                        const std::string& message, const std::map<std::string, std::string>& extra)
{
    std::string line;
    {
        // The line is built under the lock, but logLine is called only after the lock is released.
        std::lock_guard guard(mutex);
        if (closed)
            return;
        line = "Crash report event (" + escapeForLog(level) + ", " + escapeForLog(logger) + ", release " +
               escapeForLog(release) + "): " + escapeForLog(message);
        // Only the size of each extra text is logged, never its contents; a crumb's type is left
        // out as well.
        for (const auto& [key, value] : extra)
            line += "; " + escapeForLog(key) + " " + std::to_string(value.size()) + " bytes";
        line += "; breadcrumbs:";
        if (crumbs.empty())
            line += " none";
        for (const Crumb& crumb : crumbs)
            line += " [" + escapeForLog(crumb.category) + "] " + escapeForLog(crumb.message) + ";";
    }
    logLine(levelDebug, categoryApp, line);
}

void LocalCrashReporter::close()
{
    std::lock_guard guard(mutex);
    closed = true;
    crumbs.clear();
}

std::size_t LocalCrashReporter::breadcrumbCount() const
{
    std::lock_guard guard(mutex);
    return crumbs.size();
}

namespace
{

std::mutex& reporterLock()
{
    // Function-local statics are built on first use, so installing or reading the reporter does
    // not depend on the order in which other statics are initialised.
    static std::mutex lock;
    return lock;
}

std::shared_ptr<CrashReporter>& installedReporter()
{
    static std::shared_ptr<CrashReporter> reporter;
    return reporter;
}

} // namespace

void installCrashReporter(std::shared_ptr<CrashReporter> reporter)
{
    std::lock_guard guard(reporterLock());
    installedReporter() = std::move(reporter);
}

std::shared_ptr<CrashReporter> crashReporter()
{
    std::lock_guard guard(reporterLock());
    // Returns a copy of the pointer, so the caller's reporter stays alive even if another one is
    // installed meanwhile.
    return installedReporter();
}

const char* builtInCrashReportDsn()
{
    return LUMARET_CRASH_REPORT_DSN;
}

} // namespace app
