#pragma once

#include "device/sysex/CorvaneDevice.h"
#include "platform/cef/CefListValue.h"
#include "platform/cef/CefValue.h"

#include <map>
#include <string>
#include <vector>

// Builders of reply values. Each gives a new value, never null: an empty
// input gives an empty string, list or dictionary, which the page can tell
// apart from a reply without a value.

CefRefPtr<CefValue> MakeStringValue(const std::string& utf8);
CefRefPtr<CefValue> MakeDoubleListValue(const std::vector<double>& values);
CefRefPtr<CefValue> MakeBoolListValue(const std::vector<bool>& values);
CefRefPtr<CefValue> MakeIntListValue(const std::vector<int>& values);
// Keys in ascending order, written in decimal ("-1", "0", "3").
CefRefPtr<CefValue> MakeIntMapValue(const std::map<CorvaneDevice::ChannelFilters, int>& values);

// A list of the elements as ints; the flag enumerations travel as their numbers.
template <typename T>
CefRefPtr<CefListValue> makeIntList(const std::vector<T>& values)
{
    auto list = CefListValue::Create();
    for (const T& value : values)
        list->SetInt(list->GetSize(), static_cast<int>(value));
    return list;
}

template <typename T>
CefRefPtr<CefValue> MakeIntListValue(const std::vector<T>& values)
{
    auto value = CefValue::Create();
    value->SetList(makeIntList(values));
    return value;
}
