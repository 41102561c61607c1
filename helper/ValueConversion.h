#pragma once

#include "platform/cef/CefValue.h"
#include "platform/cef/webkit/CefV8Value.h"

#include <cstddef>
#include <string>

// Between the page's script values and the values process messages carry.
//
// Script to message, first rule that holds: a whole number in the signed
// 32-bit range -> int; a whole number from 2147483648 to 4294967295 -> int
// with the same 32 bits (4294967295 arrives as -1, as the program's
// argument readers expect); any other number -> double; string; bool;
// null; any object (arrays, functions, dates) -> a dictionary of its own
// enumerable properties in the engine's order, so [10, 20] arrives as
// {"0": 10, "1": 20}; anything else (undefined) -> null with the line
// "Error: Unknown type given to CefV8ValueToCefValue" on standard error.
//
// A page can hand us an object that contains itself or is nested without
// end; converting it naively would never finish or overflow the stack. So
// conversion stops at maxConversionDepth levels and maxConvertedValues
// values, and an object met again on its own path is refused.
//
// Message to script: bool, int and double as numbers, string, dictionary ->
// plain object, list -> array; invalid, null and binary -> null.
inline constexpr int maxConversionDepth = 32;
inline constexpr std::size_t maxConvertedValues = 100000;

// The checked form: false with `error` set (and nothing in `result`) when
// the value is refused.
bool convertScriptValue(const CefRefPtr<CefV8Value>& value, CefRefPtr<CefValue>& result, std::string& error);

// Never fails: a refused value becomes null, with the reason on standard
// error.
CefRefPtr<CefValue> CefV8ValueToCefValue(const CefRefPtr<CefV8Value>& value);

// Needs a current (entered) script context.
CefRefPtr<CefV8Value> CefValueToCefV8Value(const CefRefPtr<CefValue>& value);
