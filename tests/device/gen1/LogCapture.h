/*
 * Keeps every log line the library reports, as a pair of level and text, from construction until
 * destruction, so tests can count exact lines, look for fragments or clear between steps. The
 * constructor installs the callback and the destructor removes it. All access to the lines goes
 * through one mutex, so lines reported on another thread cannot race with the test's reads.
 */
#pragma once

#include "device/sysex/CorvaneConfig.h"
#include "device/sysex/LogLevel.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

// Collects the library's log lines for the life of the object.
class LogCapture
{
public:
    LogCapture()
    {
        // The callback captures this, so it must not outlive the object; the destructor clears it.
        CorvaneConfig::setLogCallback(
            [this](int level, const char* text)
            {
                std::lock_guard lock(mutex);
                lines.emplace_back(level, text);
            });
    }
    ~LogCapture() { CorvaneConfig::setLogCallback(nullptr); }

    // Copies are deleted because a copy would not be the object the callback writes to, and the
    // copy's destructor would clear the callback.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Counts lines whose level matches and whose whole text equals text; a fragment does not count
    // here.
    int count(LogLevel level, const std::string& text) const
    {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const auto& line)
                                              { return line.first == static_cast<int>(level) && line.second == text; }));
    }

    bool has(LogLevel level, const std::string& text) const { return count(level, text) > 0; }

    // True when a line of that level contains the fragment.
    bool hasFragment(LogLevel level, const std::string& fragment) const
    {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const auto& line) {
                               return line.first == static_cast<int>(level)
                                      && line.second.find(fragment) != std::string::npos;
                           });
    }

    void clear()
    {
        std::lock_guard lock(mutex);
        lines.clear();
    }

private:
    // The mutex is mutable so the const readers can lock it.
    mutable std::mutex mutex;
    std::vector<std::pair<int, std::string>> lines;
};
