/*
 * Fills reply argument [1] from a device result, with one overload per result type, and leaves
 * [0], the copied operation index, as makeFunctionReturn set it. Scalars are set directly.
 * Strings, lists, maps and version records go through the value builders, so an empty result still
 * gives an empty string or list and never a missing value.
 */
#include "api/ReplyEncoders.h"

#include "platform/cef/CefDictionaryValue.h"

namespace
{
// Position 1 comes right after the operation index at 0. Every encoder here writes there, and only
// encodeAddressTexts goes on to later positions.
constexpr std::size_t resultIndex = 1;
}

void encodeReply(CefListValue& arguments, const bool& value)
{
    arguments.SetBool(resultIndex, value);
}

void encodeReply(CefListValue& arguments, const int& value)
{
    arguments.SetInt(resultIndex, value);
}

void encodeReply(CefListValue& arguments, const double& value)
{
    arguments.SetDouble(resultIndex, value);
}

void encodeReply(CefListValue& arguments, const std::string& value)
{
    arguments.SetValue(resultIndex, MakeStringValue(value));
}

void encodeReply(CefListValue& arguments, const std::vector<double>& values)
{
    arguments.SetValue(resultIndex, MakeDoubleListValue(values));
}

void encodeReply(CefListValue& arguments, const std::vector<bool>& values)
{
    arguments.SetValue(resultIndex, MakeBoolListValue(values));
}

void encodeReply(CefListValue& arguments, const std::vector<int>& values)
{
    arguments.SetValue(resultIndex, MakeIntListValue(values));
}

void encodeReply(CefListValue& arguments, const std::vector<CorvaneDevice::ChannelFilters>& values)
{
    // The filter enumerations go through the int-list template and travel as their numbers.
    arguments.SetValue(resultIndex, MakeIntListValue(values));
}

void encodeReply(CefListValue& arguments, const std::vector<CorvaneDevice::SystemFilters>& values)
{
    arguments.SetValue(resultIndex, MakeIntListValue(values));
}

void encodeReply(CefListValue& arguments, const CorvaneDevice::ChannelRemap& remap)
{
    arguments.SetValue(resultIndex, MakeIntMapValue(remap));
}

void encodeReply(CefListValue& arguments, const CorvaneDevice::DevFirmwareVersion& version)
{
    arguments.SetValue(resultIndex, MakeStringValue(firmwareVersionText(version)));
}

void encodeReply(CefListValue& arguments, const CorvaneDevice::DevHardwareVersion& version)
{
    arguments.SetValue(resultIndex, MakeStringValue(hardwareVersionText(version)));
}

void encodeReply(CefListValue& arguments, const CorvaneDevice::DeviceMode& mode)
{
    arguments.SetBool(resultIndex, mode == CorvaneDevice::DeviceMode::Bootloader);
}

void encodeReply(CefListValue& arguments, const CorvaneDevice::ChannelRemapSysEx1& remap)
{
    auto dictionary = CefDictionaryValue::Create();
    dictionary->SetList("filters", makeIntList(remap.first));
    dictionary->SetInt("channel", remap.second);
    // The dictionary is wrapped in a CefValue because SetValue on the list takes a value.
    auto value = CefValue::Create();
    value->SetDictionary(dictionary);
    arguments.SetValue(resultIndex, value);
}

void encodeAddressTexts(CefListValue& arguments, const std::vector<std::string>& texts)
{
    constexpr std::size_t addressTexts = 3;
    // The loop is bounded by both the list's length and three. With two texts, [1] and [2] are set
    // and [3] stays unset; with four, the fourth is dropped.
    for (std::size_t i = 0; i < texts.size() && i < addressTexts; ++i)
        arguments.SetValue(resultIndex + i, MakeStringValue(texts[i]));
}
