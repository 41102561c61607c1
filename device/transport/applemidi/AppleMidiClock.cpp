#include "device/transport/applemidi/AppleMidiClock.h"

#include <chrono>

namespace appleMidi
{

namespace
{
// Taken during static initialisation, so every reading counts from program start.
const std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now();
} // namespace

uint64_t DefaultPlatform::now()
{
    const auto elapsed = std::chrono::steady_clock::now() - programStart;
    // 100 microsecond units, truncated.
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100000);
}

DefaultPlatform& DefaultPlatform::instance()
{
    static DefaultPlatform platform;
    return platform;
}

} // namespace appleMidi
