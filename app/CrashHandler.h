#pragma once

#include <csignal>
#include <string>

namespace app
{

// The signals of a native crash that leave a trace. SIGTRAP is how a fatal
// error of GLib or GTK (g_error, a failed g_assert) ends the process.
inline constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

// Installs the handlers for the crash signals. A crash then writes one log
// line naming the signal and a backtrace to standard output (the log) and
// the same to a file of its own, "crash-<date>-<time>-<pid>.txt" (the
// process's start) in reportFolder (created here), and then ends the process with the signal's
// default action, as if no handler had been installed. All preparation is
// done here: the handler itself only calls what is safe inside a signal
// handler. When several threads crash at once, the first one's trace is
// written whole and the others wait for it. The calling thread (the main
// thread, at start-up) gets an alternate signal stack, so that an overflow
// of its stack is reported too.
void installCrashHandlers(const std::string& reportFolder);

} // namespace app
