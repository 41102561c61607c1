#pragma once

#include "device/transport/applemidi/AppleMidiConnection.h"
#include "device/transport/applemidi/AppleMidiPortType.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace Corvane
{

// Reads dotted IPv4 text: each part with std::stoi, keeping its low 8 bits.
// Throws std::runtime_error("bad number of octets for ip address") unless
// there are exactly four parts (a trailing '.' adds none); a part that is no
// number lets std::stoi's exception out.
appleMidi::IpAddress parseIpv4Octets(const std::string& text);

struct QueuedDatagram
{
    std::string sourceAddress;
    uint16_t sourcePort = 0;
    std::vector<uint8_t> bytes;
    size_t readPosition = 0; // bytes already read
    // The source as octets when it came as octets (sourceAddress is then
    // empty), so that no step has to read it from text.
    bool sourceIsOctets = false;
    appleMidi::IpAddress sourceOctets{};
    // Bytes still in the receiver's buffer, not copied (bytes is then empty);
    // valid only until keepUnread() or the next enqueue.
    const uint8_t* borrowed = nullptr;
    size_t borrowedSize = 0;

    const uint8_t* data() const { return borrowed != nullptr ? borrowed : bytes.data(); }
    size_t size() const { return borrowed != nullptr ? borrowedSize : bytes.size(); }
};

// One port (control or data) of the remote session, as the AppleMIDI engine
// reads and writes it: received datagrams wait in a queue until the engine
// reads them, and each packet the engine writes leaves through the send
// function (the owner's socket). No socket of its own.
class UdpConnection final : public appleMidi::Connection
{
public:
    using SendFunction =
        std::function<void(const std::string& address, uint16_t port, PortType type, const std::vector<uint8_t>& bytes)>;

    UdpConnection(const appleMidi::IpAddress& remoteAddress, uint16_t remotePort, PortType type, SendFunction send);

    void enqueue(std::string sourceAddress, uint16_t sourcePort, const uint8_t* data, size_t size);
    // Queues a datagram without copying it: the bytes stay where they are
    // until keepUnread(), which the caller must run before they change.
    void enqueueBorrowed(const appleMidi::IpAddress& source, uint16_t sourcePort, const uint8_t* data, size_t size);
    // Copies what is still unread of borrowed datagrams into the queue, so
    // the caller's buffer can be reused.
    void keepUnread();
    size_t queuedDatagrams() const { return queue.size(); }
    const std::string& remoteAddressText() const { return addressText; }
    PortType portType() const { return type; }

    appleMidi::IpAddress destinationAddress() const override { return address; }
    uint16_t destinationPort() const override { return port; }
    size_t nextDatagramSize() override;
    size_t available() const override;
    size_t readBytes(uint8_t* buffer, size_t max) override;
    bool readInPlace(size_t max, std::span<const uint8_t>& bytes) override;
    appleMidi::IpAddress remoteIP() const override;
    uint16_t remotePort() const override;
    std::vector<uint8_t>& outputBuffer() override { return output; }
    void sendBuffered() override;

private:
    appleMidi::IpAddress address;
    uint16_t port;
    std::string addressText;
    PortType type;
    SendFunction send;
    std::vector<uint8_t> output;
    std::deque<QueuedDatagram> queue;
};

} // namespace Corvane
