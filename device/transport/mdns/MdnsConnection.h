#pragma once

#include "device/transport/mdns/DnsMessage.h"
#include "device/transport/mdns/MdnsListener.h"
#include "device/transport/mdns/MdnsSettings.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace Corvane
{

// One multicast-DNS socket on one IPv4 interface: bound to the group's port on
// every address, joined to the group on that interface, receiving for as long
// as it lives and sending queries on request. Receive completions run on the
// thread that runs the I/O context.
class MdnsConnection
{
public:
    // Opens, configures, binds and joins the socket, and starts receiving
    // when that worked. A failing step is written to standard error and
    // leaves the connection closed (isOpen false); it does not throw. An
    // empty interface text means the system's default interface.
    MdnsConnection(asio::io_context& io, std::string interfaceAddress, const MdnsGroup& group);
    ~MdnsConnection();

    MdnsConnection(const MdnsConnection&) = delete;
    MdnsConnection& operator=(const MdnsConnection&) = delete;

    bool isOpen() const { return opened; }

    // The connection does not own its listeners.
    void addListener(MdnsListener* listener);
    void removeListener(MdnsListener* listener);

    // Encodes the message and sends it to the group, synchronously. Does
    // nothing on a closed connection; a failure (the interface has gone, for
    // one) is written to standard output and the query is skipped.
    void sendQuery(const DnsMessage& message);

    // Completion of the wait for a readable socket.
    void receive(const asio::error_code& error);

private:
    // How long a connection pauses after a receive error before it waits
    // again; long enough not to spin on a persistent error, short enough
    // that a passing one costs little.
    static constexpr std::chrono::seconds receiveRetryDelay{1};

    bool open(const std::string& interfaceAddress, const MdnsGroup& group);
    void startReceive();
    void retryReceiveLater();
    void deliver(const std::vector<uint8_t>& datagram);

    // Shared with every pending completion, so a completion that runs after
    // the connection has gone sees false and touches nothing.
    std::shared_ptr<std::atomic<bool>> alive;
    bool opened = false;
    std::unordered_set<MdnsListener*> listeners;
    std::mutex listenersMutex;
    asio::ip::udp::endpoint localEndpoint;
    asio::ip::udp::socket socket;
    asio::ip::udp::endpoint senderEndpoint;
    asio::ip::udp::endpoint groupEndpoint;
    asio::steady_timer retryTimer;

    friend struct MdnsConnectionTestAccess;
};

} // namespace Corvane
