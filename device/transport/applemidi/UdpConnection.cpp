/*
 * Buffers datagrams received for one remote port until the AppleMIDI engine reads them, and hands
 * the engine's outgoing packets to the owner's send function. Incoming datagrams sit in a deque,
 * either copied (enqueue) or borrowing the receiver's buffer (enqueueBorrowed) until keepUnread
 * copies their unread tail. Reads consume the front datagram through its readPosition, and
 * nextDatagramSize discards a fully read front before reporting the next one. remoteIP and
 * remotePort describe the front datagram, so they are meaningful only while one is queued. Writes
 * collect in output until sendBuffered sends and clears them.
 */
#include "device/transport/applemidi/UdpConnection.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace Corvane
{

appleMidi::IpAddress parseIpv4Octets(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, '.'))
        parts.push_back(part);
    if (parts.size() != 4)
        throw std::runtime_error("bad number of octets for ip address");
    appleMidi::IpAddress address{};
    for (size_t i = 0; i < 4; ++i)
        address[i] = static_cast<uint8_t>(std::stoi(parts[i], nullptr, 10) & 0xFF);
    return address;
}

// The dotted text is formatted once here, so each sendBuffered call reuses it instead of
// rebuilding it.
UdpConnection::UdpConnection(const appleMidi::IpAddress& remoteAddress, uint16_t remotePort, PortType type,
                             SendFunction send)
    : address(remoteAddress),
      port(remotePort),
      addressText(fmt::format("{}.{}.{}.{}", remoteAddress[0], remoteAddress[1], remoteAddress[2], remoteAddress[3])),
      type(type),
      send(std::move(send))
{
}

void UdpConnection::enqueue(std::string sourceAddress, uint16_t sourcePort, const uint8_t* data, size_t size)
{
    QueuedDatagram datagram;
    datagram.sourceAddress = std::move(sourceAddress);
    datagram.sourcePort = sourcePort;
    if (size > 0)
        datagram.bytes.assign(data, data + size);
    queue.push_back(std::move(datagram));
}

void UdpConnection::enqueueBorrowed(const appleMidi::IpAddress& source, uint16_t sourcePort, const uint8_t* data,
                                    size_t size)
{
    QueuedDatagram datagram;
    datagram.sourcePort = sourcePort;
    datagram.sourceIsOctets = true;
    datagram.sourceOctets = source;
    // With size 0, borrowed stays null, so the datagram counts as a copied, empty one and
    // keepUnread skips it.
    if (size > 0)
    {
        datagram.borrowed = data;
        datagram.borrowedSize = size;
    }
    queue.push_back(std::move(datagram));
}

void UdpConnection::keepUnread()
{
    for (auto& datagram : queue)
    {
        if (datagram.borrowed == nullptr)
            continue;
        // What was read is gone for good; only the rest is kept.
        const size_t from = std::min(datagram.readPosition, datagram.borrowedSize);
        datagram.bytes.assign(datagram.borrowed + from, datagram.borrowed + datagram.borrowedSize);
        datagram.readPosition -= from;
        datagram.borrowed = nullptr;
        datagram.borrowedSize = 0;
    }
}

size_t UdpConnection::nextDatagramSize()
{
    if (queue.empty())
        return 0;
    // Only a fully read front is dropped, and the result is the next datagram's whole size, not
    // what is left of it: a 50-byte front with 20 bytes read reports 50.
    if (queue.front().readPosition >= queue.front().size())
        queue.pop_front();
    return queue.empty() ? 0 : queue.front().size();
}

size_t UdpConnection::available() const
{
    // Looks only at the front datagram, so a drained front reads as 0 until nextDatagramSize pops
    // it.
    if (queue.empty() || queue.front().readPosition >= queue.front().size())
        return 0;
    return queue.front().size() - queue.front().readPosition;
}

size_t UdpConnection::readBytes(uint8_t* buffer, size_t max)
{
    if (queue.empty())
    {
        std::puts("no packets available for reading");
        return 0;
    }
    auto& front = queue.front();
    // Reads never move readPosition past size(), and this check keeps the subtraction below from
    // wrapping.
    if (front.readPosition > front.size())
        throw std::runtime_error("bytesLeft is negative");
    // A partial read leaves the rest for later: with 40 bytes left and max 16, it copies 16 and
    // leaves 24.
    const size_t count = std::min(front.size() - front.readPosition, max);
    if (count > 0)
        std::memcpy(buffer, front.data() + front.readPosition, count);
    front.readPosition += count;
    return count;
}

// The span points into the front datagram's own storage, either its bytes or the borrowed buffer.
// It stays valid only until that datagram is popped or its storage changes. An empty queue yields
// an empty span and still returns true.
bool UdpConnection::readInPlace(size_t max, std::span<const uint8_t>& bytes)
{
    bytes = {};
    if (queue.empty())
        return true;
    auto& front = queue.front();
    if (front.readPosition > front.size())
        throw std::runtime_error("bytesLeft is negative");
    const size_t count = std::min(front.size() - front.readPosition, max);
    bytes = std::span<const uint8_t>(front.data() + front.readPosition, count);
    front.readPosition += count;
    return true;
}

appleMidi::IpAddress UdpConnection::remoteIP() const
{
    if (queue.empty())
        throw std::runtime_error("tried to get remoteIP() when no incoming packets\n");
    if (queue.front().sourceIsOctets)
        return queue.front().sourceOctets;
    // Text sources are parsed on every call, so a malformed sourceAddress throws here.
    return parseIpv4Octets(queue.front().sourceAddress);
}

uint16_t UdpConnection::remotePort() const
{
    if (queue.empty())
        throw std::runtime_error("tried to get remotePort() when no incoming packets\n");
    return queue.front().sourcePort;
}

void UdpConnection::sendBuffered()
{
    // Calls send with whatever output holds, even when it is empty. Clearing afterwards starts the
    // next packet from nothing.
    send(addressText, port, type, output);
    output.clear();
}

} // namespace Corvane
