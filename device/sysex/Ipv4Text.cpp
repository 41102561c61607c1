/*
 * Converts between a 32-bit IPv4 address, with the most significant byte first, and its dotted
 * decimal text, refusing any text that is not exactly four numbers.
 */
#include "device/sysex/Ipv4Text.h"

#include <fmt/format.h>

#include <stdexcept>

namespace Corvane
{

std::string ipv4ToString(uint32_t address)
{
    // Each byte is shifted down and masked, so 0x0A000001 gives 10.0.0.1.
    return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF);
}

uint32_t ipv4FromString(const std::string& text)
{
    auto refuse = [&text](const char* why) {
        return std::invalid_argument(fmt::format("\"{}\" is not an IPv4 address: {}", text, why));
    };

    uint32_t address = 0;
    size_t position = 0;
    for (int part = 0; part < 4; ++part)
    {
        if (part > 0)
        {
            if (position >= text.size() || text[position] != '.')
                throw refuse("expected four numbers separated by dots");
            ++position;
        }
        unsigned value = 0;
        size_t digits = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9')
        {
            // Counting digits before adding keeps value at most 999, so it cannot overflow before
            // the range test below.
            if (++digits > 3)
                throw refuse("a number has more than three digits");
            value = value * 10 + static_cast<unsigned>(text[position] - '0');
            ++position;
        }
        if (digits == 0)
            throw refuse("expected four numbers separated by dots");
        if (value > 255)
            throw refuse("a number is above 255");
        address = (address << 8) | value;
    }
    if (position != text.size())
        throw refuse("unexpected characters after the fourth number");
    return address;
}

} // namespace Corvane
