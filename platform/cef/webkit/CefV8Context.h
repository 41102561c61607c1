#pragma once

#include "platform/cef/CefRefPtr.h"
#include "platform/cef/CefString.h"

#include <jsc/jsc.h>

#include <cstdint>

class CefV8Value;
class CefV8Exception;

// A script context (one frame's global object in one script world) on a
// JSCContext. Wrappers of the same JSCContext are the same context
// (IsSame). A context is valid until its frame has been given a new global
// object (a navigation or reload); the layer marks the old one then, so
// code that keeps contexts can tell which are gone. On JavaScriptCore a
// call into script runs in the function's own context, so Enter and Exit
// only set which context CefV8Value's Create functions use.
class CefV8Context
{
public:
    // Takes a reference of its own.
    explicit CefV8Context(JSCContext* context);
    ~CefV8Context();
    CefV8Context(const CefV8Context&) = delete;
    CefV8Context& operator=(const CefV8Context&) = delete;

    // The entered context, else the context of the script that calls us;
    // null outside script.
    static CefRefPtr<CefV8Context> GetCurrentContext();
    static CefRefPtr<CefV8Context> GetEnteredContext();
    static bool InContext();

    bool IsValid() const;
    bool IsSame(const CefRefPtr<CefV8Context>& that) const;
    CefRefPtr<CefV8Value> GetGlobal() const;
    bool Enter();
    bool Exit();

    // Evaluates code; false with `exception` set when it threw.
    bool Eval(const CefString& code, CefRefPtr<CefV8Value>& retval, CefRefPtr<CefV8Exception>& exception);

    JSCContext* jsc() const { return context; }

    // Used by the layer when a frame's context is replaced.
    static void markGone(JSCContext* context);

private:
    JSCContext* context;
};
