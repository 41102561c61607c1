#include "device/gen1/VersionText.h"

namespace Corvane
{

std::optional<std::array<int, 3>> parseVersionText(const std::string& text, int wanted)
{
    std::string trimmed = text;
    while (!trimmed.empty() && (trimmed.back() == '\0' || trimmed.back() == ' ' || trimmed.back() == '\r'
                                || trimmed.back() == '\n' || trimmed.back() == '\t'))
        trimmed.pop_back();
    if (trimmed.empty())
        return std::nullopt;

    std::array<int, 3> parts{0, 0, 0};
    int index = 0;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t dot = trimmed.find('.', start);
        const std::string part = trimmed.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty() || part.size() > 3)
            return std::nullopt;
        int value = 0;
        for (char c : part)
        {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value > 255)
            return std::nullopt;
        if (index < wanted && index < 3)
            parts[static_cast<std::size_t>(index)] = value;
        ++index;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

} // namespace Corvane
