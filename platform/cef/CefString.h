#pragma once

#include <string>

// Text of a message value. Messages carry UTF-16; the program's own code
// works in UTF-8, so the conversions happen at this one place. Malformed
// UTF-8 or unpaired surrogates never fail a conversion: each bad unit becomes
// U+FFFD, so text from outside cannot break a message.
class CefString
{
public:
    CefString() = default;
    CefString(const char* utf8);
    CefString(const std::string& utf8);
    CefString(std::u16string utf16);

    std::string ToString() const;
    const std::u16string& ToString16() const { return text; }

    bool empty() const { return text.empty(); }
    std::size_t length() const { return text.size(); }

    friend bool operator==(const CefString& a, const CefString& b) { return a.text == b.text; }
    friend bool operator<(const CefString& a, const CefString& b) { return a.text < b.text; }

    static std::u16string utf8ToUtf16(const std::string& utf8);
    static std::string utf16ToUtf8(const std::u16string& utf16);

private:
    std::u16string text;
};
