/*
 * Builds CefValue and process-message inputs shaped like the renderer's messages, and turns values
 * and replies into short text that tests can compare. request lays out the call arguments,
 * replyFor starts the matching reply, and describe and describeResults render the results.
 */
#pragma once

#include "platform/cef/CefDictionaryValue.h"
#include "platform/cef/CefListValue.h"
#include "platform/cef/CefProcessMessage.h"
#include "platform/cef/CefValue.h"

#include "support/StdoutLines.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Message values as the renderer sends them: page arrays and objects arrive
// as dictionaries (arrays keyed "0", "1", ...).
namespace ApiTest
{

inline CefRefPtr<CefValue> intValue(int v)
{
    auto value = CefValue::Create();
    value->SetInt(v);
    return value;
}

inline CefRefPtr<CefValue> doubleValue(double v)
{
    auto value = CefValue::Create();
    value->SetDouble(v);
    return value;
}

inline CefRefPtr<CefValue> boolValue(bool v)
{
    auto value = CefValue::Create();
    value->SetBool(v);
    return value;
}

inline CefRefPtr<CefValue> stringValue(const std::string& v)
{
    auto value = CefValue::Create();
    value->SetString(v);
    return value;
}

// Each pair becomes one dictionary entry under its key.
inline CefRefPtr<CefValue> objectOf(std::initializer_list<std::pair<std::string, CefRefPtr<CefValue>>> entries)
{
    auto dictionary = CefDictionaryValue::Create();
    for (const auto& [key, entry] : entries)
        dictionary->SetValue(key, entry);
    auto value = CefValue::Create();
    value->SetDictionary(dictionary);
    return value;
}

// Elements are stored under the keys "0", "1", ... in the order given, which is how page arrays
// arrive.
inline CefRefPtr<CefValue> arrayOf(std::initializer_list<CefRefPtr<CefValue>> elements)
{
    auto dictionary = CefDictionaryValue::Create();
    int i = 0;
    for (const auto& element : elements)
        dictionary->SetValue(std::to_string(i++), element);
    auto value = CefValue::Create();
    value->SetDictionary(dictionary);
    return value;
}

// Like arrayOf, but it stores plain ints directly under the index keys.
inline CefRefPtr<CefValue> intArray(std::initializer_list<int> elements)
{
    auto dictionary = CefDictionaryValue::Create();
    int i = 0;
    for (const int element : elements)
        dictionary->SetInt(std::to_string(i++), element);
    auto value = CefValue::Create();
    value->SetDictionary(dictionary);
    return value;
}

// A fixed operation index, so that a reply can be matched to its request.
constexpr int testOperationIndex = 41;

// A call message: [0] operation index, [1] device identity, [2...] parameters.
inline CefRefPtr<CefProcessMessage> request(const std::string& name, std::vector<CefRefPtr<CefValue>> parameters = {})
{
    auto message = CefProcessMessage::Create(name);
    auto arguments = message->GetArgumentList();
    // The argument list always starts with the index at 0 and the device identity dictionary at 1.
    arguments->SetInt(0, testOperationIndex);
    auto identity = CefDictionaryValue::Create();
    identity->SetString("productId", "model");
    identity->SetString("serialNo", "0001");
    arguments->SetDictionary(1, identity);
    // Each parameter is appended at the current size, so the parameters fill positions 2, 3, ...
    // in order.
    for (auto& parameter : parameters)
        arguments->SetValue(arguments->GetSize(), parameter);
    return message;
}

// "FunctionReturn" with the request's index already at [0].
inline CefRefPtr<CefProcessMessage> replyFor(const CefRefPtr<CefProcessMessage>& call)
{
    auto reply = CefProcessMessage::Create("FunctionReturn");
    // The request's index goes into position 0, so the reply pairs with its call. Results are
    // expected to follow from position 1.
    reply->GetArgumentList()->SetValue(0, call->GetArgumentList()->GetValue(0));
    return reply;
}

using TestSupport::stdoutLinesOf;

} // namespace ApiTest

namespace ApiTest
{

// A message value as compact text: 7, true, 2.5, 'text', [1, 2], {a: 1}.
inline std::string describe(const CefRefPtr<CefValue>& value)
{
    if (!value)
        return "<none>";
    switch (value->GetType())
    {
    case CefValueTypeNull: return "null";
    case CefValueTypeBool: return value->GetBool() ? "true" : "false";
    case CefValueTypeInt: return std::to_string(value->GetInt());
    case CefValueTypeDouble: {
        // A stream prints a double with its default precision, so 2.5 gives "2.5" and 2.0 gives
        // "2".
        std::ostringstream text;
        text << value->GetDouble();
        return text.str();
    }
    case CefValueTypeString: return "'" + value->GetString().ToString() + "'";
    // Lists and dictionaries are described element by element, recursively; for example, a list of
    // 1 and 2 gives "[1, 2]".
    case CefValueTypeList: {
        const auto list = value->GetList();
        std::string text = "[";
        for (std::size_t i = 0; i < list->GetSize(); ++i)
            text += (i ? ", " : "") + describe(list->GetValue(i));
        return text + "]";
    }
    case CefValueTypeDictionary: {
        const auto dictionary = value->GetDictionary();
        std::string text = "{";
        bool first = true;
        // Entries appear in the order GetKeys returns them, so the expected text must follow that
        // order.
        for (const auto& key : dictionary->GetKeys())
        {
            text += (first ? "" : ", ") + key.ToString() + ": " + describe(dictionary->GetValue(key));
            first = false;
        }
        return text + "}";
    }
    // Any other type prints as its numeric type code.
    default: return "<type " + std::to_string(static_cast<int>(value->GetType())) + ">";
    }
}

// The reply's arguments after the index, as text: "" for none, "7", "'a', 'b'".
inline std::string describeResults(const CefRefPtr<CefProcessMessage>& reply)
{
    const auto arguments = reply->GetArgumentList();
    std::string text;
    // Starts at 1 to skip the echoed index. With no results the text is empty, and with two
    // strings it is "'a', 'b'".
    for (std::size_t i = 1; i < arguments->GetSize(); ++i)
        text += (i > 1 ? ", " : "") + describe(arguments->GetValue(i));
    return text;
}

} // namespace ApiTest
