/*
 * Converts a list of destination ports to and from the route bitmap, sizing the bitmap from the
 * interface's port count.
 */
#include "device/gen1/RouteBitmap.h"

#include <stdexcept>
#include <string>

namespace Corvane
{

std::size_t routeBitmapLength(int portCount)
{
    const std::size_t bytes = portCount >= 1 ? static_cast<std::size_t>((portCount - 1) / 4 + 1) : 1;
    // Examples: 5 ports give 2 bytes, already even; 9 ports give 3, padded to 4; 0 ports give 1,
    // padded to 2.
    return bytes % 2 == 1 ? bytes + 1 : bytes;
}

std::vector<uint8_t> encodeRouteBitmap(int portCount, const std::vector<int>& ports)
{
    std::vector<uint8_t> bitmap(routeBitmapLength(portCount), 0);
    for (int port : ports)
    {
        if (port < 1 || port > portCount)
            throw std::invalid_argument("Route destination port " + std::to_string(port)
                                        + " is outside ports 1 to " + std::to_string(portCount)
                                        + " of this interface");
        const auto index = static_cast<std::size_t>(port - 1);
        // Example: port 6 has index 5, so it sets bit 1 of byte 1, giving 0x02 there.
        bitmap[index / 4] = static_cast<uint8_t>(bitmap[index / 4] | (1u << (index % 4)));
    }
    return bitmap;
}

std::vector<int> decodeRouteBitmap(const std::vector<uint8_t>& bitmap)
{
    std::vector<int> ports;
    for (std::size_t i = 0; i < bitmap.size(); ++i)
        for (int bit = 0; bit < 4; ++bit)
            if (bitmap[i] & (1u << bit))
                ports.push_back(static_cast<int>(i * 4) + bit + 1);
    return ports;
}

} // namespace Corvane
