#pragma once

// One local AppleMIDI session on 127.0.0.1 for tests and benchmarks: a
// control and a data UDP socket on adjacent ephemeral ports, an I/O thread
// that hands received datagrams to an AppleMidiBridge, and a poll thread. It
// sends nothing anywhere but loopback.

#include "device/transport/applemidi/AppleMidiBridge.h"

#include <asio.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace appleMidiTest
{

class AppleMidiUdpPeer
{
public:
    static constexpr auto pollInterval = std::chrono::milliseconds(5);
    static constexpr int bindAttempts = 64;
    static constexpr size_t receiveBufferSize = 8192;

    AppleMidiUdpPeer() { bindAdjacentPorts(); }
    ~AppleMidiUdpPeer() { stop(); }

    AppleMidiUdpPeer(const AppleMidiUdpPeer&) = delete;
    AppleMidiUdpPeer& operator=(const AppleMidiUdpPeer&) = delete;

    uint16_t controlPort() const { return port; }

    // Every message received is sent straight back (for round trips) and
    // only counted in echoed, not kept in received.
    void setEcho(bool on) { echo = on; }

    void start(const std::string& sessionName, uint16_t remoteControlPort)
    {
        Corvane::AppleMidiBridge::CreateArgs args;
        args.sessionName = sessionName;
        args.remoteAddress = "127.0.0.1";
        args.remotePort = remoteControlPort;
        // The callbacks run inside the bridge, under lock.
        args.onMidiReceived = [this](const std::vector<uint8_t>& message) {
            // An echo keeps nothing: a long round-trip run would otherwise
            // hold every message it ever saw.
            if (echo)
            {
                ++echoed;
                bridge->sendMidi(message);
                return;
            }
            received.push_back(message);
            changed.notify_all();
        };
        const auto remoteText = args.remoteAddress;
        const auto remote = asio::ip::make_address(remoteText);
        args.sendDatagram = [this, remoteText, remote](std::string address, uint16_t to, Corvane::PortType type,
                                                       const std::vector<uint8_t>& bytes) {
            asio::error_code ignored;
            auto& socket = type == Corvane::PortType::Data ? dataSocket : controlSocket;
            // The bridge sends to its remote peer only; its address is read once.
            const auto ip = address == remoteText ? remote : asio::ip::make_address(address);
            socket.send_to(asio::buffer(bytes), asio::ip::udp::endpoint(ip, to), 0, ignored);
        };
        args.onConnected = [this] { ++connected; changed.notify_all(); };
        args.onDisconnected = [this] { ++disconnected; changed.notify_all(); };
        bridge = Corvane::AppleMidiBridge::create(args);

        running = true;
        startReceive(controlSocket, Corvane::PortType::Control, controlReceive);
        startReceive(dataSocket, Corvane::PortType::Data, dataReceive);
        ioThread = std::thread([this] { io.run(); });
        pollThread = std::thread([this] { pollLoop(); });
    }

    bool send(const std::vector<uint8_t>& message)
    {
        std::lock_guard<std::mutex> guard(lock);
        return bridge->sendMidi(message);
    }

    // Waits until the condition (checked under the lock) holds, at most until the deadline.
    template <typename Condition>
    bool waitUntil(Condition condition, std::chrono::milliseconds deadline)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, deadline, [&] { return condition(); });
    }

    // Ends the session (BY to the peer) and closes the sockets.
    void stop()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!running)
                return;
            running = false;
        }
        changed.notify_all();
        pollWake.notify_all();
        if (pollThread.joinable())
            pollThread.join();
        work.reset();
        io.stop();
        if (ioThread.joinable())
            ioThread.join();
        {
            std::lock_guard<std::mutex> guard(lock);
            bridge.reset();
        }
        asio::error_code ignored;
        dataSocket.close(ignored);
        controlSocket.close(ignored);
    }

    // Read these under the lock (inside waitUntil) while the peer runs.
    std::vector<std::vector<uint8_t>> received;
    size_t echoed = 0;
    int connected = 0;
    int disconnected = 0;
    std::array<int, 3> syncSeen{};  // CK received, by count
    int bridgeExceptions = 0;

private:
    struct ReceiveState
    {
        std::array<uint8_t, receiveBufferSize> buffer{};
        asio::ip::udp::endpoint from;
    };

    void bindAdjacentPorts()
    {
        const auto loopback = asio::ip::make_address_v4("127.0.0.1");
        for (int attempt = 0; attempt < bindAttempts; ++attempt)
        {
            asio::error_code ec;
            controlSocket.open(asio::ip::udp::v4());
            controlSocket.bind(asio::ip::udp::endpoint(loopback, 0), ec);
            const uint16_t candidate = ec ? 0 : controlSocket.local_endpoint().port();
            if (!ec && candidate < 65535)
            {
                dataSocket.open(asio::ip::udp::v4());
                dataSocket.bind(asio::ip::udp::endpoint(loopback, static_cast<uint16_t>(candidate + 1)), ec);
                if (!ec)
                {
                    port = candidate;
                    const asio::socket_base::receive_buffer_size size(1 << 20);
                    controlSocket.set_option(size, ec);
                    dataSocket.set_option(size, ec);
                    return;
                }
                dataSocket.close(ec);
            }
            controlSocket.close(ec);
        }
        throw std::runtime_error("no two adjacent free UDP ports on 127.0.0.1");
    }

    void startReceive(asio::ip::udp::socket& socket, Corvane::PortType type, ReceiveState& state)
    {
        socket.async_receive_from(asio::buffer(state.buffer), state.from,
                                  [this, &socket, type, &state](const asio::error_code& ec, size_t size) {
                                      if (ec == asio::error::operation_aborted)
                                          return;
                                      if (!ec && size > 0)
                                          deliver(type, state, size);
                                      if (running)
                                          startReceive(socket, type, state);
                                  });
    }

    void deliver(Corvane::PortType type, ReceiveState& state, size_t size)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!bridge)
            return;
        const auto& b = state.buffer;
        // Waiters hear of what they can wait for (received MIDI and session
        // changes come through the callbacks); other datagrams wake nobody.
        bool seen = false;
        if (size == 36 && b[0] == 0xFF && b[2] == 'C' && b[3] == 'K' && b[8] <= 2)
        {
            ++syncSeen[b[8]];
            seen = true;
        }
        try
        {
            bridge->receiveDatagramFrom(state.from.address().to_v4().to_bytes(), state.from.port(), type, b.data(),
                                        size);
        }
        catch (const std::exception&)
        {
            ++bridgeExceptions;
            seen = true;
        }
        if (seen)
            changed.notify_all();
    }

    void pollLoop()
    {
        std::unique_lock<std::mutex> guard(lock);
        while (running)
        {
            try
            {
                bridge->poll();
            }
            catch (const std::exception&)
            {
                ++bridgeExceptions;
                changed.notify_all();
            }
            // A condition variable of its own: what wakes the waiters on
            // changed must not make the poll run early.
            pollWake.wait_for(guard, pollInterval, [this] { return !running; });
        }
    }

    asio::io_context io;
    std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work =
        std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(io.get_executor());
    asio::ip::udp::socket controlSocket{io};
    asio::ip::udp::socket dataSocket{io};
    uint16_t port = 0;
    ReceiveState controlReceive;
    ReceiveState dataReceive;
    std::mutex lock;
    std::condition_variable changed;
    std::condition_variable pollWake;
    std::atomic<bool> running{false};
    bool echo = false;
    std::unique_ptr<Corvane::AppleMidiBridge> bridge;
    std::thread ioThread;
    std::thread pollThread;
};

} // namespace appleMidiTest
