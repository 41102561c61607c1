#pragma once

// Severity of a library log line. It leaves the library as a plain int (the
// application's log callback receives 0..5), so the values are fixed.
enum class LogLevel : int
{
    TRACE = 0,
    DEBUG = 1,
    INFO = 2,
    WARN = 3,
    ERROR = 4,
    OFF = 5,
};

// The minimum level a line must have to be written. It is TRACE for the whole
// life of the process; callers still test it before they format anything, so
// that a higher minimum would cost nothing.
int currentLogLevel();

// True when a line of this level passes the gate.
inline bool logLevelEnabled(LogLevel level)
{
    return static_cast<int>(level) >= currentLogLevel();
}
