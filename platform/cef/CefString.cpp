/*
 * Converts text between the UTF-8 the program's code uses and the UTF-16 a CefString stores. The
 * UTF-8 constructors decode once into the stored text, and ToString encodes again on every call.
 * Both directions go through the two static converters. They emit each code point through
 * appendUtf16 or appendUtf8 and put U+FFFD in place of bad input rather than failing.
 */
#include "platform/cef/CefString.h"

#include <cstdint>
#include <utility>

namespace
{

constexpr char32_t replacementCharacter = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t codePoint)
{
    // Below 0x10000 a code point fits in one unit; above it splits into a surrogate pair. For
    // example, U+1F600 minus 0x10000 is 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 +
    // 0x200 = 0xDE00.
    if (codePoint < 0x10000)
    {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

void appendUtf8(std::string& out, char32_t codePoint)
{
    // The byte count grows with the code point: U+00E9 takes two bytes, 0xC0 | 3 = 0xC3 and then
    // 0x80 | 0x29 = 0xA9.
    if (codePoint < 0x80)
    {
        out.push_back(static_cast<char>(codePoint));
    }
    else if (codePoint < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    else if (codePoint < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace

// A null pointer gives empty text instead of being read.
CefString::CefString(const char* utf8) : text(utf8 ? utf8ToUtf16(utf8) : std::u16string()) {}

CefString::CefString(const std::string& utf8) : text(utf8ToUtf16(utf8)) {}

CefString::CefString(std::u16string utf16) : text(std::move(utf16)) {}

std::string CefString::ToString() const
{
    return utf16ToUtf8(text);
}

std::u16string CefString::utf8ToUtf16(const std::string& utf8)
{
    std::u16string out;
    // UTF-16 never needs more units than the UTF-8 input has bytes, so this one reservation is
    // enough.
    out.reserve(utf8.size());
    std::size_t i = 0;
    const std::size_t n = utf8.size();
    while (i < n)
    {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        int extra = 0;
        char32_t codePoint = 0;
        char32_t minimum = 0;
        if (lead < 0x80)
        {
            out.push_back(lead);
            ++i;
            continue;
        }
        // The lead byte sets how many continuation bytes follow and the smallest code point that
        // length may encode. For example, C3 A9 starts with 3 and becomes (3 << 6) | 0x29 = 0xE9.
        if ((lead & 0xE0) == 0xC0)
        {
            extra = 1;
            codePoint = lead & 0x1F;
            minimum = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            extra = 2;
            codePoint = lead & 0x0F;
            minimum = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            extra = 3;
            codePoint = lead & 0x07;
            minimum = 0x10000;
        }
        else
        {
            out.push_back(replacementCharacter);
            ++i;
            continue;
        }
        // Never read past the end: a truncated sequence is one bad unit.
        std::size_t j = i + 1;
        bool good = true;
        for (int k = 0; k < extra; ++k, ++j)
        {
            if (j >= n || (static_cast<std::uint8_t>(utf8[j]) & 0xC0) != 0x80)
            {
                good = false;
                break;
            }
            codePoint = (codePoint << 6) | (static_cast<std::uint8_t>(utf8[j]) & 0x3F);
        }
        // Overlong forms, values past U+10FFFF and surrogate values are rejected whole. C0 80
        // decodes to 0, which is below the minimum 0x80, so both bytes become a single U+FFFD.
        if (!good || codePoint < minimum || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        {
            out.push_back(replacementCharacter);
            // j is past the last unit taken; a bad continuation byte is not
            // taken, so it starts the next round.
            i = j;
            continue;
        }
        appendUtf16(out, codePoint);
        i = j;
    }
    return out;
}

std::string CefString::utf16ToUtf8(const std::u16string& utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i)
    {
        const char16_t unit = utf16[i];
        // Only a high surrogate followed by a low one is joined; a lone surrogate of either kind
        // becomes U+FFFD, which appendUtf8 writes as three bytes.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF)
        {
            const char32_t codePoint = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
            appendUtf8(out, codePoint);
            ++i;
        }
        else if (unit >= 0xD800 && unit <= 0xDFFF)
        {
            appendUtf8(out, replacementCharacter);
        }
        else
        {
            appendUtf8(out, unit);
        }
    }
    return out;
}
