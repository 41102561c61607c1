#include "device/sysex/Logger.h"

#include "device/sysex/CorvaneConfig.h"
#include "device/sysex/LogStream.h"

#include <cstdio>
#include <functional>
#include <mutex>

namespace
{

using LibraryCallback = std::function<void(LogLevel, const char*)>;

// The callback and its lock are created on first use and never destroyed, so
// that lines written by static destructors still find them.
struct CallbackState
{
    std::mutex lock;
    LibraryCallback callback;
};

CallbackState& callbackState()
{
    static auto* state = new CallbackState();
    return *state;
}

const char* levelPrefix(int level)
{
    switch (level)
    {
        case 0: return "[TRACE]  ";
        case 1: return "[DEBUG]  ";
        case 2: return "[INFO]   ";
        case 3: return "[WARN]   ";
        case 4: return "[ERROR]  ";
        default: return nullptr;
    }
}

ConsoleLogDestination consoleDestination;

} // namespace

int currentLogLevel()
{
    return static_cast<int>(LogLevel::TRACE);
}

void CorvaneConfig::setLogCallback(std::function<void(int level, const char* text)> callback)
{
    LibraryCallback next;
    if (callback)
    {
        next = [application = std::move(callback)](LogLevel level, const char* text) {
            application(static_cast<int>(level), text);
        };
    }

    LibraryCallback previous;
    {
        auto& state = callbackState();
        std::lock_guard<std::mutex> guard(state.lock);
        previous = std::move(state.callback);
        state.callback = std::move(next);
        // The old callback dies under the lock, so no line can still be
        // delivered to it after this call returns.
        previous = nullptr;
    }
}

namespace Corvane
{

const Logger defaultLogger(&consoleDestination);
bool structuredLoggingOff = false;

void Logger::log(int level, const char* text)
{
    if (level < currentLogLevel())
        return;

    LibraryCallback callback;
    {
        auto& state = callbackState();
        std::lock_guard<std::mutex> guard(state.lock);
        callback = state.callback;
    }

    if (callback)
    {
        callback(static_cast<LogLevel>(level), text);
        return;
    }

    if (const char* prefix = levelPrefix(level))
        std::fprintf(stderr, "%s%s\n", prefix, text);
}

void Logger::write(Severity severity, const std::string& message) const
{
    if (structuredLoggingOff || sink == nullptr)
        return;
    sink->write(severity, message, fields);
}

} // namespace Corvane

void ConsoleLogDestination::write(Corvane::Logger::Severity severity, const std::string& message,
                                  const std::vector<Corvane::Logger::Field>& fields)
{
    LogLevel level = LogLevel::INFO;
    if (severity == Corvane::Logger::error)
        level = LogLevel::ERROR;
    else if (severity == Corvane::Logger::warn)
        level = LogLevel::WARN;

    if (fields.empty())
    {
        Corvane::Logger::log(static_cast<int>(level), message.c_str());
        return;
    }

    std::string text = message;
    for (const auto& field : fields)
    {
        text += ' ';
        text += field.key;
        text += '=';
        text += field.value;
    }
    Corvane::Logger::log(static_cast<int>(level), text.c_str());
}

std::unique_ptr<LogStream> LogStream::create(int level)
{
    if (level < currentLogLevel())
        return nullptr;
    return std::unique_ptr<LogStream>(new LogStream(static_cast<LogLevel>(level)));
}

LogStream::~LogStream()
{
    std::string line = text.str();
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.empty())
        return;

    // A destructor must not let the application's callback throw through it:
    // that would end the process. The line is written to standard error
    // instead, so it is not lost.
    try
    {
        Corvane::Logger::log(static_cast<int>(level), line.c_str());
    }
    catch (...)
    {
        if (const char* prefix = levelPrefix(static_cast<int>(level)))
            std::fprintf(stderr, "%s%s\n", prefix, line.c_str());
    }
}
