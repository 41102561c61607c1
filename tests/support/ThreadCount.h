#pragma once

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <thread>

// The threads of this process now. ThreadSanitizer's runtime starts a thread
// of its own along with the first thread the process starts; one thread is
// started and joined before the first count, so that every count compares
// like with like whichever sanitizer the build uses.
inline std::size_t threadsOfThisProcess()
{
    static const bool runtimeThreadsStarted = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)runtimeThreadsStarted;
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}
