#pragma once

#include "device/sysex/CorvaneDevice.h"

#include <cstdint>
#include <vector>

namespace Corvane
{

// How the interface's message kinds map onto the bits of first-generation
// filter and remap records. Kinds without a bit on this generation are left
// out by the setters and never answered by the getters.

// ChannelFilters value v (1 to 6) is bit v - 1 of a channel byte.
uint8_t channelFiltersToByte(const std::vector<CorvaneDevice::ChannelFilters>& filters);
std::vector<CorvaneDevice::ChannelFilters> channelFiltersFromByte(uint8_t byte);

// SystemFilters values by bit 0 to 7 of the system filter word:
// 11, 4, 5, 6, 8, 3, 9, 10.
uint16_t systemFiltersToWord(const std::vector<CorvaneDevice::SystemFilters>& filters);
std::vector<CorvaneDevice::SystemFilters> systemFiltersFromWord(uint16_t word);

} // namespace Corvane
