/*
 * Holds the out-of-line helpers of the parameter readers: the preset range check, the refusal
 * line, and the first generation's remap reader, which builds a filter list and a channel from one
 * dictionary parameter.
 */
#include "api/Parameters.h"

#include <iostream>
#include <stdexcept>

namespace ApiParam
{

int checkedPresetNumber(int preset)
{
    constexpr int highestPreset = 127;
    // Throws std::out_of_range rather than Refused, so readOrRefuse lets it pass and runGuarded
    // writes the failure line. A preset of 128 or -1 ends the operation before any device call.
    if (preset < 0 || preset > highestPreset)
        throw std::out_of_range("preset number " + std::to_string(preset) + " is outside 0 to 127; nothing was sent");
    return preset;
}

void reportRefusal(const Request& request, const Refused& refusal)
{
    std::cout << (request ? request->GetName().ToString() : std::string()) << " refused: " << refusal.what()
              << std::endl;
}

std::optional<CorvaneDevice::ChannelRemapSysEx1> SysEx1Remap::read(const Request& request, int k)
{
    const auto remap = GetDictionaryArgument(request, k);
    if (!remap)
        return std::nullopt;
    const auto filters = remap->GetDictionary("filters");
    if (!filters)
    {
        reportArgumentType("GetRemapArgument: Looking for list (dictionary) under \"filters\", received ",
                           static_cast<int>(remap->GetType("filters")));
        return std::nullopt;
    }
    CorvaneDevice::ChannelRemapSysEx1 result;
    // Values in key-list order: the page's array order.
    for (const auto& key : filters->GetKeys())
    {
        const CefValueType type = filters->GetType(key);
        // Entries that are not ints are reported and skipped, so the list can be shorter than the
        // page's array.
        if (type == CefValueTypeInt)
            result.first.push_back(static_cast<CorvaneDevice::ChannelFilters>(filters->GetInt(key)));
        else
            reportArgumentType("GetRemapArgument: Looking for int in \"filters\", received ", static_cast<int>(type));
    }
    const CefValueType channelType = remap->GetType("channel");
    if (channelType != CefValueTypeInt)
        reportArgumentType("GetRemapArgument: Looking for int under \"channel\", received ",
                           static_cast<int>(channelType));
    // A wrong channel type is only reported; the call still goes ahead with what GetInt gives.
    result.second = remap->GetInt("channel");
    return result;
}

} // namespace ApiParam
