#pragma once

#include "device/sysex/MidiMessageSender.h"
#include "device/transport/applemidi/AppleMidiBridge.h"
#include "device/transport/applemidi/AppleMidiPortType.h"
#include "device/transport/rtpmidi/ExecutionLock.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Corvane
{

class RtpMidiPeer;

// The computer's own end of one RTP-MIDI session with one remote host: a
// control socket on local port N and a data socket on N + 1 (both on the
// manager's RTP I/O context), the AppleMIDI bridge that speaks the session
// protocol, and a thread that polls the bridge every 25 ms (while the
// session is being set up, a received answer also gets the bridge's next
// step at once, so the handshake does not wait for polls). Every call into
// the bridge after its creation holds the manager's execution lock, so all
// bridges of one manager run one at a time.
//
// As a MidiMessageSender it carries a device's requests to the remote host;
// the MIDI the remote host sends goes to the receiver that the peer installs.
class RtpMidiSession : public MidiMessageSender
{
public:
    static constexpr auto pollInterval = std::chrono::milliseconds(25);
    static constexpr size_t receiveBufferSize = 8192;
    static constexpr int socketBufferBytes = 1 << 20;

    // Binds both sockets (localPort 0: a control port the system chooses and
    // the one after it), names the session and creates its bridge, then
    // starts receiving and polling. Throws std::system_error when a socket
    // cannot be opened or bound or the host name cannot be read, the bridge's
    // std::runtime_error for bad arguments, or std::system_error when the
    // thread cannot be started.
    RtpMidiSession(asio::io_context& io, ExecutionLock<std::recursive_mutex>& lock, uint16_t localPort,
                   std::string remoteAddress, uint16_t remotePort, std::function<void()> onConnected,
                   std::function<void()> onDisconnected, const std::string& localAddress = "0.0.0.0");
    // Stops polling, ends the AppleMIDI session (a farewell to the remote
    // host) and closes the sockets. Must not run on the poll thread nor with
    // the execution lock held by another thread that waits for this one.
    ~RtpMidiSession() override;

    RtpMidiSession(const RtpMidiSession&) = delete;
    RtpMidiSession& operator=(const RtpMidiSession&) = delete;

    // Sends one whole MIDI message to the remote host. Never throws: a
    // message the bridge refuses or fails on is logged and dropped.
    void send(std::vector<uint8_t> message) override;

    // Sends one UDP datagram from the socket of the given type. False when
    // the send failed; the first failure towards an address is logged, the
    // repeats are only counted until a send to that address succeeds again.
    bool sendDatagram(std::string address, uint16_t port, PortType type, const std::vector<uint8_t>& bytes);

    const std::string& getSessionName() const { return sessionName; }
    uint16_t getLocalControlPort() const { return localControlPort; }
    const std::string& getRemoteAddress() const { return remoteAddress; }
    uint16_t getRemotePort() const { return remotePort; }

    // The own session name: the host name, a blank and a bracketed random
    // number from 100 to 999.
    static std::string makeSessionName();

private:
    friend class RtpMidiPeer;

    // The state of one socket's pending receive. A completion can run after
    // the session has begun to go (its socket closed, or already queued), so
    // it owns its buffer and a copy of the lock and reaches the session only
    // through the pointer, which the destructor clears under the lock.
    struct Receiver
    {
        ExecutionLock<std::recursive_mutex> lock;
        RtpMidiSession* session = nullptr;
        asio::ip::udp::socket* socket = nullptr;
        PortType type = PortType::Control;
        std::vector<uint8_t> buffer = std::vector<uint8_t>(receiveBufferSize);
        asio::ip::udp::endpoint from;
    };

    // Set by the peer only; both take the execution lock.
    void setMidiReceiver(MidiMessageSender* receiver);
    void setPollCallback(std::function<void()> callback);

    static void startReceive(const std::shared_ptr<Receiver>& receiver);
    static void handleReceive(const std::shared_ptr<Receiver>& receiver, const std::error_code& error, size_t size);
    void deliver(const Receiver& receiver, size_t size);
    void pollLoop();
    void detachReceivers();

    MidiMessageSender* midiReceiver = nullptr;
    // Whether the bridge reported the session established; under the lock.
    bool handshakeDone = false;
    std::function<void()> pollCallback;
    std::unique_ptr<AppleMidiBridge> bridge;
    ExecutionLock<std::recursive_mutex>* lock;
    asio::io_context& io;
    asio::ip::udp::socket controlSocket;
    asio::ip::udp::socket dataSocket;
    uint16_t localControlPort = 0;
    const std::string remoteAddress;
    const uint16_t remotePort;
    asio::ip::address remoteIp; // remoteAddress, read once
    bool remoteIpRead = false;
    std::string sessionName;
    std::shared_ptr<Receiver> controlReceiver;
    std::shared_ptr<Receiver> dataReceiver;
    std::atomic<bool> running{false};
    std::mutex pollWakeMutex;
    std::condition_variable pollWake;
    std::thread pollThread;
};

} // namespace Corvane
