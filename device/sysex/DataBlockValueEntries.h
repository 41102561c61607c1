#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The entry list shared by the parameter-value and command-definition blocks:
// a count, then per entry [n + 2][id][n bytes].
namespace Corvane::ValueEntries
{

using Map = std::map<uint8_t, std::vector<uint8_t>>;

std::vector<uint8_t> serialize(const Map& entries);

// Replaces entries with the ones in content. True only when every announced
// entry is present and no id repeats.
bool parse(const std::vector<uint8_t>& content, Map& entries);

// title "\n" countLabel N "\n", then "HH: value bytes\n" per entry.
std::string toString(const char* title, const char* countLabel, const Map& entries);

} // namespace Corvane::ValueEntries
