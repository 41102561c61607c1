#pragma once

#include <string>

namespace platform
{

// The folder that holds what the program keeps between runs (log, window
// state, browser cache, firmware images): "Lumaret X" under the user's data
// folder. On Linux that is $XDG_DATA_HOME (when set to an absolute path),
// else ~/.local/share; a missing HOME falls back to the password database.
// The result has no trailing separator.
std::string supportDirectory();

// The firmware folder, "firmware" inside the support directory, with a
// trailing separator so that a plain file name can be appended.
std::string firmwareDirectory();

// Creates the folder and every missing parent (mode 0755). True when the
// folder exists afterwards.
bool makeDirectories(const std::string& path);

} // namespace platform
