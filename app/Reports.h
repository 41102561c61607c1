#pragma once

#include <cstddef>
#include <string>

namespace app
{

// A script error's stack is cut to this many bytes before it is logged and
// reported.
inline constexpr std::size_t jsStackLimit = 8192;
// A breadcrumb's category and message are each kept within this many bytes
// as they are written to the log, escaped: the reporter keeps the
// breadcrumbs and every later event writes all of them, so one long text
// from the page would otherwise swell every event after it, and escaping can
// make one byte four.
inline constexpr std::size_t breadcrumbTextLimit = jsStackLimit;

// Logs "category: message" under CRUMB and hands the breadcrumb (type
// "default", data "category") to the crash reporter, each text cut by
// cutBreadcrumbText. Both texts may come from the page; they are escaped in
// the log.
void leaveBreadcrumb(const std::string& category, const std::string& message);

// A breadcrumb's text as it is logged and kept: whole when its escaped form
// fits breadcrumbTextLimit bytes, else the longest run of whole UTF-8
// characters from its start whose escaped form fits, and "\n... (truncated)".
std::string cutBreadcrumbText(const std::string& text);

// Logs a script error of the page under JS ("message (source)", a line break
// and the stack, cut to jsStackLimit bytes) and reports it to the crash
// reporter as an error event of the logger "javascript". Every text comes from
// the page and is escaped in the log, so the stack shows as one line.
void reportJsError(const std::string& message, const std::string& stack, const std::string& source);

// The text as it is logged and reported: whole up to limit bytes, else its
// first limit bytes and "\n... (truncated)".
std::string cutReportText(const std::string& text, std::size_t limit);

} // namespace app
