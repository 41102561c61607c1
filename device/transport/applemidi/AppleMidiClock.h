#pragma once

#include <cstdint>

namespace appleMidi
{

// Time source of the session engine, in units of 100 microseconds since an
// arbitrary fixed start. It must never go backwards. Tests pass a fake one.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual uint64_t now() = 0;
};

// The steady clock, counted from program start.
class DefaultPlatform final : public Clock
{
public:
    uint64_t now() override;
    // One shared instance for every engine that is given no other clock.
    static DefaultPlatform& instance();
};

} // namespace appleMidi
