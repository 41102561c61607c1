#pragma once

#include "device/transport/manager/CorvaneDeviceManager.h"

#include <functional>
#include <memory>
#include <string>

namespace app
{

// The environment variable that names the folder of the helper module (the
// part of the program WebKit's web process loads). Without it the folder
// "helper" beside the program is used, else the one the build made.
inline constexpr const char* helperFolderVariable = "LUMARET_HELPER_DIR";

std::string helperModuleDirectory();

// The program from start to end: support folder, "output.log" as standard
// output, crash reporter, the device library's log, the start-up lines, the
// browser, the main loop until the last window has closed (window close,
// SIGINT and SIGTERM all go that way), then the shut-down in order. Returns
// the exit code: 0 after a normal run, 1 when the browser cannot start.
int runApplication(int argc, char** argv);

// Everything that starts before the browser: support folder, log file,
// crash reporter, log routing and the start-up lines.
void prepareProcess();

} // namespace app
