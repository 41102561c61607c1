#include "AppTestSupport.h"
#include "ProgramHarness.h"

#include "app/CrashHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace AppTest;

// Each crash signal, raised in a child process whose standard output is a
// log file: the child ends by that signal and leaves the line, a backtrace
// and a crash report with the same.
TEST(CrashHandler, EachCrashSignalLeavesALineABacktraceAndAReport)
{
    const std::pair<int, std::string> names[] = {{SIGSEGV, "SIGSEGV (segmentation fault)"},
                                                 {SIGBUS, "SIGBUS (bus error)"},
                                                 {SIGILL, "SIGILL (illegal instruction)"},
                                                 {SIGFPE, "SIGFPE (arithmetic error)"},
                                                 {SIGABRT, "SIGABRT (abort)"}};
    for (const auto& [signal, name] : names)
    {
        TemporaryFolder folder;
        const std::string log = folder.file("output.log");
        const std::string reports = folder.file("crash-reports");
        EXPECT_EXIT(
            {
                const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ::dup2(file, STDOUT_FILENO);
                app::installCrashHandlers(reports);
                ::raise(signal);
            },
            testing::KilledBySignal(signal), "")
            << name;

        const std::string written = fileText(log);
        const std::string line = "[APP] [ERROR] LumaretX@2.6.0+20261005 crashed with signal " + name + "; crash report ";
        const std::size_t at = written.find(line);
        ASSERT_NE(at, std::string::npos) << name << "\n" << written;
        EXPECT_EQ(written.find("] [APP]"), 13u) << written;
        const std::size_t pathStart = at + line.size();
        const std::string report = written.substr(pathStart, written.find("; backtrace:\n", pathStart) - pathStart);
        ASSERT_EQ(std::filesystem::path(report).parent_path(), reports) << report;
        // The handler's own frame is in this program.
        EXPECT_NE(written.find("test_app", pathStart), std::string::npos) << written;
        EXPECT_EQ(fileText(report), written) << report;
    }
}
