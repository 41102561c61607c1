#include "device/transport/mdns/MdnsConnection.h"

#include "device/transport/mdns/DnsCodec.h"

#include <asio/ip/multicast.hpp>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <system_error>

#include <netinet/in.h>
#include <sys/socket.h>

namespace Corvane
{
namespace
{

// No UDP datagram is larger; some systems report every waiting byte, not just
// the next datagram's, so the buffer is capped here.
constexpr size_t maxDatagramSize = 65536;

} // namespace

MdnsConnection::MdnsConnection(asio::io_context& io, std::string interfaceAddress, const MdnsGroup& group)
    : alive(std::make_shared<std::atomic<bool>>(true)),
      localEndpoint(asio::ip::address_v4::any(), group.port),
      socket(io),
      senderEndpoint(asio::ip::address_v4::any(), 0),
      retryTimer(io)
{
    opened = open(interfaceAddress, group);
    if (opened)
        startReceive();
}

MdnsConnection::~MdnsConnection()
{
    alive->store(false);
    asio::error_code ignored;
    retryTimer.cancel();
    socket.cancel(ignored);
    socket.close(ignored);
}

bool MdnsConnection::open(const std::string& interfaceAddress, const MdnsGroup& group)
{
    asio::error_code error;
    auto fail = [&](const char* step) {
        std::cerr << "MdnsConnection: " << step << " failed: " << error.message() << std::endl;
        asio::error_code ignored;
        if (socket.is_open())
            socket.close(ignored);
        return false;
    };

    asio::ip::address_v4 interface = asio::ip::address_v4::any();
    if (!interfaceAddress.empty())
    {
        interface = asio::ip::make_address_v4(interfaceAddress, error);
        if (error)
            return fail("interface address");
    }
    const auto groupAddress = asio::ip::make_address_v4(group.address, error);
    if (error)
        return fail("multicast group address");
    groupEndpoint = asio::ip::udp::endpoint(groupAddress, group.port);

    socket.open(asio::ip::udp::v4(), error);
    if (error)
        return fail("open");
    // Every connection binds the same port, one per interface.
    socket.set_option(asio::socket_base::reuse_address(true), error);
    if (error)
        return fail("reuse_address");
    if (!interfaceAddress.empty())
    {
        socket.set_option(asio::ip::multicast::outbound_interface(interface), error);
        if (error)
            return fail("outbound_interface");
    }
    socket.bind(localEndpoint, error);
    if (error)
        return fail("bind");
    socket.set_option(asio::ip::multicast::join_group(groupAddress, interface), error);
    if (error)
        return fail("join_group");
    return true;
}

void MdnsConnection::addListener(MdnsListener* listener)
{
    std::lock_guard<std::mutex> guard(listenersMutex);
    listeners.insert(listener);
}

void MdnsConnection::removeListener(MdnsListener* listener)
{
    std::lock_guard<std::mutex> guard(listenersMutex);
    listeners.erase(listener);
}

void MdnsConnection::startReceive()
{
    senderEndpoint = asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0);
    socket.async_wait(asio::socket_base::wait_read, [this, token = alive](const asio::error_code& error) {
        if (!token->load())
            return;
        receive(error);
    });
}

void MdnsConnection::retryReceiveLater()
{
    // A timer, not a sleep: every connection shares the I/O thread, and a
    // sleeping completion would keep the others from receiving.
    retryTimer.expires_after(receiveRetryDelay);
    retryTimer.async_wait([this, token = alive](const asio::error_code& error) {
        if (error || !token->load())
            return;
        startReceive();
    });
}

void MdnsConnection::receive(const asio::error_code& error)
{
    if (!alive->load())
        return;

    if (error)
    {
        // A closed socket has nothing more to wait for; any other error may
        // pass, so the connection listens again after a pause instead of
        // going deaf for good.
        if (!socket.is_open())
            return;
        std::cerr << "MdnsConnection::receive asio error: " << error.message() << std::flush;
        retryReceiveLater();
        return;
    }

    asio::error_code availableError;
    const size_t waiting = socket.available(availableError);
    if (availableError)
    {
        std::cerr << "MdnsConnection::receive asio error: " << availableError.message() << std::flush;
        retryReceiveLater();
        return;
    }

    // Sized from the bytes waiting, so no datagram is cut. The read never
    // blocks: a readiness that has gone by the time of the read must not hold
    // up the I/O thread that every connection shares.
    std::vector<uint8_t> datagram(std::clamp<size_t>(waiting, 1, maxDatagramSize), 0);
    sockaddr_in source{};
    socklen_t sourceLength = sizeof source;
    const ssize_t received = ::recvfrom(socket.native_handle(), datagram.data(), datagram.size(), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&source), &sourceLength);
    if (received < 0)
    {
        const int code = errno;
        if (code != EAGAIN && code != EWOULDBLOCK && code != EINTR)
        {
            std::cerr << "MdnsConnection::receive asio error: " << std::system_category().message(code)
                      << std::flush;
            retryReceiveLater();
            return;
        }
        datagram.clear();
    }
    else
    {
        datagram.resize(static_cast<size_t>(received));
        senderEndpoint = asio::ip::udp::endpoint(asio::ip::address_v4(ntohl(source.sin_addr.s_addr)),
                                                 ntohs(source.sin_port));
    }

    if (!datagram.empty())
        deliver(datagram);

    if (alive->load())
        startReceive();
}

void MdnsConnection::deliver(const std::vector<uint8_t>& datagram)
{
    const auto message = decodeDnsMessage(datagram);
    if (!message)
        return;

    std::lock_guard<std::mutex> guard(listenersMutex);
    for (MdnsListener* listener : listeners)
    {
        // A listener that throws must not stop this connection's receiving
        // nor keep the message from the others.
        try
        {
            DnsMessage copy = *message;
            listener->onMdnsRecords(copy);
        }
        catch (const std::exception& e)
        {
            std::cerr << "MdnsConnection: listener failed: " << e.what() << std::endl;
        }
        catch (...)
        {
            std::cerr << "MdnsConnection: listener failed" << std::endl;
        }
    }
}

void MdnsConnection::sendQuery(const DnsMessage& message)
{
    if (!opened)
        return;
    try
    {
        const auto bytes = encodeDnsMessage(message);
        socket.send_to(asio::buffer(bytes), groupEndpoint);
    }
    catch (const std::exception& e)
    {
        std::cout << "Lost/changed network interface " << e.what() << std::endl;
    }
}

} // namespace Corvane
