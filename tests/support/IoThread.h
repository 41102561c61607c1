#pragma once

#include <asio.hpp>

#include <thread>

// Runs an I/O context on its own thread, as the manager's I/O threads do.
// Sockets on it are destroyed only after stop(), as in the manager.
class IoThread
{
public:
    IoThread() : work(asio::make_work_guard(io)), thread([this] { io.run(); }) {}
    ~IoThread() { stop(); }

    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    void stop()
    {
        work.reset();
        io.stop();
        if (thread.joinable())
            thread.join();
    }

    asio::io_context io;

private:
    asio::executor_work_guard<asio::io_context::executor_type> work;
    std::thread thread;
};
