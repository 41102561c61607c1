#pragma once

#include "api/AudioRecords.h"
#include "platform/cef/CefListValue.h"

// Reply [1] of the audio table's record results.

// {"level": double, "mute": int, "pan": int, "solo": int, "stereo": int}: the
// switches as 1 or 0 and the pan truncated toward zero, as the page reads a
// single channel.
void encodeChannelData(CefListValue& arguments, const AudioChannelDataEntry& entry);

// {"levels", "mutes", "pans", "solos", "stereos"}: one list each, in channel
// order, switches as bools and pans as doubles.
void encodeChannelsData(CefListValue& arguments, const AudioChannelsDataEntry& entry);

// The entry's int fields, then "midiChannels" as a list in the entry's order.
void encodeAutomationEntry(CefListValue& arguments, const AudioAutomationControlEntry& entry);
