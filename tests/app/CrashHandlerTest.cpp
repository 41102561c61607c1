#include "AppTestSupport.h"
#include "ProgramHarness.h"

#include "app/CrashHandler.h"
#include "platform/AlternateSignalStack.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <barrier>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace AppTest;

namespace
{

const std::string crashLineStart = "[APP] [ERROR] LumaretX@2.6.0+20261005 crashed with signal ";

// In a crashing child: standard output becomes the log file, as the program
// makes it at start-up.
void logTo(const std::string& log)
{
    const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, STDOUT_FILENO);
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// What a crash must leave: in the log exactly one line naming the signal and
// the report, the backtrace after it, and the report file in the report
// folder holding the same, whole.
void expectOneWholeTrace(const std::string& log, const std::string& reports, const std::string& name)
{
    const std::string written = fileText(log);
    const std::string line = crashLineStart + name + "; crash report ";
    const std::size_t at = written.find(line);
    ASSERT_NE(at, std::string::npos) << name << "\n" << written;
    EXPECT_EQ(occurrences(written, "crashed with signal"), 1u) << written;
    EXPECT_EQ(written.find("] [APP]"), 13u) << written;
    const std::size_t pathStart = at + line.size();
    const std::string report = written.substr(pathStart, written.find("; backtrace:\n", pathStart) - pathStart);
    ASSERT_EQ(std::filesystem::path(report).parent_path(), reports) << report;
    // The handler's own frame is in this program.
    EXPECT_NE(written.find("test_app", pathStart), std::string::npos) << written;
    EXPECT_EQ(fileText(report), written) << report;
    const auto files = std::filesystem::directory_iterator(reports);
    EXPECT_EQ(std::distance(begin(files), end(files)), 1) << reports;
}

// Runs crash in a child that logs and has the crash handlers as the program
// does at start-up; the child must end by signal (its standard error
// matching stderrPattern) and leave one whole trace naming it.
template <typename Crash>
void expectCrashLeavesOneWholeTrace(int signal, const std::string& name, Crash crash, const char* stderrPattern = "")
{
    TemporaryFolder folder;
    const std::string log = folder.file("output.log");
    const std::string reports = folder.file("crash-reports");
    EXPECT_EXIT(
        {
            logTo(log);
            app::installCrashHandlers(reports);
            crash();
        },
        testing::KilledBySignal(signal), stderrPattern);
    expectOneWholeTrace(log, reports, name);
}

// Deep enough to overflow any stack; the frame's array and its use after the
// call keep the compiler from turning the recursion into a loop.
volatile bool keepRecursing = true;

[[gnu::noinline]] int recurseWithoutBound(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (!keepRecursing)
        return frame[0];
    return recurseWithoutBound(depth + 1) + frame[0];
}

} // namespace

// Each crash signal, raised in a child process whose standard output is a
// log file: the child ends by that signal and leaves the line, a backtrace
// and a crash report with the same.
TEST(CrashHandler, EachCrashSignalLeavesALineABacktraceAndAReport)
{
    const std::pair<int, std::string> names[] = {{SIGSEGV, "SIGSEGV (segmentation fault)"},
                                                 {SIGBUS, "SIGBUS (bus error)"},
                                                 {SIGILL, "SIGILL (illegal instruction)"},
                                                 {SIGFPE, "SIGFPE (arithmetic error)"},
                                                 {SIGABRT, "SIGABRT (abort)"},
                                                 {SIGTRAP, "SIGTRAP (trace trap)"}};
    for (const auto& [signal, name] : names)
    {
        SCOPED_TRACE(name);
        expectCrashLeavesOneWholeTrace(signal, name, [signal = signal] { ::raise(signal); });
    }
}

// A fatal error of GLib or GTK (g_error, a failed g_assert) stops the
// process with a breakpoint trap; it leaves the same trace as any crash.
TEST(CrashHandler, AGlibFatalErrorLeavesALineABacktraceAndAReport)
{
    expectCrashLeavesOneWholeTrace(
        SIGTRAP, "SIGTRAP (trace trap)", [] { g_error("the cache folder cannot be used"); },
        "the cache folder cannot be used");
}

// Two threads that crash at the same moment: the second must not end the
// process while the first still writes, so every trial leaves one whole
// trace.
TEST(CrashHandler, TwoThreadsCrashingTogetherLeaveOneWholeTrace)
{
    constexpr int trials = 20;
    for (int trial = 0; trial < trials; ++trial)
    {
        SCOPED_TRACE("trial " + std::to_string(trial));
        expectCrashLeavesOneWholeTrace(SIGSEGV, "SIGSEGV (segmentation fault)", [] {
            std::barrier meeting(2);
            const auto crash = [&meeting] {
                meeting.arrive_and_wait();
                ::raise(SIGSEGV);
            };
            std::thread first(crash);
            std::thread second(crash);
            first.join();
            second.join();
        });
        if (HasFailure())
            break;
    }
}

// A stack overflow, on the main thread and on a thread that asked for an
// alternate stack of its own: the handler cannot run on the exhausted stack,
// so the thread must have been given another one.
TEST(CrashHandler, AStackOverflowLeavesALineABacktraceAndAReport)
{
    // The address sanitizer gives every thread an alternate stack of its
    // own; without it, only our code can have given the one the report is
    // written on.
    const auto withoutAlternateStack = [] {
        stack_t none{};
        none.ss_flags = SS_DISABLE;
        ::sigaltstack(&none, nullptr);
    };
    struct Case
    {
        const char* name;
        bool onOwnThread;
    };
    for (const Case& c : {Case{"main thread", false}, Case{"own thread", true}})
    {
        TemporaryFolder folder;
        const std::string log = folder.file("output.log");
        const std::string reports = folder.file("crash-reports");
        EXPECT_EXIT(
            {
                logTo(log);
                withoutAlternateStack();
                // A bounded stack, so that the overflow comes soon even
                // where the stack size is unlimited.
                constexpr rlim_t stackLimit = 8 * 1024 * 1024;
                rlimit limit{};
                ::getrlimit(RLIMIT_STACK, &limit);
                if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > stackLimit)
                {
                    limit.rlim_cur = stackLimit;
                    ::setrlimit(RLIMIT_STACK, &limit);
                }
                app::installCrashHandlers(reports);
                if (!c.onOwnThread)
                    recurseWithoutBound(0);
                std::thread([&withoutAlternateStack] {
                    withoutAlternateStack();
                    if (platform::installAlternateSignalStack())
                        recurseWithoutBound(0);
                }).join();
            },
            testing::KilledBySignal(SIGSEGV), "")
            << c.name;
        SCOPED_TRACE(c.name);
        expectOneWholeTrace(log, reports, "SIGSEGV (segmentation fault)");
    }
}
