/*
 * Implements the audio table's own parameter readers. Each read fetches parameter k with
 * GetArgumentValue and accepts only the forms its declaration names. Switch falls back to the
 * plain bool reader for anything else. The required readers call the plain reader only for its
 * complaint line and then throw Refused.
 */
#include "api/AudioParameters.h"

#include <cmath>
#include <string>

namespace ApiParam
{

namespace
{

constexpr int lowestMidiChannel = 1;
constexpr int highestMidiChannel = 16;

std::optional<bool> switchValue(const CefRefPtr<CefValue>& value)
{
    if (!value)
        return std::nullopt;
    if (value->GetType() == CefValueTypeBool)
        return value->GetBool();
    // Only exactly 0 or 1 counts as a switch. An int 2 falls through to nullopt, so Switch reads
    // it as false and RequiredSwitch refuses it.
    if (value->GetType() == CefValueTypeInt && (value->GetInt() == 0 || value->GetInt() == 1))
        return value->GetInt() == 1;
    return std::nullopt;
}

// True when the value is a page array whose every element is an int.
bool isWholeIntArray(const CefRefPtr<CefValue>& value)
{
    if (!value || value->GetType() != CefValueTypeDictionary)
        return false;
    const auto dictionary = value->GetDictionary();
    // Only indices 0 to size - 1 are checked, the same ones GetVectorOfIntsArgument reads. For
    // example, keys "0" and "2" with size 2 fail, because "1" is missing.
    for (std::size_t i = 0; i < dictionary->GetSize(); ++i)
        if (dictionary->GetType(std::to_string(i)) != CefValueTypeInt)
            return false;
    return true;
}

std::vector<int> midiChannelsOf(const CefDictionaryValue& entry)
{
    std::vector<int> channels;
    const CefValueType type = entry.GetType(midiChannelsKey);
    if (type != CefValueTypeDictionary)
    {
        reportArgumentType("GetAutomationEntryArgument: Looking for list (dictionary) under \"midiChannels\", "
                           "received ",
                           static_cast<int>(type));
        return channels;
    }
    const auto list = entry.GetDictionary(midiChannelsKey);
    for (std::size_t i = 0; i < list->GetSize(); ++i)
        channels.push_back(list->GetInt(std::to_string(i)));
    return channels;
}

} // namespace

std::optional<bool> Switch::read(const Request& request, int k)
{
    if (const auto on = switchValue(GetArgumentValue(request, k)))
        return on;
    // This line is reached only for a value that is not a switch. A real bool was already taken by
    // switchValue, so GetBoolArgument here writes the complaint and gives false.
    return GetBoolArgument(request, k);
}

std::optional<bool> RequiredSwitch::read(const Request& request, int k)
{
    if (const auto on = switchValue(GetArgumentValue(request, k)))
        return on;
    // Called only for its complaint line; its result is discarded before the throw.
    GetBoolArgument(request, k);
    throw Refused("parameter " + std::to_string(k) + " is not a switch; nothing was sent");
}

std::optional<int> RequiredInt::read(const Request& request, int k)
{
    const auto value = GetArgumentValue(request, k);
    if (value && value->GetType() == CefValueTypeInt)
        return value->GetInt();
    GetIntArgument(request, k);
    throw Refused("parameter " + std::to_string(k) + " is not an int; nothing was sent");
}

std::optional<std::vector<int>> RequiredIntList::read(const Request& request, int k)
{
    const bool whole = isWholeIntArray(GetArgumentValue(request, k));
    // The list is read even when it is not whole, so each bad element gets its own complaint line
    // before the refusal.
    auto list = GetVectorOfIntsArgument(request, k);
    if (!whole)
        throw Refused("parameter " + std::to_string(k) + " is not a list of ints; nothing was sent");
    return list;
}

std::optional<double> Level::read(const Request& request, int k)
{
    const auto value = GetArgumentValue(request, k);
    if (value && value->GetType() == CefValueTypeInt)
        return static_cast<double>(value->GetInt());
    if (value && value->GetType() == CefValueTypeDouble && std::isfinite(value->GetDouble()))
        return std::round(value->GetDouble());
    reportArgumentType("GetLevelArgument: Looking for a finite number, received ", value);
    throw Refused("parameter " + std::to_string(k) + " is not a level; nothing was sent");
}

std::optional<AudioAutomationControlEntry> AutomationEntry::read(const Request& request, int k)
{
    const auto dictionary = GetDictionaryArgument(request, k);
    if (!dictionary)
        return std::nullopt;
    AudioAutomationControlEntry entry;
    // automationEntryFields leaves out the MIDI channels, so they are filled separately on the
    // next line.
    recordFromDictionary<AudioAutomationControlEntry>(
        entry, *dictionary, std::span<const RecordField<AudioAutomationControlEntry>>(automationEntryFields));
    entry.midiChannels = midiChannelsOf(*dictionary);
    // An empty channel list passes this check unchanged.
    for (const int channel : entry.midiChannels)
    {
        if (channel < lowestMidiChannel || channel > highestMidiChannel)
            throw Refused("MIDI channel " + std::to_string(channel) + " is outside 1 to 16; nothing was sent");
    }
    return entry;
}

} // namespace ApiParam
