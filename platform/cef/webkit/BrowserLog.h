#pragma once

#include <string>

// Where the browser layer, the renderer bridge and the program's message
// gate write their log lines. The program points it at its application log;
// left alone (as in the web process, whose standard output is the program's)
// it writes the application log's own line form to standard output:
// "[hh:mm:ss.mmm] [category] [LEVEL] message", flushed per line.
namespace BrowserLog
{
enum Level : int
{
    Trace = 0,
    Debug = 1,
    Info = 2,
    Warn = 3,
    Error = 4,
};

using Sink = void (*)(int level, const std::string& category, const std::string& message);

// Null restores the standard-output sink.
void setSink(Sink sink);
void write(int level, const std::string& category, const std::string& message);

// The standard-output sink itself.
void writeToStandardOutput(int level, const std::string& category, const std::string& message);

// Text from a page or another process, made safe for one log line: control
// characters, quotes and backslashes become escapes, invalid UTF-8 becomes
// \xNN, and anything past maxBytes is cut and marked.
std::string escapeForLog(const std::string& text, std::size_t maxBytes = 256);
} // namespace BrowserLog
