#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace appleMidi
{

using IpAddress = std::array<uint8_t, 4>;

// One UDP port of a remote AppleMIDI session as the session engine sees it:
// a queue of received datagrams that the engine reads, and an output buffer
// that it fills and sends as one datagram to the connection's fixed peer.
// The engine does no I/O of its own; the owner (or a test) implements this.
class Connection
{
public:
    virtual ~Connection() = default;

    // The peer every datagram written here goes to.
    virtual IpAddress destinationAddress() const = 0;
    virtual uint16_t destinationPort() const = 0;

    // Drops the front datagram when all its bytes have been read, then
    // returns the size of the (new) front datagram; 0 when none is queued.
    virtual size_t nextDatagramSize() = 0;
    // Unread bytes of the front datagram.
    virtual size_t available() const = 0;
    // Copies up to max unread bytes of the front datagram and advances its
    // read position; returns the count.
    virtual size_t readBytes(uint8_t* buffer, size_t max) = 0;
    // Like readBytes, but shows the bytes where they are instead of copying
    // them; they stay valid until the next nextDatagramSize(). False when the
    // connection cannot do that (the engine then copies with readBytes).
    virtual bool readInPlace(size_t /*max*/, std::span<const uint8_t>& /*bytes*/) { return false; }
    // Source address and port of the front datagram.
    virtual IpAddress remoteIP() const = 0;
    virtual uint16_t remotePort() const = 0;

    // The packet being written; sendBuffered sends it and empties it.
    virtual std::vector<uint8_t>& outputBuffer() = 0;
    virtual void sendBuffered() = 0;
};

} // namespace appleMidi
