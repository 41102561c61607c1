/*
 * Builds the CefValue wrappers that reply encoders place at a reply position. Each builder creates
 * the inner list or dictionary, fills it, then wraps it.
 */
#include "api/ValueBuilders.h"

#include "platform/cef/CefDictionaryValue.h"

CefRefPtr<CefValue> MakeStringValue(const std::string& utf8)
{
    auto value = CefValue::Create();
    value->SetString(CefString(utf8));
    return value;
}

CefRefPtr<CefValue> MakeDoubleListValue(const std::vector<double>& values)
{
    auto list = CefListValue::Create();
    // Appending at the current size keeps input order, so element i lands at index i.
    for (const double element : values)
        list->SetDouble(list->GetSize(), element);
    auto value = CefValue::Create();
    value->SetList(list);
    return value;
}

CefRefPtr<CefValue> MakeBoolListValue(const std::vector<bool>& values)
{
    auto list = CefListValue::Create();
    for (const bool element : values)
        list->SetBool(list->GetSize(), element);
    auto value = CefValue::Create();
    value->SetList(list);
    return value;
}

CefRefPtr<CefValue> MakeIntListValue(const std::vector<int>& values)
{
    // The explicit <int> selects the template, so this call does not recurse into this overload.
    return MakeIntListValue<int>(values);
}

CefRefPtr<CefValue> MakeIntMapValue(const std::map<CorvaneDevice::ChannelFilters, int>& values)
{
    auto dictionary = CefDictionaryValue::Create();
    for (const auto& [key, channel] : values)
        dictionary->SetInt(std::to_string(static_cast<int>(key)), channel);
    auto value = CefValue::Create();
    value->SetDictionary(dictionary);
    return value;
}
