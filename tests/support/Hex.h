#pragma once

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Readable byte fixtures for tests: hex("F0 00 7F") gives {0xF0, 0x00, 0x7F}.
// Blanks are optional between bytes; anything else that is not a hex digit,
// or an odd number of digits, is a broken fixture and throws.
inline std::vector<uint8_t> hex(std::string_view text)
{
    auto digit = [&](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        throw std::invalid_argument("hex fixture has a non-hex character: " + std::string(text));
    };
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : text)
    {
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            if (high >= 0)
                throw std::invalid_argument("hex fixture splits a byte: " + std::string(text));
            continue;
        }
        if (high < 0)
            high = digit(c);
        else
        {
            bytes.push_back(static_cast<uint8_t>(high << 4 | digit(c)));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("hex fixture has an odd number of digits: " + std::string(text));
    return bytes;
}

// The same form back, for readable failure messages: {0x0A, 0xFF} gives "0A FF".
inline std::string hexText(const std::vector<uint8_t>& bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes)
    {
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}
