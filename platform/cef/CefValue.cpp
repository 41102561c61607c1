/*
 * Keeps a tagged message value in one std::variant whose alternative order matches the type
 * numbers GetType reports. Getters read their alternative with get_if and fall back to a default.
 * Setters replace the whole content and always report success. Copy walks into nested dictionaries
 * and lists, so the copy owns its own containers.
 */
#include "platform/cef/CefValue.h"

#include "platform/cef/CefDictionaryValue.h"
#include "platform/cef/CefListValue.h"

#include <utility>

CefRefPtr<CefValue> CefValue::Create()
{
    return std::make_shared<CefValue>();
}

CefValueType CefValue::GetType() const
{
    // The case numbers are the variant's alternative indexes, so reordering Content's types would
    // change every reported type.
    switch (content.index())
    {
    case 0: return CefValueTypeNull;
    case 1: return CefValueTypeBool;
    case 2: return CefValueTypeInt;
    case 3: return CefValueTypeDouble;
    case 4: return CefValueTypeString;
    case 5: return CefValueTypeBinary;
    case 6: return CefValueTypeDictionary;
    case 7: return CefValueTypeList;
    default: return CefValueTypeInvalid;
    }
}

bool CefValue::GetBool() const
{
    const auto* v = std::get_if<bool>(&content);
    return v ? *v : false;
}

int CefValue::GetInt() const
{
    const auto* v = std::get_if<int>(&content);
    return v ? *v : 0;
}

double CefValue::GetDouble() const
{
    const auto* v = std::get_if<double>(&content);
    return v ? *v : 0.0;
}

CefString CefValue::GetString() const
{
    const auto* v = std::get_if<CefString>(&content);
    return v ? *v : CefString();
}

std::vector<std::uint8_t> CefValue::GetBinary() const
{
    const auto* v = std::get_if<std::vector<std::uint8_t>>(&content);
    return v ? *v : std::vector<std::uint8_t>();
}

// The returned dictionary is the same shared container, not a copy, so changes made through it
// show in this value.
CefRefPtr<CefDictionaryValue> CefValue::GetDictionary() const
{
    const auto* v = std::get_if<CefRefPtr<CefDictionaryValue>>(&content);
    return v ? *v : nullptr;
}

CefRefPtr<CefListValue> CefValue::GetList() const
{
    const auto* v = std::get_if<CefRefPtr<CefListValue>>(&content);
    return v ? *v : nullptr;
}

bool CefValue::SetNull()
{
    content = Null{};
    return true;
}

bool CefValue::SetBool(bool value)
{
    content = value;
    return true;
}

bool CefValue::SetInt(int value)
{
    content = value;
    return true;
}

bool CefValue::SetDouble(double value)
{
    content = value;
    return true;
}

bool CefValue::SetString(const CefString& value)
{
    content = value;
    return true;
}

bool CefValue::SetBinary(std::vector<std::uint8_t> value)
{
    content = std::move(value);
    return true;
}

bool CefValue::SetDictionary(CefRefPtr<CefDictionaryValue> value)
{
    // Storing Null for a null reference means a dictionary or list alternative always points at a
    // container, which Copy relies on when it dereferences it.
    if (!value)
        content = Null{};
    else
        content = std::move(value);
    return true;
}

bool CefValue::SetList(CefRefPtr<CefListValue> value)
{
    if (!value)
        content = Null{};
    else
        content = std::move(value);
    return true;
}

CefRefPtr<CefValue> CefValue::Copy() const
{
    auto copy = Create();
    // Dictionaries and lists are copied through their own Copy; every other alternative is copied
    // by the variant assignment.
    if (const auto* dictionary = std::get_if<CefRefPtr<CefDictionaryValue>>(&content))
        copy->content = (*dictionary)->Copy();
    else if (const auto* list = std::get_if<CefRefPtr<CefListValue>>(&content))
        copy->content = (*list)->Copy();
    else
        copy->content = content;
    return copy;
}
