#pragma once

#include "device/sysex/CorvaneDevice.h"

#include <initializer_list>
#include <vector>

// Filter kind lists written as plain numbers, so a test can name kinds the
// enums have no member for (0, 7) as easily as real ones.
template <typename Kind>
std::vector<Kind> kinds(std::initializer_list<int> values)
{
    std::vector<Kind> out;
    for (int value : values)
        out.push_back(static_cast<Kind>(value));
    return out;
}

inline std::vector<CorvaneDevice::ChannelFilters> channel(std::initializer_list<int> values)
{
    return kinds<CorvaneDevice::ChannelFilters>(values);
}

inline std::vector<CorvaneDevice::SystemFilters> system(std::initializer_list<int> values)
{
    return kinds<CorvaneDevice::SystemFilters>(values);
}
