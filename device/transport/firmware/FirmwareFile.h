#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Corvane
{

// Firmware images are standard MIDI files far below this; anything larger
// is not one, and is not read into memory.
inline constexpr std::int64_t maxFirmwareFileSize = 32 * 1024 * 1024;

// Checks that path holds a firmware image the upload can send: a standard
// MIDI file of one track whose events include SysEx messages, every one of
// them addressed to this maker's interfaces. nullopt when it does, else the
// reason it does not (for a log line).
std::optional<std::string> checkFirmwareFile(const std::string& path);

} // namespace Corvane
