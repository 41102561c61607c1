#pragma once

// What every benchmark here reports beside its own figure: the floor, the
// same work done the barest way in the same run (a thread ring, a raw UDP
// echo, the time until a host is stored), and the goal the figure is held
// to. scripts/bench.sh reads these counters and prints each figure's ratio
// to its floor.
//
// Counters, all optional:
//   floor_s       the floor of one iteration, in seconds
//   goal_ratio    the most the figure may be, as a multiple of its floor
//   goal_s        the most one iteration may take, in seconds
//   <m>, <m>_floor, <m>_goal   another figure m (not a time), its floor and
//                 the most it may be

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace BenchFloor
{

using Clock = std::chrono::steady_clock;

// Mean seconds per call of work, run for at least span and minCalls calls.
// The clock is read once per batch of calls, and a batch grows until it
// takes a millisecond, so that reading the clock does not count for fast
// work. work returns false when it failed, which ends the measurement
// (result 0).
template <typename Work>
double secondsPerCall(Work&& work, std::chrono::milliseconds span = std::chrono::milliseconds(500),
                      int minCalls = 20)
{
    // A few calls first, so sockets, threads and caches are warm as they are
    // for the figure itself.
    for (int i = 0; i < 3; ++i)
        if (!work())
            return 0;
    const auto start = Clock::now();
    int64_t calls = 0;
    int64_t batch = 1;
    auto batchStart = start;
    for (;;)
    {
        for (int64_t i = 0; i < batch; ++i)
            if (!work())
                return 0;
        calls += batch;
        const auto now = Clock::now();
        if (calls >= minCalls && now - start >= span)
            return std::chrono::duration<double>(now - start).count() / static_cast<double>(calls);
        if (now - batchStart < std::chrono::milliseconds(1))
            batch *= 2;
        batchStart = now;
    }
}

// The least work any reader or writer of these bytes does: copy them once.
// Mean seconds per copy.
inline double copyFloor(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> to;
    to.reserve(bytes.size());
    return secondsPerCall(
        [&] {
            to.assign(bytes.begin(), bytes.end());
            benchmark::DoNotOptimize(to.data());
            return true;
        },
        std::chrono::milliseconds(100), 1000);
}

inline void setFloor(benchmark::State& state, double floorSeconds)
{
    state.counters["floor_s"] = floorSeconds;
}

inline void setGoalRatio(benchmark::State& state, double ratio)
{
    state.counters["goal_ratio"] = ratio;
}

inline void setGoalSeconds(benchmark::State& state, double seconds)
{
    state.counters["goal_s"] = seconds;
}

inline void setFigure(benchmark::State& state, const std::string& name, double value, double floor, double goal)
{
    state.counters[name] = value;
    state.counters[name + "_floor"] = floor;
    state.counters[name + "_goal"] = goal;
}

// The whole process's CPU time and context switches (every thread, live or
// ended), as the kernel counts them.
struct ProcessUsage
{
    double cpuSeconds = 0;
    int64_t switches = 0; // voluntary and involuntary: each is a wake-up

    static ProcessUsage now()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        ProcessUsage u;
        u.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                       + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        u.switches = usage.ru_nvcsw + usage.ru_nivcsw;
        return u;
    }
};

} // namespace BenchFloor
