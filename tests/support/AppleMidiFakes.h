/*
 * Test doubles that let the AppleMIDI engine run without sockets or a real clock. hex and toHex
 * convert between fixture text and bytes, and be32 and be16 turn numbers into hex text that can be
 * pasted into such fixtures. FakeConnection feeds the engine from a queue of datagrams through
 * nextDatagramSize, available and readBytes, and reports each one's sender through remoteIP and
 * remotePort. The engine writes into outputBuffer and calls sendBuffered, which stores a snapshot
 * in sent for takeSent to drain.
 */
#pragma once

// Fakes and helpers for driving the AppleMIDI session engine without sockets
// or real time.

#include "device/transport/applemidi/AppleMidiClock.h"
#include "device/transport/applemidi/AppleMidiConnection.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace appleMidiTest
{

// "FF FF 49 4E" -> bytes; blanks are ignored.
inline std::vector<uint8_t> hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::string digits;
    for (const char c : text)
        if (c != ' ' && c != '\n')
            digits.push_back(c);
    // Only spaces and line breaks are dropped before this check, so "F F" is one valid byte, FF.
    if (digits.size() % 2 != 0)
        throw std::invalid_argument("odd number of hex digits: " + text);
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string toHex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char piece[4];
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // Only bytes after the first get a leading blank, so {0xFF, 0x49} gives "FF 49". The
        // four-char buffer holds the blank, two digits and the terminator.
        std::snprintf(piece, sizeof piece, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += piece;
    }
    return text;
}

inline std::string be32(uint32_t v)
{
    char text[12];
    // Always eight digits with the most significant first, so 0x1234 gives "00001234".
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

inline std::string be16(uint16_t v)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

// Milliseconds set by the test; the engine reads them in 100 us units.
class FakeClock final : public appleMidi::Clock
{
public:
    // The test's milliseconds times ten: the default 100000 ms reads as 1000000 units.
    uint64_t now() override { return ms * 10; }
    uint64_t ms = 100000;
};

// A connection whose received datagrams the test queues and whose sent
// packets it inspects.
class FakeConnection final : public appleMidi::Connection
{
public:
    struct Datagram
    {
        appleMidi::IpAddress source;
        uint16_t port;
        std::vector<uint8_t> bytes;
        // How many bytes of this datagram readBytes has consumed so far.
        size_t read = 0;
    };

    FakeConnection(appleMidi::IpAddress peer, uint16_t port) : peer(peer), port(port) {}

    // Queued as if sent by the connection's own peer and port.
    void receive(std::vector<uint8_t> bytes) { queue.push_back({peer, port, std::move(bytes)}); }
    void receiveFrom(appleMidi::IpAddress source, uint16_t sourcePort, std::vector<uint8_t> bytes)
    {
        queue.push_back({source, sourcePort, std::move(bytes)});
    }
    // Returns everything sent so far and leaves the list empty for the next check.
    std::vector<std::vector<uint8_t>> takeSent() { return std::exchange(sent, {}); }

    appleMidi::IpAddress destinationAddress() const override { return peer; }
    uint16_t destinationPort() const override { return port; }
    size_t nextDatagramSize() override
    {
        // A datagram is popped only here, and only after it has been fully read. Until then,
        // remoteIP and remotePort keep naming its sender.
        if (!queue.empty() && queue.front().read >= queue.front().bytes.size())
            queue.pop_front();
        // The whole size of the next datagram, not the part left unread.
        return queue.empty() ? 0 : queue.front().bytes.size();
    }
    size_t available() const override
    {
        return queue.empty() ? 0 : queue.front().bytes.size() - queue.front().read;
    }
    size_t readBytes(uint8_t* buffer, size_t max) override
    {
        if (queue.empty())
            return 0;
        auto& d = queue.front();
        size_t n = 0;
        // Copies at most max bytes; anything left stays queued for the next call.
        while (n < max && d.read < d.bytes.size())
            buffer[n++] = d.bytes[d.read++];
        return n;
    }
    // queue.at throws std::out_of_range when nothing is queued.
    appleMidi::IpAddress remoteIP() const override { return queue.at(0).source; }
    uint16_t remotePort() const override { return queue.at(0).port; }
    std::vector<uint8_t>& outputBuffer() override { return output; }
    void sendBuffered() override
    {
        // Each call stores a copy of the buffer and then empties it, so every packet shows up in
        // sent as a separate entry.
        sent.push_back(output);
        output.clear();
    }

    std::deque<Datagram> queue;
    std::vector<std::vector<uint8_t>> sent;

private:
    appleMidi::IpAddress peer;
    uint16_t port;
    std::vector<uint8_t> output;
};

} // namespace appleMidiTest
