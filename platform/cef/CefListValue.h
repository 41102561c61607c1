#pragma once

#include "platform/cef/CefRefPtr.h"
#include "platform/cef/CefString.h"
#include "platform/cef/CefValueType.h"

#include <cstddef>
#include <vector>

class CefValue;
class CefDictionaryValue;

// An indexed list of message values. Setting at an index at or past the end
// grows the list (a gap is filled with nulls), so building a list element by
// element at its current size appends. Reading past the end gives the typed
// getters' defaults and an invalid type, never an over-read.
class CefListValue
{
public:
    static CefRefPtr<CefListValue> Create();

    std::size_t GetSize() const { return entries.size(); }
    bool SetSize(std::size_t size);
    bool Clear();
    bool Remove(std::size_t index);

    CefValueType GetType(std::size_t index) const;
    // The stored value itself (changes to it show in the list); null when
    // the index is past the end.
    CefRefPtr<CefValue> GetValue(std::size_t index) const;
    bool GetBool(std::size_t index) const;
    int GetInt(std::size_t index) const;
    double GetDouble(std::size_t index) const;
    CefString GetString(std::size_t index) const;
    CefRefPtr<CefDictionaryValue> GetDictionary(std::size_t index) const;
    CefRefPtr<CefListValue> GetList(std::size_t index) const;

    // A null value is stored as a null entry.
    bool SetValue(std::size_t index, CefRefPtr<CefValue> value);
    bool SetNull(std::size_t index);
    bool SetBool(std::size_t index, bool value);
    bool SetInt(std::size_t index, int value);
    bool SetDouble(std::size_t index, double value);
    bool SetString(std::size_t index, const CefString& value);
    bool SetDictionary(std::size_t index, CefRefPtr<CefDictionaryValue> value);
    bool SetList(std::size_t index, CefRefPtr<CefListValue> value);

    CefRefPtr<CefListValue> Copy() const;

private:
    CefValue& slot(std::size_t index);

    std::vector<CefRefPtr<CefValue>> entries;
};
