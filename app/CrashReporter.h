#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace app
{

// What the program asks of a crash and event reporter. The program talks to
// this interface only; which reporter stands behind it is decided at start.
class CrashReporter
{
public:
    struct Options
    {
        // Where reports would be sent; empty: nowhere.
        std::string dsn;
        // Folder the reporter may keep its own files in.
        std::string databasePath;
        // "LumaretX@<version>+<build>".
        std::string release;
    };

    virtual ~CrashReporter() = default;

    virtual void start(const Options& options) = 0;
    // A short record of something notable, kept for later events.
    virtual void addBreadcrumb(const std::string& type, const std::string& message, const std::string& category) = 0;
    // One event with a level ("error", ...), the logger that raised it and
    // extra named texts.
    virtual void captureMessage(const std::string& level, const std::string& logger, const std::string& message,
                                const std::map<std::string, std::string>& extra) = 0;
    // Flushes and stops; later calls do nothing.
    virtual void close() = 0;
};

// The reporter the program uses. It sends nothing anywhere: breadcrumbs are
// kept (the last breadcrumbLimit of them) and every event is written to the
// application log together with the breadcrumbs that led to it. A DSN given
// at build time is noted but not used, since no sender is built in.
class LocalCrashReporter : public CrashReporter
{
public:
    static constexpr std::size_t breadcrumbLimit = 100;

    void start(const Options& options) override;
    void addBreadcrumb(const std::string& type, const std::string& message, const std::string& category) override;
    void captureMessage(const std::string& level, const std::string& logger, const std::string& message,
                        const std::map<std::string, std::string>& extra) override;
    void close() override;

    std::size_t breadcrumbCount() const;

private:
    struct Crumb
    {
        std::string type;
        std::string message;
        std::string category;
    };
    mutable std::mutex mutex;
    bool closed = false;
    std::string release;
    std::deque<Crumb> crumbs;
};

// The process-wide reporter that breadcrumbs and script errors go to; null
// (reports dropped) until one is installed.
void installCrashReporter(std::shared_ptr<CrashReporter> reporter);
std::shared_ptr<CrashReporter> crashReporter();

// The DSN built into this program (the CMake setting LUMARET_CRASH_REPORT_DSN,
// empty by default).
const char* builtInCrashReportDsn();

} // namespace app
