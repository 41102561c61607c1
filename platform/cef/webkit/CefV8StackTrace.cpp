/*
 * Turns a JavaScriptCore stack text into a list of CefV8StackFrame, one frame per line in the form
 * "function@script:line:column". Frames can then be read by index, with bounds checking.
 */
#include "platform/cef/webkit/CefV8StackTrace.h"

#include <cstdlib>
#include <memory>
#include <sstream>
#include <utility>

CefV8StackFrame::CefV8StackFrame(CefString functionName, CefString scriptName, int lineNumber, int columnNumber)
    : function(std::move(functionName)), script(std::move(scriptName)), line(lineNumber), column(columnNumber)
{
}

namespace
{
// "text:line:column" -> text, line, column; false when the tail is not two
// numbers.
bool splitPosition(const std::string& where, std::string& script, int& line, int& column)
{
    auto lastColon = where.rfind(':');
    // A colon at position 0 leaves no room for a line colon before it.
    if (lastColon == std::string::npos || lastColon == 0)
        return false;
    auto lineColon = where.rfind(':', lastColon - 1);
    if (lineColon == std::string::npos)
        return false;
    std::string lineText = where.substr(lineColon + 1, lastColon - lineColon - 1);
    std::string columnText = where.substr(lastColon + 1);
    if (lineText.empty() || columnText.empty() ||
        lineText.find_first_not_of("0123456789") != std::string::npos ||
        columnText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    script = where.substr(0, lineColon);
    line = std::atoi(lineText.c_str());
    column = std::atoi(columnText.c_str());
    return true;
}
} // namespace

CefRefPtr<CefV8StackTrace> CefV8StackTrace::Parse(const std::string& stack, int maxFrames)
{
    auto trace = std::make_shared<CefV8StackTrace>();
    std::istringstream lines(stack);
    std::string entry;
    // A maxFrames of 0 or less gives an empty trace. Skipped empty lines do not count toward the
    // limit.
    while (std::getline(lines, entry) && trace->GetFrameCount() < maxFrames)
    {
        if (entry.empty())
            continue;
        std::string function;
        std::string where = entry;
        auto at = entry.find('@');
        // The line is split at its first '@'. A line without '@' gets an empty function name and
        // is read whole as the position.
        if (at != std::string::npos)
        {
            function = entry.substr(0, at);
            where = entry.substr(at + 1);
        }
        std::string script;
        int line = 0;
        int column = 0;
        // When the tail is not two numbers, the whole position text becomes the script name and
        // line and column stay 0.
        if (!splitPosition(where, script, line, column))
            script = where;
        trace->frames.push_back(std::make_shared<CefV8StackFrame>(function, script, line, column));
    }
    return trace;
}

CefRefPtr<CefV8StackFrame> CefV8StackTrace::GetFrame(int index) const
{
    // An index out of range gives null.
    if (index < 0 || index >= GetFrameCount())
        return nullptr;
    return frames[static_cast<std::size_t>(index)];
}
