/*
 * Binds a listening socket to a loopback port the system picks, then starts one thread that
 * accepts, answers and closes connections in turn until the destructor clears the running flag.
 * Tests register answers per path from their own thread. The answers map is shared with the
 * serving thread under a mutex, and each request works on its own copy of its answer. The port and
 * the number of parsed requests can be read at any time.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 for download tests. Each path has a
// canned answer; a path marked hang is accepted and never answered, one
// marked trickle answers slowly without end. One
// connection at a time; every wait is a poll with a short slice, and the
// destructor stops the thread.
class LoopbackHttpServer
{
public:
    // How one path is answered: status, body and extra headers make a normal response. The hang
    // flag is checked before trickle, and either one leaves status, body and headers unused.
    struct Answer
    {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        bool hang = false;
        // Announce a large body and send it a little at a time, for ever.
        bool trickle = false;
    };

    // The longest single wait in poll or in a hang. Trickle sleeps four slices (200 ms) between
    // writes, so the destructor may wait up to about that long for the thread.
    static constexpr int pollSliceMs = 50;

    LoopbackHttpServer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener < 0)
            throw std::runtime_error("no socket");
        int yes = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, and getsockname below reads back which one it
        // chose.
        address.sin_port = 0;
        // Clients that connect while one connection is being handled wait in the backlog of 8.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 8) != 0)
            throw std::runtime_error("cannot listen on loopback");
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        portNumber = ntohs(address.sin_port);
        // Started last, once the listener is listening and portNumber is set, because serve polls
        // the listener at once.
        thread = std::thread([this] { serve(); });
    }

    ~LoopbackHttpServer()
    {
        // The thread notices the cleared flag after at most one poll, hang or trickle sleep. The
        // listener is closed only after join, so the thread never polls a closed descriptor.
        running = false;
        thread.join();
        ::close(listener);
    }

    // Replaces any earlier answer for the same path. It applies from the next request on, because
    // handle copies the answer at lookup time.
    void answer(const std::string& path, Answer reply)
    {
        std::lock_guard<std::mutex> guard(mutex);
        answers[path] = std::move(reply);
    }

    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(portNumber) + path;
    }
    int port() const { return portNumber; }
    // Counts every request whose header was read, including 404s, hangs and trickles. Clients that
    // close or stall before the blank line are not counted.
    int requests() const { return requestCount.load(); }

private:
    // Returns true when poll reports readiness, which includes hang-up or error, left for the
    // following accept or recv to notice. Returns false on a poll error or once running is
    // cleared; timeouts just loop.
    bool waitReadable(int fd)
    {
        pollfd entry{fd, POLLIN, 0};
        while (running)
        {
            const int ready = ::poll(&entry, 1, pollSliceMs);
            if (ready > 0)
                return true;
            if (ready < 0)
                return false;
        }
        return false;
    }

    void serve()
    {
        while (running)
        {
            // A false here means shutdown or a poll error, and the loop condition decides which.
            if (!waitReadable(listener))
                continue;
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            // Handled to the end before the next accept, so a hanging path blocks every other
            // client until shutdown.
            handle(connection);
            ::close(connection);
        }
    }

    void handle(int connection)
    {
        std::string request;
        char buffer[1024];
        // Reads until the blank line that ends the headers, or until 16384 bytes; any request body
        // is left unread.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384)
        {
            if (!waitReadable(connection))
                return;
            const auto count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(count));
        }
        ++requestCount;
        // For "GET /file?x=1 HTTP/1.1" the spaces are at 3 and 13, so substr gives "/file?x=1",
        // and the query cut leaves "/file".
        const auto firstSpace = request.find(' ');
        const auto secondSpace = request.find(' ', firstSpace + 1);
        std::string path = request.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        path = path.substr(0, path.find('?'));

        // Paths with no registered answer get a 404 with a short body.
        Answer reply{404, "not here", {}, false};
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (auto found = answers.find(path); found != answers.end())
                reply = found->second;
        }
        if (reply.hang)
        {
            while (running) // keep the connection open, say nothing
                std::this_thread::sleep_for(std::chrono::milliseconds(pollSliceMs));
            return;
        }
        if (reply.trickle)
        {
            // The announced length is far more than is ever sent, so the client keeps waiting for
            // the rest of the body.
            const std::string head = "HTTP/1.1 200 Slow\r\nContent-Length: 1000000\r\n\r\n";
            if (::send(connection, head.data(), head.size(), MSG_NOSIGNAL) <= 0)
                return;
            const std::string chunk(200, 'x');
            // 200 bytes every 200 ms, about 1 KB/s, until a send fails because the client closed,
            // or until shutdown.
            while (running && ::send(connection, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(4 * pollSliceMs));
            return;
        }
        std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " Canned\r\n";
        // Connection: close matches serve, which closes the socket after each reply.
        response += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
        for (const auto& [name, value] : reply.headers)
            response += name + ": " + value + "\r\n";
        response += "\r\n" + reply.body;
        std::size_t sent = 0;
        // Loops over partial sends. MSG_NOSIGNAL turns a closed peer into a failed send here
        // instead of a SIGPIPE.
        while (sent < response.size())
        {
            const auto count = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
                return;
            sent += static_cast<std::size_t>(count);
        }
    }

    int listener = -1;
    int portNumber = 0;
    // Cleared only by the destructor; every wait loop in the serving thread checks it.
    std::atomic<bool> running{true};
    std::atomic<int> requestCount{0};
    // Guards answers, which is written by answer() on the test's thread and read by handle on the
    // serving thread.
    std::mutex mutex;
    std::map<std::string, Answer> answers;
    std::thread thread;
};
