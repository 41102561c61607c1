#pragma once

#include <array>
#include <optional>
#include <string>

namespace Corvane
{

// Parses a first-generation version text ("1.2.3", "2.1") into its numbers.
// Each dotted part counts as the digits it starts with, so a suffix does not
// hide the version: "1.2.3b4" is 1, 2, 3 and "2.0.1 (beta)" is 2, 0, 1.
// Missing trailing parts are 0 ("1.2" is 1, 2, 0); parts after the first
// `wanted` are not read. Trailing zero bytes and blanks (C strings padded by
// the interface) are ignored. An empty text, a part that does not start with
// a digit, or a part above 255 (a version byte cannot show it) gives nothing.
std::optional<std::array<int, 3>> parseVersionText(const std::string& text, int wanted);

} // namespace Corvane
