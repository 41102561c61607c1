#pragma once

#include <string>
#include <string_view>

namespace app
{

// Log categories of the main process.
inline constexpr const char* categoryApp = "APP";
inline constexpr const char* categoryLibrary = "LIB";
inline constexpr const char* categoryScript = "JS";
inline constexpr const char* categoryBreadcrumb = "CRUMB";
inline constexpr const char* categoryDiagnostics = "DIAG";
inline constexpr const char* categoryIpc = "IPC";

// Levels as the device library numbers them (0 TRACE .. 4 ERROR).
inline constexpr int levelTrace = 0;
inline constexpr int levelDebug = 1;
inline constexpr int levelInfo = 2;
inline constexpr int levelWarn = 3;
inline constexpr int levelError = 4;

// The local time as "hh:mm:ss.mmm".
std::string logTimestamp();

// "TRACE" .. "ERROR"; any other value is "?".
const char* logLevelName(int level);

// Writes "[time] [category] [level] message" and a line break to standard
// output and flushes it. Whole lines never interleave, from any thread.
void logLine(int level, std::string_view category, std::string_view message);

// Opens the log file (created, or emptied when it exists) and makes it the
// process's standard output, so that every line from here on goes there.
// When it cannot be opened, standard output stays the one the program was
// given, the reason is said once on standard error, and the answer is false.
bool openLogFile(const std::string& path);

// Text that came from the page (or from any other outsider) made safe for a
// log line: backslashes are doubled, line breaks and tabs become \n, \r and
// \t, and every other control character \xNN, so that such text can never
// start a line of its own that looks like one of ours.
std::string escapeForLog(std::string_view text);

} // namespace app
