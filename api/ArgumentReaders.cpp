/*
 * Implements the parameter readers. Each typed reader goes through argumentOfType, which fetches
 * parameter k with GetArgumentValue and checks its exact value type. When the value is missing or
 * of another type, it writes one complaint line and yields null, so the reader falls back to its
 * empty result. The list and map readers then walk the dictionary, reporting and skipping entries
 * that are not ints. The map reader turns each key into a channel with remapKeyToInt, whose
 * exceptions pass straight through to the caller.
 */
#include "api/ArgumentReaders.h"

#include <cctype>
#include <climits>
#include <iostream>
#include <stdexcept>

namespace
{

// Gives the value when it is of the wanted type, else reports it and gives null.
CefRefPtr<CefValue> argumentOfType(const CefRefPtr<CefProcessMessage>& request, int k, CefValueType wanted,
                                   const char* complaint)
{
    auto value = GetArgumentValue(request, k);
    if (value && value->GetType() == wanted)
        return value;
    reportArgumentType(complaint, value);
    return nullptr;
}

} // namespace

void reportArgumentType(const char* text, int typeNumber)
{
    std::cout << text << typeNumber << std::endl;
}

void reportArgumentType(const char* text, const CefRefPtr<CefValue>& value)
{
    // With no value at all, the number written is that of CefValueTypeInvalid.
    reportArgumentType(text, value ? static_cast<int>(value->GetType()) : static_cast<int>(CefValueTypeInvalid));
}

CefRefPtr<CefValue> GetArgumentValue(const CefRefPtr<CefProcessMessage>& request, int k)
{
    if (!request || k < 0)
        return nullptr;
    const auto arguments = request->GetArgumentList();
    // Parameter 0 is argument 2, past the operation index and the device identity. A negative k is
    // turned away before the cast, where it would wrap to a huge size_t.
    const std::size_t index = static_cast<std::size_t>(k) + 2;
    if (!arguments || index >= arguments->GetSize())
        return nullptr;
    return arguments->GetValue(index);
}

int GetIntArgument(const CefRefPtr<CefProcessMessage>& request, int k)
{
    const auto value = argumentOfType(request, k, CefValueTypeInt, "GetIntArgument: Looking for int, received ");
    return value ? value->GetInt() : 0;
}

std::string GetStringArgument(const CefRefPtr<CefProcessMessage>& request, int k)
{
    const auto value =
        argumentOfType(request, k, CefValueTypeString, "GetStringArgument: Looking for string, received ");
    return value ? value->GetString().ToString() : std::string();
}

bool GetBoolArgument(const CefRefPtr<CefProcessMessage>& request, int k)
{
    const auto value = argumentOfType(request, k, CefValueTypeBool, "GetBoolArgument: Looking for bool, received ");
    return value && value->GetBool();
}

CefRefPtr<CefDictionaryValue> GetDictionaryArgument(const CefRefPtr<CefProcessMessage>& request, int k)
{
    const auto value = argumentOfType(request, k, CefValueTypeDictionary,
                                      "GetDictionaryArgument: Looking for dictionary, received ");
    return value ? value->GetDictionary() : nullptr;
}

std::vector<int> GetVectorOfIntsArgument(const CefRefPtr<CefProcessMessage>& request, int k)
{
    std::vector<int> result;
    const auto value = argumentOfType(request, k, CefValueTypeDictionary,
                                      "GetVectorOfIntsArgument: Looking for list, received ");
    if (!value)
        return result;
    const auto dictionary = value->GetDictionary();
    for (std::size_t i = 0; i < dictionary->GetSize(); ++i)
    {
        // Keys are looked up as decimal text. For example, a dictionary of size 3 with keys "0",
        // "1" and "5" reports "2" as missing and skips it, and it never reads "5".
        const CefString key(std::to_string(i));
        const CefValueType type = dictionary->GetType(key);
        if (type == CefValueTypeInt)
            result.push_back(dictionary->GetInt(key));
        else
            reportArgumentType("GetVectorOfIntsArgument: Looking for int, received ", static_cast<int>(type));
    }
    return result;
}

int remapKeyToInt(const std::string& key)
{
    std::size_t i = 0;
    while (i < key.size() && std::isspace(static_cast<unsigned char>(key[i])))
        ++i;
    bool negative = false;
    if (i < key.size() && (key[i] == '+' || key[i] == '-'))
        negative = key[i++] == '-';
    const std::size_t firstDigit = i;
    long long number = 0;
    for (; i < key.size() && std::isdigit(static_cast<unsigned char>(key[i])); ++i)
    {
        number = number * 10 + (key[i] - '0');
        // The value is held in a long long and checked after each digit against INT_MAX + 1, the
        // size of INT_MIN, so accumulating cannot overflow. "-2147483648" passes here and fits
        // once negated. "2147483648" also passes here but fails the range check below.
        if (number > static_cast<long long>(INT_MAX) + 1)
            throw std::out_of_range("remap key \"" + key + "\" is too large for a number");
    }
    // A key with no digits after its blanks and sign ("", "-", "x1") is refused. Text after the
    // digits is ignored, so "12abc" reads as 12.
    if (i == firstDigit)
        throw std::invalid_argument("remap key \"" + key + "\" is not a number");
    if (negative)
        number = -number;
    if (number > INT_MAX || number < INT_MIN)
        throw std::out_of_range("remap key \"" + key + "\" is too large for a number");
    return static_cast<int>(number);
}

std::map<CorvaneDevice::ChannelFilters, int> GetMapOfIntsArgument(const CefRefPtr<CefProcessMessage>& request, int k)
{
    std::map<CorvaneDevice::ChannelFilters, int> result;
    const auto value = argumentOfType(request, k, CefValueTypeDictionary,
                                      "GetMapOfIntsArgument: Looking for list (dictionary), received ");
    if (!value)
        return result;
    const auto dictionary = value->GetDictionary();
    for (const auto& key : dictionary->GetKeys())
    {
        const CefValueType type = dictionary->GetType(key);
        if (type != CefValueTypeInt)
        {
            reportArgumentType("GetMapOfIntsArgument: Looking for int, received ", static_cast<int>(type));
            continue;
        }
        // "3", "+3" and " 3" all land on the same channel, and the last of them in GetKeys order
        // wins. A throw from remapKeyToInt leaves this function and drops the partly built map.
        result[static_cast<CorvaneDevice::ChannelFilters>(remapKeyToInt(key.ToString()))] = dictionary->GetInt(key);
    }
    return result;
}
