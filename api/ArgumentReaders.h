#pragma once

#include "device/sysex/CorvaneDevice.h"
#include "platform/cef/CefDictionaryValue.h"
#include "platform/cef/CefProcessMessage.h"
#include "platform/cef/CefValue.h"

#include <map>
#include <string>
#include <vector>

// Readers of an operation's parameters. Parameter k is argument k + 2 of the
// request (0 is the operation index, 1 the device identity). A missing
// parameter, or one of another type, never fails the operation: the reader
// writes one line on standard output naming the type it found (0 when there
// was none) and gives 0, false, an empty text, null, an empty list or an
// empty map. Nothing converts between types: 2.5 is not an int, 1 is not a
// bool.

CefRefPtr<CefValue> GetArgumentValue(const CefRefPtr<CefProcessMessage>& request, int k);
int GetIntArgument(const CefRefPtr<CefProcessMessage>& request, int k);
std::string GetStringArgument(const CefRefPtr<CefProcessMessage>& request, int k);
bool GetBoolArgument(const CefRefPtr<CefProcessMessage>& request, int k);
CefRefPtr<CefDictionaryValue> GetDictionaryArgument(const CefRefPtr<CefProcessMessage>& request, int k);

// A page array arrives as a dictionary keyed "0", "1", ... (a message list is
// not accepted). Entries are read by index up to the dictionary's size; a
// missing index or a non-int entry is reported and skipped.
std::vector<int> GetVectorOfIntsArgument(const CefRefPtr<CefProcessMessage>& request, int k);

template <typename T>
std::vector<T> GetVectorOfIntsArgument(const CefRefPtr<CefProcessMessage>& request, int k)
{
    std::vector<T> result;
    for (const int value : GetVectorOfIntsArgument(request, k))
        result.push_back(static_cast<T>(value));
    return result;
}

// A remap object: decimal keys (leading blanks and a sign allowed, reading
// stops at the first non-digit) to ints; a later key with the same number
// wins. Non-int entries are reported and skipped. A key that does not start
// with a number, or whose number does not fit an int, throws
// std::invalid_argument or std::out_of_range: the remap would otherwise land
// on a channel the user never named.
std::map<CorvaneDevice::ChannelFilters, int> GetMapOfIntsArgument(const CefRefPtr<CefProcessMessage>& request, int k);

// The decimal key conversion of GetMapOfIntsArgument, on its own.
int remapKeyToInt(const std::string& key);

// Writes "<text><type number>" on standard output and flushes: the one form
// of every reader's complaint.
void reportArgumentType(const char* text, int typeNumber);
// The same for a value as it was found; no value at all is type 0.
void reportArgumentType(const char* text, const CefRefPtr<CefValue>& value);
