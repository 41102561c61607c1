/*
 * Turns page script values into message values and back. One recursive walk, convert, handles the
 * script-to-message direction. It shares a single Walk record across every level, so the depth
 * check, the running value count and the cycle check all see the whole value rather than one
 * branch. The first refusal stops the walk and leaves its reason in the record: convertScriptValue
 * passes that reason out, while CefV8ValueToCefValue prints it and returns a fresh value. The
 * message-to-script direction recurses with no depth or count limit.
 */
#include "helper/ValueConversion.h"

#include "platform/cef/CefDictionaryValue.h"
#include "platform/cef/CefListValue.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
void reportUnknownType()
{
    std::fputs("Error: Unknown type given to CefV8ValueToCefValue\n", stderr);
    std::fflush(stderr);
}

// State shared by one whole conversion. path holds only the objects on the current branch, so an
// object reached through two sibling properties is converted twice rather than refused.
struct Walk
{
    std::vector<JSCValue*> path; // objects being converted, outermost first
    std::size_t converted = 0;
    std::string error;
};

// result is replaced first, so every return leaves a value in it, including a refusal partway
// down.
bool convert(const CefRefPtr<CefV8Value>& value, CefRefPtr<CefValue>& result, Walk& walk)
{
    result = CefValue::Create();
    // Every value visited counts, objects and leaves alike, and the check comes before anything
    // else, so the 100001st value stops the walk even when it is a plain number.
    if (++walk.converted > maxConvertedValues)
    {
        walk.error = "it holds more than " + std::to_string(maxConvertedValues) + " values";
        return false;
    }
    if (!value || !value->IsValid())
    {
        reportUnknownType();
        return true;
    }
    if (value->IsInt())
        result->SetInt(value->GetIntValue());
    else if (value->IsUInt())
        result->SetInt(static_cast<std::int32_t>(value->GetUIntValue()));
    else if (value->IsDouble())
        result->SetDouble(value->GetDoubleValue());
    else if (value->IsString())
        result->SetString(value->GetStringValue());
    else if (value->IsBool())
        result->SetBool(value->GetBoolValue());
    else if (value->IsNull())
        result->SetNull();
    else if (value->IsObject())
    {
        // Compares the underlying engine object against each ancestor by pointer, so an object
        // whose property points back to it is refused when the walk reaches it one level down.
        for (JSCValue* outer : walk.path)
            if (outer == value->jsc())
            {
                walk.error = "it contains itself";
                return false;
            }
        // With 32 objects already on the path, a 33rd nested object is refused; plain values
        // inside the 32nd level still convert.
        if (static_cast<int>(walk.path.size()) >= maxConversionDepth)
        {
            walk.error = "it is nested deeper than " + std::to_string(maxConversionDepth) + " levels";
            return false;
        }
        walk.path.push_back(value->jsc());
        auto dictionary = CefDictionaryValue::Create();
        std::vector<CefString> keys;
        value->GetKeys(keys);
        for (const auto& key : keys)
        {
            CefRefPtr<CefValue> entry;
            // A refusal returns at once without popping path; the whole walk is abandoned then, so
            // the stale path is never read.
            if (!convert(value->GetValue(key), entry, walk))
                return false;
            dictionary->SetValue(key, entry);
        }
        walk.path.pop_back();
        result->SetDictionary(dictionary);
    }
    else
        reportUnknownType();
    return true;
}
} // namespace

bool convertScriptValue(const CefRefPtr<CefV8Value>& value, CefRefPtr<CefValue>& result, std::string& error)
{
    Walk walk;
    if (convert(value, result, walk))
        return true;
    // Drops the partly built value so a caller never sees half of a refused object.
    result = nullptr;
    error = walk.error;
    return false;
}

CefRefPtr<CefValue> CefV8ValueToCefValue(const CefRefPtr<CefV8Value>& value)
{
    CefRefPtr<CefValue> result;
    std::string error;
    if (convertScriptValue(value, result, error))
        return result;
    std::fprintf(stderr, "Error: CefV8ValueToCefValue refused a value: %s\n", error.c_str());
    std::fflush(stderr);
    // A freshly created value, not the partial one, so a refused value carries none of its
    // contents.
    return CefValue::Create();
}

CefRefPtr<CefV8Value> CefValueToCefV8Value(const CefRefPtr<CefValue>& value)
{
    if (!value)
        return CefV8Value::CreateNull();
    switch (value->GetType())
    {
    case CefValueTypeBool: return CefV8Value::CreateBool(value->GetBool());
    case CefValueTypeInt: return CefV8Value::CreateInt(value->GetInt());
    case CefValueTypeDouble: return CefV8Value::CreateDouble(value->GetDouble());
    case CefValueTypeString: return CefV8Value::CreateString(value->GetString());
    case CefValueTypeDictionary:
    {
        auto object = CefV8Value::CreateObject();
        // A dictionary value with no dictionary behind it becomes an empty object.
        if (auto dictionary = value->GetDictionary())
            for (const auto& key : dictionary->GetKeys())
                object->SetValue(key, CefValueToCefV8Value(dictionary->GetValue(key)));
        return object;
    }
    case CefValueTypeList:
    {
        auto list = value->GetList();
        // Likewise, a list value with no list behind it becomes an empty array.
        int size = list ? static_cast<int>(list->GetSize()) : 0;
        auto array = CefV8Value::CreateArray(size);
        for (int i = 0; i < size; ++i)
            array->SetValue(i, CefValueToCefV8Value(list->GetValue(static_cast<std::size_t>(i))));
        return array;
    }
    default: return CefV8Value::CreateNull();
    }
}
