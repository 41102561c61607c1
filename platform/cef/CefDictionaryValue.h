#pragma once

#include "platform/cef/CefRefPtr.h"
#include "platform/cef/CefString.h"
#include "platform/cef/CefValueType.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CefValue;
class CefListValue;

// A dictionary of message values under text keys. Keys keep the order in
// which they were first set: a page's array arrives with the keys "0", "1",
// ... in index order and a reply record lists its fields in the order they
// were written; setting an existing key replaces its value in place.
// Reading a missing key gives the typed getters' defaults and an invalid
// type.
class CefDictionaryValue
{
public:
    static CefRefPtr<CefDictionaryValue> Create();

    std::size_t GetSize() const { return entries.size(); }
    bool Clear();
    // Room for count entries in all, so that filling a long dictionary does
    // not rebuild its index again and again as it grows.
    void Reserve(std::size_t count);
    bool HasKey(const CefString& key) const;
    std::vector<CefString> GetKeys() const;
    bool Remove(const CefString& key);

    CefValueType GetType(const CefString& key) const;
    // The stored value itself; null when the key is missing.
    CefRefPtr<CefValue> GetValue(const CefString& key) const;
    bool GetBool(const CefString& key) const;
    int GetInt(const CefString& key) const;
    double GetDouble(const CefString& key) const;
    CefString GetString(const CefString& key) const;
    CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) const;
    CefRefPtr<CefListValue> GetList(const CefString& key) const;

    bool SetValue(const CefString& key, CefRefPtr<CefValue> value);
    bool SetNull(const CefString& key);
    bool SetBool(const CefString& key, bool value);
    bool SetInt(const CefString& key, int value);
    bool SetDouble(const CefString& key, double value);
    bool SetString(const CefString& key, const CefString& value);
    bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value);
    bool SetList(const CefString& key, CefRefPtr<CefListValue> value);

    CefRefPtr<CefDictionaryValue> Copy() const;

private:
    const CefValue* find(const CefString& key) const;
    CefValue& slot(const CefString& key);

    std::vector<std::pair<CefString, CefRefPtr<CefValue>>> entries;
    std::unordered_map<std::u16string, std::size_t> indexByKey;
};
