#pragma once

#include "api/AudioRecords.h"
#include "api/Parameters.h"

#include <optional>
#include <vector>

// Parameter types of the audio table beyond the plain ones. The page hands
// back some switches as the integer 0 or 1 (the channel data it reads carries
// mute as 1), and its levels are numbers that need not be whole; the setters
// whose default could do harm refuse a parameter instead of guessing it.
namespace ApiParam
{

// A switch: a bool, or the int 0 or 1. Anything else is reported as the bool
// reader reports it and reads as false.
struct Switch
{
    static constexpr int width = 1;
    static std::optional<bool> read(const Request& request, int k);
};

// A switch that must be there: anything but a bool or the int 0 or 1 is
// reported and refused.
struct RequiredSwitch
{
    static constexpr int width = 1;
    static std::optional<bool> read(const Request& request, int k);
};

// An int that must be there: anything else is reported and refused.
struct RequiredInt
{
    static constexpr int width = 1;
    static std::optional<int> read(const Request& request, int k);
};

// A page array of ints that must be whole: a missing parameter, another kind,
// or an element that is not an int is reported and refused, since dropping
// one element would change what the list means. An empty array is a list.
struct RequiredIntList
{
    static constexpr int width = 1;
    static std::optional<std::vector<int>> read(const Request& request, int k);
};

// A level in dB: an int as it is, a fractional number rounded to the nearest
// whole dB (halves away from zero). Anything else, a non-finite number
// included, is reported and refused. No limits here: they are the device's.
struct Level
{
    static constexpr int width = 1;
    static std::optional<double> read(const Request& request, int k);
};

// An automation entry from its dictionary: every int key as a record write
// reads it (missing or mistyped: 0), the MIDI channels from the page array
// under "midiChannels" (an element that is not an int reads as 0). No
// dictionary: no device call. A channel outside 1 to 16 is reported and
// refused: the device would otherwise listen on a channel nobody chose.
struct AutomationEntry
{
    static constexpr int width = 1;
    static std::optional<AudioAutomationControlEntry> read(const Request& request, int k);
};

} // namespace ApiParam
