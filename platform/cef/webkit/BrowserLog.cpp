/*
 * Sends log lines to a replaceable sink held in an atomic function pointer, with the
 * standard-output writer as the default. It also escapes text from outside so it fits on one log
 * line.
 */
#include "platform/cef/webkit/BrowserLog.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace BrowserLog
{
namespace
{
std::atomic<Sink> currentSink{nullptr};

const char* levelName(int level)
{
    static const char* const names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};
    // Levels outside 0 to 4 print as "?".
    return level >= 0 && level <= 4 ? names[level] : "?";
}
} // namespace

void setSink(Sink sink)
{
    currentSink.store(sink);
}

void write(int level, const std::string& category, const std::string& message)
{
    // The sink is loaded once, so a concurrent setSink cannot swap it between the null check and
    // the call.
    Sink sink = currentSink.load();
    (sink ? sink : writeToStandardOutput)(level, category, message);
}

void writeToStandardOutput(int level, const std::string& category, const std::string& message)
{
    auto now = std::chrono::system_clock::now();
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char time[16];
    // Milliseconds come from the microsecond count: 1234567 µs gives 1234 ms, and the modulo
    // leaves 234. The 12-character stamp fits the 16-byte buffer.
    std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>((micros / 1000) % 1000));
    // One process-wide mutex keeps lines from different threads whole, and each line is flushed at
    // once.
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    std::printf("[%s] [%s] [%s] %s\n", time, category.c_str(), levelName(level), message.c_str());
    std::fflush(stdout);
}

std::string escapeForLog(const std::string& text, std::size_t maxBytes)
{
    std::string out;
    static const char hex[] = "0123456789abcdef";
    std::size_t i = 0;
    for (; i < text.size() && i < maxBytes; ++i)
    {
        auto c = static_cast<unsigned char>(text[i]);
        // A complete UTF-8 sequence is kept as it is.
        int length = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
        if (c >= 0x80)
        {
            bool whole = c >= 0xC2 && c < 0xF5 && i + length <= text.size();
            for (int k = 1; whole && k < length; ++k)
                whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (whole)
            {
                out.append(text, i, length);
                // A kept sequence may start before maxBytes and end past it; this skips its
                // continuation bytes.
                i += length - 1;
                continue;
            }
        }
        switch (c)
        {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7F || c >= 0x80)
            {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            }
            else
                out += static_cast<char>(c);
        }
    }
    // The marker appears only when input bytes were left unread, for example 300 ASCII bytes with
    // the default limit of 256.
    if (i < text.size())
        out += "...(cut)";
    return out;
}
} // namespace BrowserLog
