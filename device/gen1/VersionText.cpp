#include "device/gen1/VersionText.h"

namespace Corvane
{

namespace
{

// A version byte shows at most this.
constexpr int largestPart = 255;

// The number a dotted part starts with ("3b4" is 3, "1 (beta)" is 1), or
// nothing when the part does not start with a digit.
std::optional<int> leadingNumber(const std::string& part)
{
    int value = 0;
    std::size_t digits = 0;
    for (char c : part)
    {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > largestPart)
            return largestPart + 1;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::array<int, 3>> parseVersionText(const std::string& text, int wanted)
{
    std::string trimmed = text;
    while (!trimmed.empty() && (trimmed.back() == '\0' || trimmed.back() == ' ' || trimmed.back() == '\r'
                                || trimmed.back() == '\n' || trimmed.back() == '\t'))
        trimmed.pop_back();
    if (trimmed.empty())
        return std::nullopt;

    std::array<int, 3> parts{0, 0, 0};
    const int shown = wanted < 3 ? wanted : 3;
    std::size_t start = 0;
    for (int index = 0; index < shown; ++index)
    {
        const std::size_t dot = trimmed.find('.', start);
        const std::string part = trimmed.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const auto value = leadingNumber(part);
        if (!value || *value > largestPart)
            return std::nullopt;
        parts[static_cast<std::size_t>(index)] = *value;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

} // namespace Corvane
