#pragma once

// Runs the real program on an X server of the test's own, with its support
// folder, UI folder and helper module named through the environment, and
// reads its log as it grows.

#include "AppTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace AppTest
{

// How long the program may take to come up, to find the simulated
// interfaces, and to go once asked to.
constexpr std::chrono::seconds programStartDeadline{90};
constexpr std::chrono::seconds programStopDeadline{20};
constexpr std::chrono::seconds childrenGoneDeadline{10};
constexpr std::chrono::milliseconds logPollInterval{50};

// The processes whose parent is pid, and theirs, found through /proc.
inline std::set<pid_t> descendantsOf(pid_t root)
{
    std::set<pid_t> found;
    bool grew = true;
    while (grew)
    {
        grew = false;
        DIR* proc = opendir("/proc");
        if (!proc)
            return found;
        while (dirent* entry = readdir(proc))
        {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0 || found.contains(pid))
                continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const std::size_t close = text.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(text.substr(close + 2));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == root || found.contains(parent))
            {
                found.insert(pid);
                grew = true;
            }
        }
        closedir(proc);
    }
    return found;
}

// True when the process is gone (or only a zombie is left of it).
inline bool processGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// When the process started (clock ticks after boot), or 0 when it is gone:
// a pid with another start time is another process.
inline unsigned long long processStartTime(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Fields after the command: state is the third of the line, start time
    // the twenty-second.
    std::istringstream rest(text.substr(close + 2));
    std::string skipped;
    for (int field = 3; field < 22; ++field)
        rest >> skipped;
    unsigned long long started = 0;
    rest >> started;
    return started;
}

class ProgramRun
{
public:
    // Files the program's standard output and error go to; empty: the test's own.
    struct Output
    {
        std::string standardOutput;
        std::string standardError;
    };

    // environment: "NAME=value" entries added to (or replacing) the test's own.
    ProgramRun(const std::string& program, const std::vector<std::string>& environment, const Output& output = {})
    {
        std::vector<std::string> entries;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const auto& wanted : environment)
                replaced = replaced || wanted.substr(0, wanted.find('=')) == name;
            if (!replaced)
                entries.push_back(entry);
        }
        entries.insert(entries.end(), environment.begin(), environment.end());
        std::vector<char*> envp;
        for (auto& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        // A test process that crashes runs no destructor; the kernel then
        // ends the program (and with its connection gone, its web process).
        std::string programCopy = program;
        std::string wrapper = "/usr/bin/setpriv";
        std::string deathSignal[] = {"--pdeathsig", "KILL", "--"};
        char* argv[] = {wrapper.data(),        deathSignal[0].data(), deathSignal[1].data(),
                        deathSignal[2].data(), programCopy.data(),    nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (const auto& [descriptor, path] :
             {std::pair{STDOUT_FILENO, output.standardOutput}, std::pair{STDERR_FILENO, output.standardError}})
            if (!path.empty())
                posix_spawn_file_actions_addopen(&actions, descriptor, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid, wrapper.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }

    // Whatever the test's outcome, nothing the run started outlives it: the
    // program if it still runs, and every process it started (its web and
    // network processes), which a killed program cannot end by itself.
    ~ProgramRun()
    {
        if (pid <= 0)
            return;
        if (!exited)
        {
            noteChildren();
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        const auto goneBy = std::chrono::steady_clock::now() + childrenGoneDeadline;
        for (const auto& [child, started] : children)
        {
            const auto stillThatChild = [&, child = child, started = started] {
                return started != 0 && !processGone(child) && processStartTime(child) == started;
            };
            if (!stillThatChild())
                continue;
            ::kill(child, SIGKILL);
            while (stillThatChild() && std::chrono::steady_clock::now() < goneBy)
                std::this_thread::sleep_for(logPollInterval);
        }
    }

    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    pid_t id() const { return pid; }

    // Sends the signal and waits for the exit; the exit code, or -1 when it
    // did not end in time (it is then killed) or ended by a signal.
    int stop(int signal = SIGTERM)
    {
        const auto status = signalAndWait(signal);
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

    // Sends the signal and waits for the end; the wait status, or nothing
    // when it did not end in time (it is then killed).
    std::optional<int> signalAndWait(int signal)
    {
        if (pid <= 0)
            return std::nullopt;
        noteChildren();
        ::kill(pid, signal);
        const auto until = std::chrono::steady_clock::now() + programStopDeadline;
        int status = 0;
        while (std::chrono::steady_clock::now() < until)
        {
            if (::waitpid(pid, &status, WNOHANG) == pid)
            {
                exited = true;
                return status;
            }
            std::this_thread::sleep_for(logPollInterval);
        }
        return std::nullopt;
    }

    bool running()
    {
        if (pid <= 0 || exited)
            return false;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
        {
            exited = true;
            return false;
        }
        return true;
    }

private:
    // Once the program has ended its children belong to init and can no
    // longer be found through it, so they are noted while it runs.
    void noteChildren()
    {
        for (const pid_t child : descendantsOf(pid))
            children.emplace(child, processStartTime(child));
    }

    pid_t pid = 0;
    bool exited = false;
    std::map<pid_t, unsigned long long> children;
};

// The whole text of a file, or empty.
inline std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits until the file holds text; false when the deadline passed or the
// program ended first.
inline bool waitForText(const std::string& path, const std::string& text, std::chrono::milliseconds deadline,
                        ProgramRun* program = nullptr)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until)
    {
        if (fileText(path).find(text) != std::string::npos)
            return true;
        if (program && !program->running())
            return fileText(path).find(text) != std::string::npos;
        std::this_thread::sleep_for(logPollInterval);
    }
    return false;
}

// A picture of the whole screen, saved as a binary PPM; the number of
// different colours in it (0 when the screen could not be read).
inline std::size_t saveScreenshot(const std::string& display, const std::string& path)
{
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return 0;
    const Window root = DefaultRootWindow(connection);
    XWindowAttributes attributes{};
    XGetWindowAttributes(connection, root, &attributes);
    XImage* image = XGetImage(connection, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    std::set<unsigned long> colours;
    if (image)
    {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << attributes.width << " " << attributes.height << "\n255\n";
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const unsigned long pixel = XGetPixel(image, x, y);
                colours.insert(pixel);
                const char rgb[3] = {static_cast<char>((pixel >> 16) & 0xFF), static_cast<char>((pixel >> 8) & 0xFF),
                                     static_cast<char>(pixel & 0xFF)};
                out.write(rgb, 3);
            }
        XDestroyImage(image);
    }
    XCloseDisplay(connection);
    return colours.size();
}

} // namespace AppTest
