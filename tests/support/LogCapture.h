#pragma once

#include "device/sysex/CorvaneConfig.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Captures every library log line for the life of one object (one test).
class LogCapture
{
public:
    LogCapture()
    {
        CorvaneConfig::setLogCallback([this](int level, const char* text) {
            bool fail = false;
            {
                std::lock_guard<std::mutex> guard(mutex);
                lines.emplace_back(level, text);
                fail = !throwFragment.empty() && lines.back().second.find(throwFragment) != std::string::npos;
            }
            arrived.notify_all();
            if (fail)
                throw std::runtime_error("the log callback failed");
        });
    }
    ~LogCapture() { CorvaneConfig::setLogCallback(nullptr); }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::pair<int, std::string>> all() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return lines;
    }

    // Lines at level that contain text.
    int count(int level, const std::string& text) const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
            return line.first == level && line.second.find(text) != std::string::npos;
        }));
    }

    bool contains(int level, const std::string& text) const { return count(level, text) > 0; }

    // From now on the callback keeps a line containing fragment and then
    // throws "the log callback failed", as a faulty application callback might.
    void throwOn(std::string fragment)
    {
        std::lock_guard<std::mutex> guard(mutex);
        throwFragment = std::move(fragment);
    }

    // Waits until a line at level containing text has arrived, or the deadline passes.
    bool waitFor(int level, const std::string& text, std::chrono::milliseconds deadline) const
    {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, deadline, [&] {
            return std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
                return line.first == level && line.second.find(text) != std::string::npos;
            });
        });
    }

private:
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::vector<std::pair<int, std::string>> lines;
    std::string throwFragment;
};

// Polls condition until it holds or the deadline passes; true when it held.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds deadline = std::chrono::milliseconds(2000))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
