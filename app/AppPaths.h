#pragma once

#include <string>

namespace app
{

// Files of the program in the support directory ("Lumaret X" under the
// user's data folder). Each is the support directory, "/" and the name.
inline constexpr const char* logFileName = "output.log";
inline constexpr const char* windowStateFileName = "window_state.txt";
inline constexpr const char* browserCacheName = "cef_cache";
inline constexpr const char* crashReportFolderName = "crash-reports";

std::string appDataDirectory();
// Creates the support directory with its parents; failures are ignored.
void createAppDataDirectory();
std::string appDataPath(const std::string& name);

} // namespace app
