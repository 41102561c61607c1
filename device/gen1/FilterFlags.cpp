/*
 * Converts lists of channel and system filter kinds to the bit fields of first-generation filter
 * records and back. Going out, kinds that have no bit are dropped and duplicates merge into one
 * bit. Coming back, the list is in bit order, so a round trip returns each mapped kind once.
 */
#include "device/gen1/FilterFlags.h"

#include <array>

namespace Corvane
{

namespace
{
// The index is the bit of the system filter word and the entry is the SystemFilters value that bit
// carries; bits 8 and up of the word carry no kind.
constexpr std::array<int, 8> systemFilterByBit{11, 4, 5, 6, 8, 3, 9, 10};
} // namespace

uint8_t channelFiltersToByte(const std::vector<CorvaneDevice::ChannelFilters>& filters)
{
    uint8_t byte = 0;
    for (auto filter : filters)
    {
        const int value = static_cast<int>(filter);
        // Only values 1 to 6 have a channel bit; value 3, for example, sets bit 2 (0x04).
        if (value >= 1 && value <= 6)
            byte = static_cast<uint8_t>(byte | 1u << (value - 1));
    }
    return byte;
}

std::vector<CorvaneDevice::ChannelFilters> channelFiltersFromByte(uint8_t byte)
{
    std::vector<CorvaneDevice::ChannelFilters> filters;
    for (int bit = 0; bit < 6; ++bit)
        if (byte & 1u << bit)
            filters.push_back(static_cast<CorvaneDevice::ChannelFilters>(bit + 1));
    return filters;
}

uint16_t systemFiltersToWord(const std::vector<CorvaneDevice::SystemFilters>& filters)
{
    uint16_t word = 0;
    for (auto filter : filters)
        for (std::size_t bit = 0; bit < systemFilterByBit.size(); ++bit)
            if (systemFilterByBit[bit] == static_cast<int>(filter))
                word = static_cast<uint16_t>(word | 1u << bit);
    return word;
}

std::vector<CorvaneDevice::SystemFilters> systemFiltersFromWord(uint16_t word)
{
    std::vector<CorvaneDevice::SystemFilters> filters;
    for (std::size_t bit = 0; bit < systemFilterByBit.size(); ++bit)
        if (word & 1u << bit)
            filters.push_back(static_cast<CorvaneDevice::SystemFilters>(systemFilterByBit[bit]));
    return filters;
}

} // namespace Corvane
