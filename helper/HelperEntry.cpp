/*
 * Starts the helper inside a WebKit web process. It checks the running WebKit against the one of
 * the build, gets the process's arguments from RenderProcess::attach, and uses them to decide
 * whether a RendererApp is needed. It then hands control to CefExecuteProcess, whose result
 * becomes the module's answer.
 */
#include "helper/HelperEntry.h"

#include "helper/ProcessType.h"
#include "helper/RendererApp.h"
#include "platform/cef/webkit/RenderProcess.h"

#include <cstdio>
#include <vector>

bool browserEngineMatches(unsigned runningMajor, unsigned runningMinor)
{
    // Same major version and an equal or later minor: built against 2.40, a running 2.44 passes,
    // while 2.38 or 3.0 fails.
    return runningMajor == WEBKIT_MAJOR_VERSION && runningMinor >= WEBKIT_MINOR_VERSION;
}

int helperMain(WebKitWebExtension* extension, GVariant* initializationData)
{
    if (!browserEngineMatches(webkit_get_major_version(), webkit_get_minor_version()))
    {
        std::fputs("Failed to load the browser engine.\n", stderr);
        return 1;
    }
    std::vector<std::string> arguments;
    if (!RenderProcess::attach(extension, initializationData, arguments))
        return 1;
    auto commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromVector(arguments);

    // The application lives as long as the process: WebKit keeps the module
    // loaded until the process ends.
    static CefRefPtr<RendererApp> app;
    if (getProcessType(commandLine) == ProcessType::Renderer && !app)
        app = std::make_shared<RendererApp>();
    // argv points into the strings of `arguments`, which must stay alive until CefExecuteProcess
    // returns.
    std::vector<const char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    CefMainArgs mainArgs{static_cast<int>(argv.size()), argv.data()};
    return CefExecuteProcess(mainArgs, app);
}
