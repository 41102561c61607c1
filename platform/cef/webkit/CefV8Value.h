#pragma once

#include "platform/cef/CefRefPtr.h"
#include "platform/cef/CefString.h"
#include "platform/cef/webkit/CefV8Handler.h"

#include <jsc/jsc.h>

#include <cstdint>
#include <vector>

class CefV8Context;
class CefV8Exception;

// A script value on a JSCValue (JavaScriptCore's GLib API). Numbers are
// one kind in script; IsInt holds for whole numbers in the signed 32-bit
// range, IsUInt for whole numbers from 0 to 4294967295, IsDouble for every
// number (-0 counts as not whole, so it stays a double). The Create
// functions make values in the current context (CefV8Context).
class CefV8Value
{
public:
    // Takes a reference of its own.
    explicit CefV8Value(JSCValue* value);
    ~CefV8Value();
    CefV8Value(const CefV8Value&) = delete;
    CefV8Value& operator=(const CefV8Value&) = delete;

    static CefRefPtr<CefV8Value> CreateUndefined();
    static CefRefPtr<CefV8Value> CreateNull();
    static CefRefPtr<CefV8Value> CreateBool(bool value);
    static CefRefPtr<CefV8Value> CreateInt(std::int32_t value);
    static CefRefPtr<CefV8Value> CreateUInt(std::uint32_t value);
    static CefRefPtr<CefV8Value> CreateDouble(double value);
    static CefRefPtr<CefV8Value> CreateString(const CefString& value);
    static CefRefPtr<CefV8Value> CreateObject();
    static CefRefPtr<CefV8Value> CreateArray(int length);
    // A function that calls handler->Execute(name, ...); the function keeps
    // its handler alive as long as script can reach it.
    static CefRefPtr<CefV8Value> CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler);

    bool IsValid() const { return value != nullptr; }
    bool IsUndefined() const;
    bool IsNull() const;
    bool IsBool() const;
    bool IsInt() const;
    bool IsUInt() const;
    bool IsDouble() const;
    bool IsString() const;
    bool IsObject() const;
    bool IsArray() const;
    bool IsFunction() const;
    // The same script value: the same object, or equal primitives (===).
    bool IsSame(const CefRefPtr<CefV8Value>& that) const;

    bool GetBoolValue() const;
    std::int32_t GetIntValue() const;
    std::uint32_t GetUIntValue() const;
    double GetDoubleValue() const;
    CefString GetStringValue() const;

    // Own enumerable property names, as the context's Object.keys gives them;
    // false for a value that is not an object or when Object.keys threw.
    bool GetKeys(std::vector<CefString>& keys) const;
    // Reading a property may run page code (a getter); when it throws the
    // result is undefined and the exception is cleared.
    CefRefPtr<CefV8Value> GetValue(const CefString& key) const;
    CefRefPtr<CefV8Value> GetValue(int index) const;
    bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value);
    bool SetValue(int index, CefRefPtr<CefV8Value> value);
    int GetArrayLength() const;

    // Calls the function with `object` as receiver (null: none); the result
    // is null when the call threw, and the exception is kept (HasException).
    CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments);
    CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> object,
                                                     const CefV8ValueList& arguments);
    bool HasException() const { return exception != nullptr; }
    CefRefPtr<CefV8Exception> GetException() const { return exception; }
    bool ClearException();

    JSCValue* jsc() const { return value; }
    JSCContext* jscContext() const;

private:
    JSCValue* value;
    CefRefPtr<CefV8Exception> exception;
};
