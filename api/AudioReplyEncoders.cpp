/*
 * Turns the audio records into a reply. Each encoder builds one dictionary and stores it, wrapped
 * in a value, as argument 1 of the reply's argument list. Single-channel data becomes ints and one
 * double. Multi-channel data becomes lists. The automation entry reuses the shared field table and
 * adds its channel list under its own key.
 */
#include "api/AudioReplyEncoders.h"

#include "api/ValueBuilders.h"
#include "platform/cef/CefDictionaryValue.h"

#include <climits>
#include <cmath>
#include <span>

namespace
{

// Argument 1 holds the operation's result.
constexpr std::size_t resultIndex = 1;

void setDictionary(CefListValue& arguments, const CefRefPtr<CefDictionaryValue>& dictionary)
{
    auto value = CefValue::Create();
    value->SetDictionary(dictionary);
    arguments.SetValue(resultIndex, value);
}

// Toward zero; a pan the int cannot hold (or no number at all) would be
// undefined to convert, so it ends at the nearest end, or 0.
int truncatedPan(double pan)
{
    if (std::isnan(pan))
        return 0;
    if (pan >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (pan <= static_cast<double>(INT_MIN))
        return INT_MIN;
    // Inside the range, the cast truncates: 12.9 gives 12 and -12.9 gives -12.
    return static_cast<int>(pan);
}

} // namespace

void encodeChannelData(CefListValue& arguments, const AudioChannelDataEntry& entry)
{
    auto dictionary = CefDictionaryValue::Create();
    dictionary->SetDouble("level", entry.level);
    // Switches go out as 0 or 1, the form the Switch reader accepts when the page sends this data
    // back.
    dictionary->SetInt("mute", entry.mute ? 1 : 0);
    dictionary->SetInt("pan", truncatedPan(entry.pan));
    dictionary->SetInt("solo", entry.solo ? 1 : 0);
    dictionary->SetInt("stereo", entry.stereo ? 1 : 0);
    setDictionary(arguments, dictionary);
}

void encodeChannelsData(CefListValue& arguments, const AudioChannelsDataEntry& entry)
{
    auto dictionary = CefDictionaryValue::Create();
    // Each list keeps the entry's order, one element per channel.
    dictionary->SetValue("levels", MakeDoubleListValue(entry.levels));
    dictionary->SetValue("mutes", MakeBoolListValue(entry.mutes));
    dictionary->SetValue("pans", MakeDoubleListValue(entry.pans));
    dictionary->SetValue("solos", MakeBoolListValue(entry.solos));
    dictionary->SetValue("stereos", MakeBoolListValue(entry.stereos));
    setDictionary(arguments, dictionary);
}

void encodeAutomationEntry(CefListValue& arguments, const AudioAutomationControlEntry& entry)
{
    const auto record = recordToValue<AudioAutomationControlEntry>(
        entry, std::span<const RecordField<AudioAutomationControlEntry>>(automationEntryFields));
    // The record is built as a value and then unwrapped, so the channel list can be added to the
    // same dictionary.
    const auto dictionary = record->GetDictionary();
    dictionary->SetValue(midiChannelsKey, MakeIntListValue(entry.midiChannels));
    setDictionary(arguments, dictionary);
}
