#pragma once

#include "device/sysex/LogLevel.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Corvane
{

// The library's logging facility. Logger::log is the one exit of every line:
// to the application's callback when one is installed, else to standard
// error with a fixed-width level prefix.
//
// A Logger value also carries key/value fields for structured lines; it is a
// small value type, copied per use. with() never changes the logger it is
// called on.
class Logger
{
public:
    enum Severity : int
    {
        info = 0,
        warn = 1,
        error = 2,
    };

    struct Field
    {
        std::string key;
        std::string value;
    };

    class Destination
    {
    public:
        virtual void write(Severity severity, const std::string& message, const std::vector<Field>& fields) = 0;
        virtual ~Destination() = default;
    };

    explicit Logger(Destination* sink) : sink(sink) {}

    // Writes one finished line (no trailing newline) at a LogLevel given as int.
    static void log(int level, const char* text);

    template <typename Value>
    Logger with(const char* key, const Value& value) const
    {
        Logger copy = *this;
        copy.fields.push_back(Field{key, fmt::format("{}", value)});
        return copy;
    }

    // Two fields in one call: an unsigned value under key, then a text under key2.
    Logger with(const char* key, unsigned int value, const char* key2, const std::string& text) const
    {
        return with(key, value).with(key2, text);
    }

    // Writes a structured line through the sink, unless structured logging is off.
    void write(Severity severity, const std::string& message) const;
    void infoLine(const std::string& message) const { write(info, message); }
    void warnLine(const std::string& message) const { write(warn, message); }
    void errorLine(const std::string& message) const { write(error, message); }

    const std::vector<Field>& getFields() const { return fields; }

private:
    Destination* sink;
    std::vector<Field> fields;
};

// The library's global logger: console destination, no fields.
extern const Logger defaultLogger;

// While true, structured lines are not written. Nothing in the program sets it.
extern bool structuredLoggingOff;

// Formats and writes one line when its level passes the gate; nothing is
// formatted otherwise.
template <typename... Args>
void logf(LogLevel level, fmt::format_string<Args...> format, Args&&... args)
{
    if (!logLevelEnabled(level))
        return;
    const std::string text = fmt::format(format, std::forward<Args>(args)...);
    Logger::log(static_cast<int>(level), text.c_str());
}

inline void logLine(LogLevel level, const std::string& text)
{
    if (logLevelEnabled(level))
        Logger::log(static_cast<int>(level), text.c_str());
}

} // namespace Corvane

// The only destination: folds message and fields into one text and hands it
// to Logger::log at the level that matches the severity.
class ConsoleLogDestination : public Corvane::Logger::Destination
{
public:
    void write(Corvane::Logger::Severity severity, const std::string& message,
               const std::vector<Corvane::Logger::Field>& fields) override;
    ~ConsoleLogDestination() override {}
};
