#pragma once

// The floor of a round trip over UDP: the same datagrams echoed between two
// sockets on 127.0.0.1 served the way the sessions are served (an I/O
// thread each, the sender waiting on a condition variable), with no
// session protocol at all.

#include <asio.hpp>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace BenchFloor
{

// Two UDP sockets on 127.0.0.1, each served by an I/O thread of its own: B
// sends every datagram back, A counts what returns and wakes the sender.
class RawUdpEcho
{
public:
    static constexpr auto deadline = std::chrono::milliseconds(2000);

    RawUdpEcho()
    {
        const asio::ip::udp::endpoint any(asio::ip::make_address_v4("127.0.0.1"), 0);
        for (auto* side : {&a, &b})
        {
            side->socket.open(asio::ip::udp::v4());
            side->socket.bind(any);
            side->socket.set_option(asio::socket_base::receive_buffer_size(1 << 20));
        }
        receive(a, false);
        receive(b, true);
        for (auto* side : {&a, &b})
            side->thread = std::thread([side] { side->io.run(); });
    }

    ~RawUdpEcho()
    {
        for (auto* side : {&a, &b})
        {
            side->work.reset();
            side->io.stop();
            side->thread.join();
        }
    }

    // Sends the datagrams from A and waits until B has sent all of them back.
    bool roundTrip(const std::vector<std::vector<uint8_t>>& datagrams)
    {
        const size_t target = returned + datagrams.size();
        const auto to = b.socket.local_endpoint();
        for (const auto& datagram : datagrams)
            a.socket.send_to(asio::buffer(datagram), to);
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, deadline, [&] { return returned >= target; });
    }

private:
    struct Side
    {
        asio::io_context io;
        asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
        asio::ip::udp::socket socket{io};
        std::array<uint8_t, 8192> buffer{};
        asio::ip::udp::endpoint from;
        std::thread thread;
    };

    void receive(Side& side, bool echo)
    {
        side.socket.async_receive_from(asio::buffer(side.buffer), side.from,
                                       [this, &side, echo](const asio::error_code& error, size_t size) {
                                           if (error)
                                               return;
                                           if (echo)
                                           {
                                               asio::error_code ignored;
                                               side.socket.send_to(asio::buffer(side.buffer.data(), size), side.from,
                                                                   0, ignored);
                                           }
                                           else
                                           {
                                               {
                                                   std::lock_guard<std::mutex> guard(mutex);
                                                   ++returned;
                                               }
                                               changed.notify_all();
                                           }
                                           receive(side, echo);
                                       });
    }

    Side a;
    Side b;
    std::mutex mutex;
    std::condition_variable changed;
    size_t returned = 0;
};

} // namespace BenchFloor
