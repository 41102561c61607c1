/*
 * Keeps the installed firmware manager and breadcrumb sink as function-local statics behind one
 * mutex. firmwareManager hands out a shared copy, or throws runtime_error when none is installed,
 * which the operations' guard turns into a failure line.
 */
#include "api/FirmwareManager.h"

#include "device/sysex/Logger.h"

#include <mutex>
#include <stdexcept>
#include <utility>

namespace
{

std::mutex& seamLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<FirmwareManager>& installedManager()
{
    static std::shared_ptr<FirmwareManager> manager;
    return manager;
}

BreadcrumbSink& installedSink()
{
    static BreadcrumbSink sink;
    return sink;
}

} // namespace

void setFirmwareManager(std::shared_ptr<FirmwareManager> manager)
{
    std::lock_guard guard(seamLock());
    installedManager() = std::move(manager);
}

std::shared_ptr<FirmwareManager> firmwareManager()
{
    std::lock_guard guard(seamLock());
    if (!installedManager())
        throw std::runtime_error("no device manager is available to take a firmware file");
    return installedManager();
}

void setBreadcrumbSink(BreadcrumbSink sink)
{
    std::lock_guard guard(seamLock());
    installedSink() = std::move(sink);
}

void leaveApiBreadcrumb(const std::string& category, const std::string& message)
{
    // The sink is copied under the lock and called after it is released, so a sink that installs a
    // sink or leaves a breadcrumb does not deadlock.
    BreadcrumbSink sink;
    {
        std::lock_guard guard(seamLock());
        sink = installedSink();
    }
    if (sink)
        sink(category, message);
    else
        Corvane::logf(LogLevel::INFO, "Breadcrumb [{}] {}", category, message);
}
