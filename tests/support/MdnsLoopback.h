#pragma once

// Multicast DNS on the loopback interface only: every socket here joins the
// group on 127.0.0.1 and sends through it, on a port of its own, so tests run
// side by side and nothing leaves the computer.

#include "device/transport/mdns/DnsCodec.h"
#include "device/transport/mdns/MdnsListener.h"
#include "device/transport/mdns/MdnsSettings.h"

#include <asio.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <netinet/in.h>
#endif

namespace MdnsTest
{

using namespace std::chrono_literals;

inline constexpr const char* loopbackInterface = "127.0.0.1";
// Long enough for a loaded machine; a working run takes milliseconds.
inline constexpr auto arrivalDeadline = 5s;

// A group on a port that no other test can have while this object lives, so
// parallel tests neither hear each other nor find their port taken. The port
// comes from binding a socket of its own to port 0 without SO_REUSEADDR, so
// it is one that nothing else holds; the socket stays bound, and only then
// allows SO_REUSEADDR: the group's members (which all set it) can join, while
// a socket that another test binds to port 0 cannot be given it. Keep the
// object (not a copy of its group) for as long as the group is used.
class LoopbackGroup : public Corvane::MdnsGroup
{
public:
    LoopbackGroup() : holder(io, asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0))
    {
        address = "224.0.0.251";
        port = holder.local_endpoint().port();
        holder.set_option(asio::socket_base::reuse_address(true));
#if defined(__linux__) && defined(IP_MULTICAST_ALL)
        // It joins no group; nor should it receive what the members joined.
        const int off = 0;
        ::setsockopt(holder.native_handle(), IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
#endif
    }
    LoopbackGroup(const LoopbackGroup&) = delete;
    LoopbackGroup& operator=(const LoopbackGroup&) = delete;

private:
    asio::io_context io;
    asio::ip::udp::socket holder;
};

inline LoopbackGroup loopbackGroup()
{
    return LoopbackGroup();
}

inline Corvane::MdnsSettings loopbackSettings(const Corvane::MdnsGroup& group)
{
    return Corvane::MdnsSettings{group, std::vector<std::string>{loopbackInterface}};
}

// A multicast peer on loopback with its own I/O thread: records every
// datagram and, when it sees the RTP-MIDI query, answers with its packets.
class Responder
{
public:
    explicit Responder(const Corvane::MdnsGroup& group, std::vector<std::vector<uint8_t>> answers = {})
        : answers(std::move(answers)), socket(io), groupEndpoint(asio::ip::make_address_v4(group.address), group.port)
    {
        const auto loopback = asio::ip::make_address_v4(loopbackInterface);
        socket.open(asio::ip::udp::v4());
        socket.set_option(asio::socket_base::reuse_address(true));
        socket.set_option(asio::ip::multicast::outbound_interface(loopback));
        socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), group.port));
        socket.set_option(asio::ip::multicast::join_group(groupEndpoint.address().to_v4(), loopback));
        receiveNext();
        thread = std::thread([this] { io.run(); });
    }

    ~Responder()
    {
        io.stop();
        thread.join();
    }

    void send(const std::vector<uint8_t>& bytes) { socket.send_to(asio::buffer(bytes), groupEndpoint); }

    // Waits until some datagram satisfies the test; false at the deadline.
    bool waitForDatagram(const std::function<bool(const std::vector<uint8_t>&)>& test)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, arrivalDeadline, [&] {
            for (const auto& d : datagrams)
                if (test(d))
                    return true;
            return false;
        });
    }

    bool waitForQuery()
    {
        const auto query = Corvane::encodeDnsMessage(Corvane::mdnsQuery);
        return waitForDatagram([&](const std::vector<uint8_t>& d) { return d == query; });
    }

    size_t queriesSeen()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return queries;
    }

private:
    void receiveNext()
    {
        buffer.assign(9000, 0);
        socket.async_receive_from(asio::buffer(buffer), sender, [this](const asio::error_code& error, size_t size) {
            if (error)
                return;
            buffer.resize(size);
            const bool isQuery = buffer == Corvane::encodeDnsMessage(Corvane::mdnsQuery);
            {
                std::lock_guard<std::mutex> guard(mutex);
                datagrams.push_back(buffer);
                if (isQuery)
                    ++queries;
            }
            changed.notify_all();
            if (isQuery)
                for (const auto& answer : answers)
                    socket.send_to(asio::buffer(answer), groupEndpoint);
            receiveNext();
        });
    }

    std::vector<std::vector<uint8_t>> answers;
    asio::io_context io;
    asio::ip::udp::socket socket;
    asio::ip::udp::endpoint groupEndpoint;
    asio::ip::udp::endpoint sender;
    std::vector<uint8_t> buffer;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> datagrams;
    size_t queries = 0;
    std::thread thread;
};

// Whether multicast loops back on 127.0.0.1 here; tests skip when it does not,
// rather than use a real interface.
inline bool loopbackMulticastWorks()
{
    try
    {
        const auto group = loopbackGroup();
        Responder a(group);
        Responder b(group);
        const std::vector<uint8_t> ping = {'p', 'i', 'n', 'g'};
        a.send(ping);
        return b.waitForDatagram([&](const std::vector<uint8_t>& d) { return d == ping; });
    }
    catch (const std::exception&)
    {
        return false;
    }
}

#define SKIP_WITHOUT_LOOPBACK_MULTICAST()                                                                   \
    do                                                                                                      \
    {                                                                                                       \
        if (!MdnsTest::loopbackMulticastWorks())                                                            \
            GTEST_SKIP() << "multicast does not loop back on 127.0.0.1 here; this test uses no other interface"; \
    } while (false)

// Collects the messages a connection or manager hands on.
class RecordingListener : public Corvane::MdnsListener
{
public:
    std::function<void(const Corvane::DnsMessage&)> onMessage;

    void onMdnsRecords(const Corvane::DnsMessage& message) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            messages.push_back(message);
        }
        changed.notify_all();
        if (onMessage)
            onMessage(message);
    }

    bool waitForCount(size_t count, std::chrono::milliseconds deadline = arrivalDeadline)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, deadline, [&] { return messages.size() >= count; });
    }

    std::vector<Corvane::DnsMessage> taken()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return messages;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Corvane::DnsMessage> messages;
};

} // namespace MdnsTest
