#include "platform/cef/webkit/JsonStringLiteral.h"

#include "platform/cef/CefString.h"

#include <charconv>
#include <cstdint>

namespace
{
struct SimpleEscape
{
    char letter;
    char16_t unit;
};
constexpr SimpleEscape simpleEscapes[] = {
    {'"', u'"'}, {'\\', u'\\'}, {'/', u'/'}, {'b', u'\b'}, {'f', u'\f'}, {'n', u'\n'}, {'r', u'\r'}, {'t', u'\t'},
};
constexpr std::size_t hexDigitsOfEscape = 4;

// One escape after its backslash, at body[at]; gives the position after it.
bool decodeEscape(std::string_view body, std::size_t at, std::u16string& units, std::size_t& next)
{
    if (at >= body.size())
        return false;
    const char letter = body[at];
    for (const auto& escape : simpleEscapes)
        if (escape.letter == letter)
        {
            units.push_back(escape.unit);
            next = at + 1;
            return true;
        }
    // Four characters must be left after the u. Fewer of them, or a letter not in the table, makes
    // the whole literal invalid.
    if (letter != 'u' || body.size() - (at + 1) < hexDigitsOfEscape)
        return false;
    const char* first = body.data() + at + 1;
    const char* last = first + hexDigitsOfEscape;
    std::uint16_t unit = 0;
    auto [end, error] = std::from_chars(first, last, unit, 16);
    if (error != std::errc() || end != last)
        return false;
    units.push_back(static_cast<char16_t>(unit));
    next = at + 1 + hexDigitsOfEscape;
    return true;
}
} // namespace

bool decodeJsonStringLiteral(std::string_view json, std::u16string& units)
{
    units.clear();
    if (json.size() < 2 || json.front() != '"' || json.back() != '"')
        return false;
    const std::string_view body = json.substr(1, json.size() - 2);
    std::size_t at = 0;
    while (at < body.size())
    {
        // Example: for the body a\nb, the first pass adds "a" and the newline, and the next pass
        // adds "b".
        const std::size_t backslash = body.find('\\', at);
        const std::string_view run = body.substr(at, backslash == std::string_view::npos ? std::string_view::npos
                                                                                          : backslash - at);
        units += CefString::utf8ToUtf16(std::string(run));
        if (backslash == std::string_view::npos)
            break;
        // decodeEscape moves at past the escape. A bad escape clears units so that no partial
        // string is returned.
        if (!decodeEscape(body, backslash + 1, units, at))
        {
            units.clear();
            return false;
        }
    }
    return true;
}
