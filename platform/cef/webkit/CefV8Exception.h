#pragma once

#include "platform/cef/CefRefPtr.h"
#include "platform/cef/CefString.h"

#include <jsc/jsc.h>

// A script exception: its message, where it was raised and the text of that
// source line. JavaScriptCore gives no source line text, so it is empty
// unless the layer could take it from the page's own resource; columns are
// JavaScriptCore's (1-based), the end column equal to the start.
class CefV8Exception
{
public:
    CefV8Exception(CefString message, CefString scriptResourceName, int lineNumber, int column,
                   CefString sourceLine = CefString());
    static CefRefPtr<CefV8Exception> FromJsc(JSCException* exception);
    // Takes and clears the context's pending exception; null when none is
    // pending (or there is no context).
    static CefRefPtr<CefV8Exception> TakePending(JSCContext* context);

    CefString GetMessage() const { return message; }
    CefString GetSourceLine() const { return sourceLine; }
    CefString GetScriptResourceName() const { return scriptResourceName; }
    int GetLineNumber() const { return lineNumber; }
    int GetStartColumn() const { return column; }
    int GetEndColumn() const { return column; }

private:
    CefString message;
    CefString scriptResourceName;
    int lineNumber;
    int column;
    CefString sourceLine;
};
