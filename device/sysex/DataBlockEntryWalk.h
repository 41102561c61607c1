#pragma once

#include "device/sysex/SysExCodec.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Corvane
{

// Every counted block starts with its entry count (one digit) followed by the
// entries. Walks them with readEntry(cursor, end), which reads one entry and
// returns false when its bytes are short. The result is the announced count,
// or nothing when the content is empty or an entry is cut short; entries read
// before a short one stay where readEntry put them.
template <typename ReadEntry>
std::optional<uint64_t> walkCountedEntries(const std::vector<uint8_t>& content, ReadEntry&& readEntry)
{
    if (content.empty())
        return std::nullopt;
    const uint8_t* cursor = content.data();
    const uint8_t* end = cursor + content.size();
    const auto count = read7BitValue(cursor, end, 1);
    for (uint64_t i = 0; i < count; ++i)
    {
        if (!readEntry(cursor, end))
            return std::nullopt;
    }
    return count;
}

} // namespace Corvane
