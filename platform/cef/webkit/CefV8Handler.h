#pragma once

#include "platform/cef/CefRefPtr.h"
#include "platform/cef/CefString.h"

#include <vector>

class CefV8Value;
using CefV8ValueList = std::vector<CefRefPtr<CefV8Value>>;

// The native side of script functions (CefV8Value::CreateFunction): called
// on the web process's main thread for every call, with the function's
// name and the script arguments. Returning true with `exception` set throws
// an Error with that message in the calling script; returning true with
// `retval` set gives the call that value; otherwise the call gives
// undefined. On JavaScriptCore a native function has no receiver, so
// `object` is always null.
class CefV8Handler
{
public:
    virtual ~CefV8Handler() = default;
    virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                         CefRefPtr<CefV8Value>& retval, CefString& exception) = 0;
};
