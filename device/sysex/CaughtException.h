#pragma once

#include <initializer_list>
#include <string_view>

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

} // namespace Corvane
