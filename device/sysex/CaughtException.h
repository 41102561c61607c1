#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

namespace Corvane
{

// A thread body of ours has no caller to hand an exception to: one that
// escapes it ends the program. Such a body catches everything and reports it
// with this, then ends its work the way a failure does.
//
// Writes one ERROR line: the parts of head, what the exception being handled
// says, then tail. Only for use inside a catch block. It never throws, not
// even when the application's log callback does: the line then goes to
// standard error, or is lost when not even that can be built.
void logCaughtException(std::initializer_list<std::string_view> head, std::string_view tail = {}) noexcept;

// Runs one step of a thread's work. Whatever escapes the step, even from one
// of its own handlers (a log line whose callback throws), is reported with
// logCaughtException(head, tail) instead of ending the thread. True when the
// step ran to its end; on false the caller ends the step as a failure and
// decides whether its loop goes on.
template <typename Step>
bool runCaught(std::initializer_list<std::string_view> head, std::string_view tail, Step&& step) noexcept
{
    try
    {
        std::forward<Step>(step)();
        return true;
    }
    catch (...)
    {
        logCaughtException(head, tail);
        return false;
    }
}

} // namespace Corvane
