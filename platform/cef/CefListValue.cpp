/*
 * Holds shared pointers to message values in a vector where each slot points to a value. Growing
 * the list fills new slots with fresh values, and typed setters store a new value at the index
 * rather than editing the one already there.
 */
#include "platform/cef/CefListValue.h"

#include "platform/cef/CefDictionaryValue.h"
#include "platform/cef/CefValue.h"

#include <utility>

CefRefPtr<CefListValue> CefListValue::Create()
{
    return std::make_shared<CefListValue>();
}

bool CefListValue::SetSize(std::size_t size)
{
    const std::size_t old = entries.size();
    // Shrinking drops the tail; growing from 2 to 5 fills indexes 2, 3 and 4 with fresh values, so
    // no new slot is left null.
    entries.resize(size);
    for (std::size_t i = old; i < size; ++i)
        entries[i] = CefValue::Create();
    return true;
}

bool CefListValue::Clear()
{
    entries.clear();
    return true;
}

bool CefListValue::Remove(std::size_t index)
{
    // An index past the end is refused; otherwise the entries after it shift down by one.
    if (index >= entries.size())
        return false;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

CefValueType CefListValue::GetType(std::size_t index) const
{
    // The getters check only the index and then dereference, relying on every slot holding a
    // value.
    return index < entries.size() ? entries[index]->GetType() : CefValueTypeInvalid;
}

CefRefPtr<CefValue> CefListValue::GetValue(std::size_t index) const
{
    return index < entries.size() ? entries[index] : nullptr;
}

bool CefListValue::GetBool(std::size_t index) const
{
    return index < entries.size() && entries[index]->GetBool();
}

int CefListValue::GetInt(std::size_t index) const
{
    return index < entries.size() ? entries[index]->GetInt() : 0;
}

double CefListValue::GetDouble(std::size_t index) const
{
    return index < entries.size() ? entries[index]->GetDouble() : 0.0;
}

CefString CefListValue::GetString(std::size_t index) const
{
    return index < entries.size() ? entries[index]->GetString() : CefString();
}

CefRefPtr<CefDictionaryValue> CefListValue::GetDictionary(std::size_t index) const
{
    return index < entries.size() ? entries[index]->GetDictionary() : nullptr;
}

CefRefPtr<CefListValue> CefListValue::GetList(std::size_t index) const
{
    return index < entries.size() ? entries[index]->GetList() : nullptr;
}

CefValue& CefListValue::slot(std::size_t index)
{
    // Setting index 4 on a list of 2 first grows it to 5, then replaces the fresh value at 4.
    if (index >= entries.size())
        SetSize(index + 1);
    // A fresh value, so that a value handed out earlier by GetValue does not
    // change under its holder.
    entries[index] = CefValue::Create();
    return *entries[index];
}

bool CefListValue::SetValue(std::size_t index, CefRefPtr<CefValue> value)
{
    if (!value)
        return SetNull(index);
    if (index >= entries.size())
        SetSize(index + 1);
    entries[index] = std::move(value);
    return true;
}

bool CefListValue::SetNull(std::size_t index)
{
    return slot(index).SetNull();
}

bool CefListValue::SetBool(std::size_t index, bool value)
{
    return slot(index).SetBool(value);
}

bool CefListValue::SetInt(std::size_t index, int value)
{
    return slot(index).SetInt(value);
}

bool CefListValue::SetDouble(std::size_t index, double value)
{
    return slot(index).SetDouble(value);
}

bool CefListValue::SetString(std::size_t index, const CefString& value)
{
    return slot(index).SetString(value);
}

bool CefListValue::SetDictionary(std::size_t index, CefRefPtr<CefDictionaryValue> value)
{
    return slot(index).SetDictionary(std::move(value));
}

bool CefListValue::SetList(std::size_t index, CefRefPtr<CefListValue> value)
{
    return slot(index).SetList(std::move(value));
}

CefRefPtr<CefListValue> CefListValue::Copy() const
{
    auto copy = Create();
    // Each entry is duplicated by its own Copy() in index order, so the copy has the same length
    // and order.
    copy->entries.reserve(entries.size());
    for (const auto& entry : entries)
        copy->entries.push_back(entry->Copy());
    return copy;
}
