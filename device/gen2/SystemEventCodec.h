#pragma once

#include <cstdint>
#include <vector>

namespace Corvane
{

// One trigger of the interface (audio or MIDI): the level that fires it, the
// channel it listens on and how long it waits before it fires again.
struct SystemEvent
{
    int32_t level = 0;
    int32_t channel = 0;
    int32_t timeout = 0;

    friend bool operator==(const SystemEvent&, const SystemEvent&) = default;
};

// What one-byte trigger fields and the two-byte time-out can carry.
constexpr int32_t maxTriggerByte = 0x7F;
constexpr int32_t maxTriggerTimeout = 0x3FFF;

// A trigger as the interface keeps it: tagged items (1 level, 2 channel,
// 3 time-out in two 7-bit digits, 0 a filler that takes one byte; other tags
// take none). Fields without a tag stay 0 and a repeated tag replaces the
// earlier value. An item cut off by the end of the value is ignored; the
// reader never passes the end.
SystemEvent decodeSystemEvent(const std::vector<uint8_t>& value);

// The seven bytes 01 level 02 channel 03 time-out-high time-out-low. Only
// the low 7 (14) bits travel; callers refuse values outside the ranges above
// before they get here.
std::vector<uint8_t> encodeSystemEvent(const SystemEvent& record);

} // namespace Corvane
