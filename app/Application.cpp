/*
 * Runs the program from start to end. prepareProcess comes first, so the log file, crash handlers
 * and crash reporter are in place before anything else can fail. The helper folder is checked,
 * then the browser application, the browser list and the settings are built, and the browser runs
 * its message loop until the list quits it. SIGINT and SIGTERM reach requestQuit through the GLib
 * main loop. Shut-down follows a fixed order: browser, RTP-MIDI managers, crash reporter, then the
 * list and the application object.
 */
#include "app/Application.h"

#include "api/FirmwareManager.h"
#include "app/AlsaErrorLog.h"
#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/AppVersion.h"
#include "app/BrowserApp.h"
#include "app/BrowserList.h"
#include "app/CrashHandler.h"
#include "app/CrashReporter.h"
#include "app/Reports.h"
#include "app/UiResources.h"
#include "app/WindowState.h"
#include "device/sysex/CorvaneConfig.h"
#include "device/transport/manager/DeviceManager.h"
#include "device/transport/rtpmidi/RtpMidiDeviceManager.h"
#include "platform/cef/webkit/BrowserLog.h"
#include "platform/cef/webkit/CefBrowserHost.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#ifndef LUMARET_HELPER_MODULE_DIR
// With no build default, a missing variable and a missing "helper" folder leave an empty path,
// which isDirectory rejects, so the program exits with 1.
#define LUMARET_HELPER_MODULE_DIR ""
#endif

namespace app
{

namespace
{

constexpr int uncaughtExceptionStackSize = 32;
constexpr const char* browserLocale = "en";

bool isDirectory(const std::string& path)
{
    struct stat info{};
    // An empty path is refused before stat is called.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void writeBrowserLine(int level, const std::string& category, const std::string& message)
{
    logLine(level, category, message);
}

gboolean onQuitSignal(gpointer)
{
    logLine(levelInfo, categoryApp, "Quit requested by signal");
    requestQuit();
    // The source stays installed, so a second signal calls requestQuit again, which ignores it
    // while the browsers are already closing.
    return G_SOURCE_CONTINUE;
}

} // namespace

std::string helperModuleDirectory()
{
    // The order is: a non-empty variable, then "helper" beside the executable if it is a
    // directory, then the build's folder, which is not checked here.
    if (const char* folder = std::getenv(helperFolderVariable); folder != nullptr && folder[0] != '\0')
        return folder;
    const std::string beside = executableDirectory() + "/helper";
    if (isDirectory(beside))
        return beside;
    return LUMARET_HELPER_MODULE_DIR;
}

void prepareProcess()
{
    createAppDataDirectory();
    // Every line from here on goes to the log file; without it, to the
    // standard output the program was given.
    openLogFile(appDataPath(logFileName));
    // From here on a native crash leaves its trace in the log and in a
    // report of its own.
    installCrashHandlers(appDataPath(crashReportFolderName));
    // The ALSA library's complaints go to the log too, each text once.
    routeAlsaErrorsToLog();

    auto reporter = std::make_shared<LocalCrashReporter>();
    reporter->start({builtInCrashReportDsn(), appDataPath(crashReportFolderName), crashReportRelease});
    installCrashReporter(reporter);

    // The library may pass a null text; it is logged as an empty line.
    CorvaneConfig::setLogCallback([](int level, const char* text) { logLine(level, categoryLibrary, text ? text : ""); });
    BrowserLog::setSink(writeBrowserLine);
    setBreadcrumbSink([](const std::string& category, const std::string& message) { leaveBreadcrumb(category, message); });

    logLine(levelInfo, categoryApp, startingLine);
    logLine(levelInfo, categoryApp, versionLine);
}

int runApplication(int argc, char** argv)
{
    // From the first moment on, SIGINT and SIGTERM wait for the main loop and
    // take the quit path, even when they arrive while the program starts.
    const guint interruptSource = g_unix_signal_add(SIGINT, onQuitSignal, nullptr);
    const guint terminateSource = g_unix_signal_add(SIGTERM, onQuitSignal, nullptr);

    prepareProcess();

    const std::string helperFolder = helperModuleDirectory();
    if (!isDirectory(helperFolder))
    {
        logLine(levelError, categoryApp,
                "The helper module folder " + escapeForLog(helperFolder) + " is missing; set " + helperFolderVariable);
        // Exits before the browser exists, so there is nothing to shut down.
        return 1;
    }

    BrowserApp::Options options;
    // The device manager is fetched lazily, when BrowserApp's context is ready, not here.
    options.deviceManager = [] { return Corvane::DeviceManager::instance(); };
    options.resourceFolder = getResourcesDirectory();
    options.windowStateFile = windowStatePath();
    auto application = std::make_shared<BrowserApp>(options);
    // The list must exist before any browser does, because OnAfterCreated adds browsers through
    // BrowserList::instance.
    auto browsers = std::make_unique<BrowserList>();

    CefSettings settings;
    settings.cache_path = appDataPath(browserCacheName);
    settings.locale = browserLocale;
    settings.uncaught_exception_stack_size = uncaughtExceptionStackSize;
    // The browser's subprocess path is the helper folder checked above.
    settings.browser_subprocess_path = helperFolder;

    CefMainArgs arguments;
    arguments.argc = argc;
    arguments.argv = argv;
    if (!CefInitialize(arguments, settings, application))
    {
        logLine(levelError, categoryApp, "The browser could not start (is there a display?)");
        // The list is released and the reporter closed, so nothing is left pending before exit
        // code 1.
        browsers.reset();
        if (auto reporter = crashReporter())
            reporter->close();
        return 1;
    }

    // Blocks until CefQuitMessageLoop is called: by BrowserList::remove when the last browser has
    // gone, or by requestQuit.
    CefRunMessageLoop();

    // From here on, signals no longer lead to requestQuit during the shut-down.
    g_source_remove(interruptSource);
    g_source_remove(terminateSource);
    logLine(levelInfo, categoryApp, "Lumaret X shutting down");
    CefShutdown();
    // The RTP-MIDI managers stop only after the browser has shut down, so no page call can reach a
    // device that is stopping.
    Corvane::RtpMidiDeviceManager::stopAll();
    if (auto reporter = crashReporter())
        reporter->close();
    browsers.reset();
    application.reset();
    return 0;
}

} // namespace app
