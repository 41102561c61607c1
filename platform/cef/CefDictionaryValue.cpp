/*
 * Keeps entries in a vector in first-set order, plus a hash map from each key's UTF-16 text to its
 * index in that vector. Every change must keep the two in step: SetValue appends to both, and
 * Remove shifts the indexes that follow. Typed setters go through slot, which stores a fresh value
 * rather than editing the old one in place.
 */
#include "platform/cef/CefDictionaryValue.h"

#include "platform/cef/CefListValue.h"
#include "platform/cef/CefValue.h"

#include <utility>

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create()
{
    return std::make_shared<CefDictionaryValue>();
}

bool CefDictionaryValue::Clear()
{
    entries.clear();
    indexByKey.clear();
    return true;
}

void CefDictionaryValue::Reserve(std::size_t count)
{
    entries.reserve(count);
    indexByKey.reserve(count);
}

bool CefDictionaryValue::HasKey(const CefString& key) const
{
    return indexByKey.count(key.ToString16()) != 0;
}

std::vector<CefString> CefDictionaryValue::GetKeys() const
{
    std::vector<CefString> keys;
    // Keys come from the vector, not the map, so they follow insertion order.
    keys.reserve(entries.size());
    for (const auto& entry : entries)
        keys.push_back(entry.first);
    return keys;
}

bool CefDictionaryValue::Remove(const CefString& key)
{
    const auto found = indexByKey.find(key.ToString16());
    if (found == indexByKey.end())
        return false;
    // The index is read before the map entry is erased. Every later entry then moves down one:
    // with a, b, c and b removed, c's index goes from 2 to 1. Each removal costs a pass over the
    // whole map.
    const std::size_t index = found->second;
    indexByKey.erase(found);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    for (auto& [ignored, position] : indexByKey)
        if (position > index)
            --position;
    return true;
}

const CefValue* CefDictionaryValue::find(const CefString& key) const
{
    const auto found = indexByKey.find(key.ToString16());
    // A raw pointer for the typed getters, which only read through it and need no shared
    // ownership.
    return found == indexByKey.end() ? nullptr : entries[found->second].second.get();
}

CefValueType CefDictionaryValue::GetType(const CefString& key) const
{
    const CefValue* value = find(key);
    return value ? value->GetType() : CefValueTypeInvalid;
}

CefRefPtr<CefValue> CefDictionaryValue::GetValue(const CefString& key) const
{
    const auto found = indexByKey.find(key.ToString16());
    return found == indexByKey.end() ? nullptr : entries[found->second].second;
}

bool CefDictionaryValue::GetBool(const CefString& key) const
{
    const CefValue* value = find(key);
    // A missing key reads as false here, and as 0, 0.0, an empty string or a null pointer in the
    // getters below.
    return value && value->GetBool();
}

int CefDictionaryValue::GetInt(const CefString& key) const
{
    const CefValue* value = find(key);
    return value ? value->GetInt() : 0;
}

double CefDictionaryValue::GetDouble(const CefString& key) const
{
    const CefValue* value = find(key);
    return value ? value->GetDouble() : 0.0;
}

CefString CefDictionaryValue::GetString(const CefString& key) const
{
    const CefValue* value = find(key);
    return value ? value->GetString() : CefString();
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::GetDictionary(const CefString& key) const
{
    const CefValue* value = find(key);
    return value ? value->GetDictionary() : nullptr;
}

CefRefPtr<CefListValue> CefDictionaryValue::GetList(const CefString& key) const
{
    const CefValue* value = find(key);
    return value ? value->GetList() : nullptr;
}

bool CefDictionaryValue::SetValue(const CefString& key, CefRefPtr<CefValue> value)
{
    // A null value is replaced by a fresh one, so every entry points to a real value and the
    // getters can dereference it without a check.
    if (!value)
        value = CefValue::Create();
    const auto found = indexByKey.find(key.ToString16());
    if (found != indexByKey.end())
    {
        // Replacing keeps the key's position; only a new key is appended.
        entries[found->second].second = std::move(value);
        return true;
    }
    // The index is taken before emplace_back, so it names the slot the entry is about to fill.
    indexByKey.emplace(key.ToString16(), entries.size());
    entries.emplace_back(key, std::move(value));
    return true;
}

CefValue& CefDictionaryValue::slot(const CefString& key)
{
    // A fresh value, so that a value handed out earlier by GetValue does not
    // change under its holder.
    auto value = CefValue::Create();
    // The reference stays valid after the move because the dictionary's entry now owns the value.
    CefValue& result = *value;
    SetValue(key, std::move(value));
    return result;
}

bool CefDictionaryValue::SetNull(const CefString& key)
{
    return slot(key).SetNull();
}

bool CefDictionaryValue::SetBool(const CefString& key, bool value)
{
    return slot(key).SetBool(value);
}

bool CefDictionaryValue::SetInt(const CefString& key, int value)
{
    return slot(key).SetInt(value);
}

bool CefDictionaryValue::SetDouble(const CefString& key, double value)
{
    return slot(key).SetDouble(value);
}

bool CefDictionaryValue::SetString(const CefString& key, const CefString& value)
{
    return slot(key).SetString(value);
}

bool CefDictionaryValue::SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value)
{
    return slot(key).SetDictionary(std::move(value));
}

bool CefDictionaryValue::SetList(const CefString& key, CefRefPtr<CefListValue> value)
{
    return slot(key).SetList(std::move(value));
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Copy() const
{
    auto copy = Create();
    for (const auto& [key, value] : entries)
        copy->SetValue(key, value->Copy());
    return copy;
}
