#pragma once

#include "platform/cef/CefRefPtr.h"
#include "platform/cef/webkit/CefApp.h"
#include "platform/cef/webkit/CefMainArgs.h"

#include <webkit2/webkit-web-extension.h>

#include <string>
#include <vector>

// The web process's side of the browser layer: what WebKit's web process
// does for the helper module. WebKit loads the module into every web
// process and calls its entry (webkit_web_extension_initialize_with_user_data)
// with the data the program handed over (ModuleData.h): the run token, the
// module's command line (the program gives it "--type=renderer", since
// WebKit loads modules into web processes only) and the stack depth for
// uncaught exceptions.
//
// CefExecuteProcess then ties the application's render-process handler to
// the process: window-object-cleared of the page's script world becomes
// OnContextCreated, the program's user messages become
// OnProcessMessageReceived, and page "error" events OnUncaughtException.
// The application object is kept for the life of the process.

namespace RenderProcess
{
// Reads the program's data; false (with a log line) when it is missing or
// malformed, and the module must then do nothing. `commandLine` gets the
// web process's own arguments followed by the switches the program gave.
bool attach(WebKitWebExtension* extension, GVariant* initializationData, std::vector<std::string>& commandLine);
} // namespace RenderProcess

// Installs the application in the web process; answers 0. With a null
// application (or one without a render-process handler) the process runs
// WebKit's own behaviour alone.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application);
