#pragma once

#include <cstddef>
#include <string>

namespace app
{

// A script error's stack is cut to this many bytes before it is logged and
// reported.
inline constexpr std::size_t jsStackLimit = 8192;

// Logs "category: message" under CRUMB and hands the breadcrumb (type
// "default", data "category") to the crash reporter. Both texts may come from
// the page; they are escaped in the log.
void leaveBreadcrumb(const std::string& category, const std::string& message);

// Logs a script error of the page under JS ("message (source)", a line break
// and the stack, cut to jsStackLimit bytes) and reports it to the crash
// reporter as an error event of the logger "javascript". Every text comes from
// the page and is escaped in the log, so the stack shows as one line.
void reportJsError(const std::string& message, const std::string& stack, const std::string& source);

// The stack as it is logged and reported: whole up to jsStackLimit bytes,
// else its first jsStackLimit bytes and "\n... (truncated)".
std::string cutJsStack(const std::string& stack);

} // namespace app
