#pragma once

#include "platform/cef/CefRefPtr.h"
#include "platform/cef/CefString.h"
#include "platform/cef/CefValueType.h"

#include <cstdint>
#include <variant>
#include <vector>

class CefListValue;
class CefDictionaryValue;

// One value of a process message: null, bool, int, double, string, binary,
// dictionary or list. Typed getters never fail: asked for another type they
// give 0, false, an empty text or a null reference, so a reader decides by
// GetType() and a careless reader still cannot crash.
class CefValue
{
public:
    // A new value holds null.
    static CefRefPtr<CefValue> Create();

    CefValueType GetType() const;

    bool GetBool() const;
    int GetInt() const;
    double GetDouble() const;
    CefString GetString() const;
    std::vector<std::uint8_t> GetBinary() const;
    CefRefPtr<CefDictionaryValue> GetDictionary() const;
    CefRefPtr<CefListValue> GetList() const;

    bool SetNull();
    bool SetBool(bool value);
    bool SetInt(int value);
    bool SetDouble(double value);
    bool SetString(const CefString& value);
    bool SetBinary(std::vector<std::uint8_t> value);
    // A null dictionary or list makes the value null.
    bool SetDictionary(CefRefPtr<CefDictionaryValue> value);
    bool SetList(CefRefPtr<CefListValue> value);

    // Deep copy: containers are copied too, so the copy shares nothing.
    CefRefPtr<CefValue> Copy() const;

private:
    struct Null
    {
    };
    using Content = std::variant<Null, bool, int, double, CefString, std::vector<std::uint8_t>,
                                 CefRefPtr<CefDictionaryValue>, CefRefPtr<CefListValue>>;
    Content content;
};
