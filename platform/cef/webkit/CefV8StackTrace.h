#pragma once

#include "platform/cef/CefRefPtr.h"
#include "platform/cef/CefString.h"

#include <vector>

// One frame of a script stack trace.
class CefV8StackFrame
{
public:
    CefV8StackFrame(CefString function, CefString script, int line, int column);

    bool IsValid() const { return true; }
    CefString GetScriptName() const { return script; }
    CefString GetScriptNameOrSourceURL() const { return script; }
    CefString GetFunctionName() const { return function; }
    int GetLineNumber() const { return line; }
    int GetColumn() const { return column; }

private:
    CefString function;
    CefString script;
    int line;
    int column;
};

// A script stack trace, read from JavaScriptCore's text form of a stack
// (one frame a line, "function@url:line:column"; a frame without a
// function name is "url:line:column", native code is "[native code]").
class CefV8StackTrace
{
public:
    // At most maxFrames frames, the innermost first.
    static CefRefPtr<CefV8StackTrace> Parse(const std::string& stack, int maxFrames);

    bool IsValid() const { return true; }
    int GetFrameCount() const { return static_cast<int>(frames.size()); }
    CefRefPtr<CefV8StackFrame> GetFrame(int index) const;

private:
    std::vector<CefRefPtr<CefV8StackFrame>> frames;
};
