#include "app/CrashHandler.h"

#include "app/AppVersion.h"
#include "platform/AlternateSignalStack.h"
#include "platform/SupportDirectory.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace app
{

namespace
{

constexpr int maxFrames = 64;
constexpr std::size_t pathCapacity = 4096;
constexpr std::size_t lineCapacity = pathCapacity + 512;
constexpr long secondsPerDay = 24 * 60 * 60;

// How long a thread that crashes while another writes its trace waits for
// that trace before it ends the process itself. Writing takes milliseconds;
// the deadline only matters should the first thread never finish.
constexpr time_t concurrentCrashDeadlineSeconds = 10;

// Everything the handler reads is prepared before any crash: inside the
// handler nothing may allocate, lock or format through the C library.
char reportPath[pathCapacity] = "";
long utcOffsetSeconds = 0;

static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> crashing{false};

// A line assembled without the C library's formatting; text past the
// capacity is dropped.
struct LineBuffer
{
    char text[lineCapacity];
    std::size_t used = 0;

    void add(const char* part)
    {
        while (*part != '\0' && used < lineCapacity)
            text[used++] = *part++;
    }
    void addNumber(unsigned long value, int width)
    {
        char digits[24];
        int count = 0;
        do
        {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < static_cast<int>(sizeof digits));
        for (int pad = count; pad < width && used < lineCapacity; ++pad)
            text[used++] = '0';
        while (count > 0 && used < lineCapacity)
            text[used++] = digits[--count];
    }
};

const char* signalText(int signal)
{
    switch (signal)
    {
    case SIGSEGV: return "SIGSEGV (segmentation fault)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGABRT: return "SIGABRT (abort)";
    case SIGTRAP: return "SIGTRAP (trace trap)";
    default: return "an unexpected signal";
    }
}

void writeAll(int file, const char* text, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(file, text, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

// "[hh:mm:ss.mmm] [APP] [ERROR] <release> crashed with signal ...; crash
// report <path>; backtrace:", shaped like every other log line.
void composeCrashLine(LineBuffer& line, int signal, bool reportWritten)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long local = ((now.tv_sec + utcOffsetSeconds) % secondsPerDay + secondsPerDay) % secondsPerDay;
    line.add("[");
    line.addNumber(static_cast<unsigned long>(local / 3600), 2);
    line.add(":");
    line.addNumber(static_cast<unsigned long>(local / 60 % 60), 2);
    line.add(":");
    line.addNumber(static_cast<unsigned long>(local % 60), 2);
    line.add(".");
    line.addNumber(static_cast<unsigned long>(now.tv_nsec / 1000000), 3);
    line.add("] [APP] [ERROR] ");
    line.add(crashReportRelease);
    line.add(" crashed with signal ");
    line.add(signalText(signal));
    if (reportWritten)
    {
        line.add("; crash report ");
        line.add(reportPath);
    }
    else
        line.add("; no crash report could be written");
    line.add("; backtrace:\n");
}

void onCrash(int signal)
{
    if (crashing.exchange(true))
    {
        // Another thread is writing its trace, and ending the process now
        // would cut it off. That thread ends the process once its trace is
        // whole; this one waits, and goes on to end it only should that
        // never happen.
        timespec remaining{concurrentCrashDeadlineSeconds, 0};
        while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
        {
        }
    }
    else
    {
        void* frames[maxFrames];
        const int frameCount = ::backtrace(frames, maxFrames);
        const int report =
            reportPath[0] != '\0' ? ::open(reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
        LineBuffer line;
        composeCrashLine(line, signal, report >= 0);
        writeAll(STDOUT_FILENO, line.text, line.used);
        ::backtrace_symbols_fd(frames, frameCount, STDOUT_FILENO);
        if (report >= 0)
        {
            writeAll(report, line.text, line.used);
            ::backtrace_symbols_fd(frames, frameCount, report);
            ::close(report);
        }
    }
    // The default action once the handler returns (the signal stays blocked
    // until then): the process ends as the signal says, with a core dump
    // where the system keeps them.
    struct sigaction defaults{};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    ::sigaction(signal, &defaults, nullptr);
    ::raise(signal);
}

} // namespace

void installCrashHandlers(const std::string& reportFolder)
{
    // The first backtrace loads the unwinder, which is not safe inside a
    // signal handler; after this it is.
    void* frame[1];
    ::backtrace(frame, 1);

    const std::time_t started = std::time(nullptr);
    std::tm local{};
    localtime_r(&started, &local);
    utcOffsetSeconds = local.tm_gmtoff;

    platform::makeDirectories(reportFolder);
    char name[64];
    std::strftime(name, sizeof name, "crash-%Y%m%d-%H%M%S-", &local);
    const std::string path = reportFolder + "/" + name + std::to_string(::getpid()) + ".txt";
    if (path.size() < pathCapacity)
        std::memcpy(reportPath, path.c_str(), path.size() + 1);
    else
        reportPath[0] = '\0';

    platform::installLastingAlternateSignalStack();

    struct sigaction action{};
    action.sa_handler = onCrash;
    // A fault inside the handler itself ends the process at once rather
    // than entering it again.
    sigemptyset(&action.sa_mask);
    for (const int signal : crashSignals)
        sigaddset(&action.sa_mask, signal);
    // On a thread's alternate stack where it has one, so that a stack
    // overflow can still be reported there.
    action.sa_flags = SA_ONSTACK;
    for (const int signal : crashSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace app
