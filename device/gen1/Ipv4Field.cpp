#include "device/gen1/Ipv4Field.h"

#include <stdexcept>

namespace Corvane
{

uint32_t ipv4FromString(const std::string& text)
{
    uint32_t address = 0;
    int parts = 0;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        bool numeric = !part.empty() && part.size() <= 3;
        int value = 0;
        for (char c : part)
        {
            if (c < '0' || c > '9')
                numeric = false;
            else
                value = value * 10 + (c - '0');
        }
        if (!numeric || value > 255 || parts == 4)
            throw std::invalid_argument("\"" + text + "\" is not an IPv4 address (four numbers 0 to 255 joined by dots)");
        address = address << 8 | static_cast<uint32_t>(value);
        ++parts;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (parts != 4)
        throw std::invalid_argument("\"" + text + "\" is not an IPv4 address (four numbers 0 to 255 joined by dots)");
    return address;
}

std::string ipv4ToString(uint32_t address)
{
    return std::to_string(address >> 24 & 0xFF) + "." + std::to_string(address >> 16 & 0xFF) + "."
           + std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

void writeIpv4Field(std::vector<uint8_t>& out, const std::string& text)
{
    const auto widened = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(ipv4FromString(text))));
    for (int i = 4; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(widened >> (7 * i) & 0x7F));
}

std::string readIpv4Field(ReplyReader& reader)
{
    uint64_t value = 0;
    for (int i = 0; i < 5; ++i)
        value = value << 7 | reader.sevenBit(1);
    return ipv4ToString(static_cast<uint32_t>(value & 0xFFFFFFFF));
}

} // namespace Corvane
