#pragma once

#include "device/sysex/LogLevel.h"

#include <memory>
#include <ostream>
#include <sstream>
#include <string>

// One stream-style log line under construction. The caller holds it in a
// unique_ptr while it appends; destroying the holder closes the line and
// hands it to Corvane::Logger::log. A holder below the level gate is empty
// and every append on it does nothing.
class LogStream
{
public:
    static std::unique_ptr<LogStream> create(int level);
    static std::unique_ptr<LogStream> create(LogLevel level) { return create(static_cast<int>(level)); }

    ~LogStream();

    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;

    std::ostringstream& stream() { return text; }

private:
    explicit LogStream(LogLevel level) : level(level) {}

    LogLevel level;
    std::ostringstream text;
};

template <typename Value>
std::unique_ptr<LogStream>& operator<<(std::unique_ptr<LogStream>& holder, const Value& value)
{
    if (holder)
        holder->stream() << value;
    return holder;
}

inline std::unique_ptr<LogStream>& operator<<(std::unique_ptr<LogStream>& holder,
                                              std::ostream& (*manipulator)(std::ostream&))
{
    if (holder)
        holder->stream() << manipulator;
    return holder;
}

// Temporary holders, for one-expression lines: LogStream::create(x) << "a" << 1;
template <typename Value>
std::unique_ptr<LogStream>&& operator<<(std::unique_ptr<LogStream>&& holder, const Value& value)
{
    if (holder)
        holder->stream() << value;
    return std::move(holder);
}

inline std::unique_ptr<LogStream>&& operator<<(std::unique_ptr<LogStream>&& holder,
                                               std::ostream& (*manipulator)(std::ostream&))
{
    if (holder)
        holder->stream() << manipulator;
    return std::move(holder);
}
