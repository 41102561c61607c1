#pragma once

#include "platform/cef/CefListValue.h"
#include "platform/cef/CefRefPtr.h"
#include "platform/cef/CefString.h"

// A named message between the page's process and the main process: a name
// and an argument list.
class CefProcessMessage
{
public:
    static CefRefPtr<CefProcessMessage> Create(const CefString& name);

    CefString GetName() const { return name; }
    CefRefPtr<CefListValue> GetArgumentList() const { return arguments; }
    CefRefPtr<CefProcessMessage> Copy() const;

private:
    explicit CefProcessMessage(CefString messageName);

    CefString name;
    CefRefPtr<CefListValue> arguments;
};
