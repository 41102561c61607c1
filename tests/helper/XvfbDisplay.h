#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// An X server of the test's own on a free display (Xvfb picks the number
// and tells it through a pipe), listening on no network socket. It runs
// without the sanitizer variables the tests set for the program and its
// web process: Xvfb's own leaks are not ours to report.
class XvfbDisplay
{
public:
    static constexpr std::chrono::seconds startDeadline{20};

    XvfbDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::string fdText = std::to_string(fds[1]);
        // Started through setpriv so that the kernel ends the server when
        // the thread that started it dies: a test process that crashes runs
        // no destructor.
        const char* argv[] = {"setpriv", "--pdeathsig", "TERM",   "--",           "/usr/bin/Xvfb", "-displayfd",
                              fdText.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",  nullptr};
        std::vector<std::string> keep;
        for (char** e = environ; *e; ++e)
        {
            std::string entry = *e;
            if (entry.rfind("LD_PRELOAD=", 0) == 0 || entry.rfind("ASAN_OPTIONS=", 0) == 0 ||
                entry.rfind("LSAN_OPTIONS=", 0) == 0 || entry.rfind("UBSAN_OPTIONS=", 0) == 0)
                continue;
            keep.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& entry : keep)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        posix_spawn_file_actions_adddup2(&actions, devNull, 1);
        posix_spawn_file_actions_adddup2(&actions, devNull, 2);
        int spawned = posix_spawn(&pid, "/usr/bin/setpriv", &actions, nullptr, const_cast<char**>(argv), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(devNull);
        close(fds[1]);
        if (spawned != 0)
        {
            pid = 0;
            close(fds[0]);
            return;
        }
        std::string number;
        auto until = std::chrono::steady_clock::now() + startDeadline;
        while (std::chrono::steady_clock::now() < until)
        {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1)
                break;
            if (c == '\n')
            {
                display = ":" + number;
                break;
            }
            number += c;
        }
        close(fds[0]);
    }

    ~XvfbDisplay()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& name() const { return display; }

private:
    pid_t pid = 0;
    std::string display;
};
