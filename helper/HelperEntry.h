#pragma once

#include <webkit2/webkit-web-extension.h>

// The helper module's start in a web process, step by step as the helper's
// main does it on other platforms:
//  1. The sandbox: WebKit's own (bubblewrap), which the program turns on and
//     opens read-only to the module's folder before any web process starts;
//     nothing is left for the module to set up.
//  2. The browser engine: WebKit loaded the module, so instead of loading a
//     framework the module checks that the WebKit it runs in is the one it
//     was built for (same API, same or later release); otherwise it writes
//     "Failed to load the browser engine.\n" to standard error and answers 1.
//  3. The command line: the web process's own arguments and the switches
//     the program handed over with the run token (RenderProcess::attach);
//     without them it answers 1.
//  4. getProcessType; 5. one RendererApp for a renderer, none otherwise,
//     kept for the life of the process; 6. CefExecuteProcess.
int helperMain(WebKitWebExtension* extension, GVariant* initializationData);

// Step 2: the running WebKit against the one of the build.
bool browserEngineMatches(unsigned runningMajor, unsigned runningMinor);
