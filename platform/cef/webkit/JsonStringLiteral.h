#pragma once

#include <string>
#include <string_view>

// JavaScriptCore's GLib API hands a script string out only as UTF-8 that
// stops at the first unpaired surrogate (and, as a C string, at the first
// NUL). Its JSON form is the one way out that keeps the whole string: NUL,
// the other control characters and unpaired surrogates come escaped
// (\u0000, \ud800), everything else as UTF-8. This reads such a literal back
// into the string's UTF-16 units, unpaired surrogates included; turning
// them into U+FFFD is left to CefString, as for every other text.
//
// False, with `units` empty, when `json` is not one JSON string literal.
bool decodeJsonStringLiteral(std::string_view json, std::u16string& units);
