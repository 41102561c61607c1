#pragma once

#include <asio.hpp>

#include <cstdint>

// A loopback UDP port the system hands out, held (and never read) for the
// life of the object: a remote end that is there but never answers.
class HeldPort
{
public:
    HeldPort() : socket(io, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {}
    uint16_t port() const { return socket.local_endpoint().port(); }

private:
    asio::io_context io;
    asio::ip::udp::socket socket;
};
