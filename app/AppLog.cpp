/*
 * Writes the main process's log lines to standard output, which openLogFile can redirect to a
 * file. logLine stamps each line with logTimestamp and logLevelName and holds one mutex while it
 * prints and flushes. escapeForLog prepares outside text before that text reaches logLine.
 */
#include "app/AppLog.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace app
{

std::string logTimestamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds come from the same instant as the seconds: 12345678 µs past the epoch gives
    // 12345 ms, and 12345 % 1000 is 345.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    std::tm local{};
    localtime_r(&seconds, &local);
    // The buffer holds "hh:mm:ss.mmm", which is 12 characters, plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>((micros / 1000) % 1000));
    return text;
}

const char* logLevelName(int level)
{
    static constexpr const char* names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};
    // Any level outside 0..4 gives "?" instead of indexing past the table.
    if (level < 0 || level > levelError)
        return "?";
    return names[level];
}

void logLine(int level, std::string_view category, std::string_view message)
{
    // The timestamp is taken before the lock, so formatting stays outside the locked section, and
    // lines from different threads may appear slightly out of time order.
    const std::string time = logTimestamp();
    static std::mutex lineLock;
    std::lock_guard guard(lineLock);
    std::fprintf(stdout, "[%s] [%.*s] [%s] %.*s\n", time.c_str(), static_cast<int>(category.size()), category.data(),
                 logLevelName(level), static_cast<int>(message.size()), message.data());
    std::fflush(stdout);
}

bool openLogFile(const std::string& path)
{
    // Opened before standard output is touched: reopening it in place would
    // close the one the program was given first, and a failure would then
    // leave the program writing nowhere.
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0)
    {
        const int error = errno;
        std::fprintf(stderr, "The log file %s cannot be opened (%s); the log goes to standard output\n", path.c_str(),
                     std::strerror(error));
        return false;
    }
    // Pending output is flushed first, so text buffered for the old standard output does not end
    // up in the file.
    std::fflush(stdout);
    const bool redirected = ::dup2(file, STDOUT_FILENO) >= 0;
    // errno is saved here because close below may change it.
    const int error = errno;
    ::close(file);
    if (!redirected)
        std::fprintf(stderr, "The log file %s cannot become standard output (%s); the log goes to standard output\n",
                     path.c_str(), std::strerror(error));
    return redirected;
}

std::string escapeForLog(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        switch (c)
        {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F)
            {
                static constexpr char digits[] = "0123456789abcdef";
                out += "\\x";
                // The high nibble is written first, then the low one, so byte 0x1B becomes \x1b.
                out += digits[byte >> 4];
                out += digits[byte & 0x0F];
            }
            else
                out += c;
        }
    }
    return out;
}

} // namespace app
