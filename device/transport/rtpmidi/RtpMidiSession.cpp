#include "device/transport/rtpmidi/RtpMidiSession.h"

#include "device/sysex/CaughtException.h"
#include "device/sysex/Logger.h"

#include <asio/ip/address.hpp>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <map>
#include <random>
#include <system_error>

namespace Corvane
{
namespace
{

// Hosts whose datagrams cannot be sent: the first failure towards an address
// is logged, the repeats only counted, so an unreachable interface does not
// flood the log 40 times a second. Shared by every session of the process.
struct SendFailure
{
    bool suppressing = false;
    int suppressedCount = 0;
};

std::mutex& sendFailuresMutex()
{
    static auto* mutex = new std::mutex();
    return *mutex;
}

std::map<std::string, SendFailure>& sendFailures()
{
    static auto* failures = new std::map<std::string, SendFailure>();
    return *failures;
}

std::atomic<bool> anySendSuppressed{false};

constexpr size_t hostNameCapacity = 1024;

std::string errorCodeText(const std::error_code& error)
{
    return std::string(error.category().name()) + ":" + std::to_string(error.value());
}

void bindSocket(asio::ip::udp::socket& socket, const asio::ip::udp::endpoint& endpoint)
{
    std::error_code error;
    socket.open(asio::ip::udp::v4(), error);
    if (error)
        throw std::system_error(error, "open");
    socket.bind(endpoint, error);
    if (error)
        throw std::system_error(error, "bind");
}

void setBufferSizes(asio::ip::udp::socket& socket)
{
    // Large buffers keep bursts of SysEx from being dropped; a system that
    // refuses the size still works with its default.
    std::error_code ignored;
    socket.set_option(asio::socket_base::receive_buffer_size(RtpMidiSession::socketBufferBytes), ignored);
    socket.set_option(asio::socket_base::send_buffer_size(RtpMidiSession::socketBufferBytes), ignored);
}

} // namespace

std::string RtpMidiSession::makeSessionName()
{
    std::array<char, hostNameCapacity + 1> host{};
    if (::gethostname(host.data(), hostNameCapacity) != 0)
        throw std::system_error(errno, std::generic_category(), "gethostname");
    host[hostNameCapacity] = '\0';

    // Uniform over 100..999: 10-bit draws above 899 are thrown away.
    std::random_device device("/dev/urandom");
    uint32_t value = 0;
    do
        value = device() & 0x3FF;
    while (value > 899);
    return std::string(host.data()) + " [" + std::to_string(value + 100) + "]";
}

RtpMidiSession::RtpMidiSession(asio::io_context& io, ExecutionLock<std::recursive_mutex>& lock, uint16_t localPort,
                               std::string remoteAddress, uint16_t remotePort, std::function<void()> onConnected,
                               std::function<void()> onDisconnected, const std::string& localAddress)
    : lock(&lock),
      io(io),
      controlSocket(io),
      dataSocket(io),
      remoteAddress(std::move(remoteAddress)),
      remotePort(remotePort)
{
    const auto local = asio::ip::make_address_v4(localAddress);
    std::error_code unreadable;
    remoteIp = asio::ip::make_address(this->remoteAddress, unreadable);
    remoteIpRead = !unreadable;
    bindSocket(controlSocket, asio::ip::udp::endpoint(local, localPort));
    localControlPort = controlSocket.local_endpoint().port();
    if (localControlPort == 65535)
        throw std::system_error(std::make_error_code(std::errc::address_in_use), "bind");
    bindSocket(dataSocket, asio::ip::udp::endpoint(local, static_cast<uint16_t>(localControlPort + 1)));
    running = true;

    setBufferSizes(controlSocket);
    setBufferSizes(dataSocket);
    sessionName = makeSessionName();

    AppleMidiBridge::CreateArgs args;
    args.sessionName = sessionName;
    args.remoteAddress = this->remoteAddress;
    args.remotePort = remotePort;
    // Runs inside the bridge, with the execution lock held.
    args.onMidiReceived = [this](const std::vector<uint8_t>& message) {
        if (midiReceiver != nullptr)
            midiReceiver->send(message);
    };
    args.sendDatagram = [this](std::string address, uint16_t port, PortType type, const std::vector<uint8_t>& bytes) {
        sendDatagram(std::move(address), port, type, bytes);
    };
    // Both run inside the bridge, with the execution lock held.
    args.onConnected = [this, connected = std::move(onConnected)] {
        handshakeDone = true;
        connected();
    };
    args.onDisconnected = [this, disconnected = std::move(onDisconnected)] {
        handshakeDone = false;
        disconnected();
    };
    bridge = AppleMidiBridge::create(args);

    controlReceiver = std::make_shared<Receiver>(Receiver{lock, this, &controlSocket, PortType::Control});
    dataReceiver = std::make_shared<Receiver>(Receiver{lock, this, &dataSocket, PortType::Data});
    startReceive(controlReceiver);
    startReceive(dataReceiver);

    try
    {
        pollThread = std::thread([this] { pollLoop(); });
    }
    catch (...)
    {
        running = false;
        detachReceivers();
        std::error_code ignored;
        dataSocket.close(ignored);
        controlSocket.close(ignored);
        throw;
    }
}

RtpMidiSession::~RtpMidiSession()
{
    {
        std::lock_guard<ExecutionLock<std::recursive_mutex>> guard(*lock);
        midiReceiver = nullptr;
    }
    detachReceivers();
    {
        std::lock_guard<std::mutex> guard(pollWakeMutex);
        running = false;
    }
    pollWake.notify_all();
    if (pollThread.joinable())
        pollThread.join();

    {
        // The farewell goes out through sendDatagram while the sockets are
        // still open; the bridge's destructor catches its own failures.
        std::lock_guard<ExecutionLock<std::recursive_mutex>> guard(*lock);
        bridge.reset();
    }

    std::error_code ignored;
    dataSocket.close(ignored);
    controlSocket.close(ignored);
}

void RtpMidiSession::detachReceivers()
{
    // Under the lock: a completion that holds it finishes first, every later
    // one finds no session and leaves.
    std::lock_guard<ExecutionLock<std::recursive_mutex>> guard(*lock);
    if (controlReceiver)
        controlReceiver->session = nullptr;
    if (dataReceiver)
        dataReceiver->session = nullptr;
}

void RtpMidiSession::setMidiReceiver(MidiMessageSender* receiver)
{
    std::lock_guard<ExecutionLock<std::recursive_mutex>> guard(*lock);
    midiReceiver = receiver;
}

void RtpMidiSession::setPollCallback(std::function<void()> callback)
{
    std::lock_guard<ExecutionLock<std::recursive_mutex>> guard(*lock);
    pollCallback = std::move(callback);
}

void RtpMidiSession::startReceive(const std::shared_ptr<Receiver>& receiver)
{
    receiver->socket->async_receive_from(
        asio::buffer(receiver->buffer), receiver->from,
        [receiver](const std::error_code& error, size_t size) { handleReceive(receiver, error, size); });
}

void RtpMidiSession::handleReceive(const std::shared_ptr<Receiver>& receiver, const std::error_code& error,
                                   size_t size)
{
    if (error == asio::error::operation_aborted)
        return; // the socket was closed
    std::lock_guard<ExecutionLock<std::recursive_mutex>> guard(receiver->lock);
    RtpMidiSession* session = receiver->session;
    if (session == nullptr)
        return;
    if (error)
        defaultLogger.with("asio::error_code", errorCodeText(error)).warnLine("RTP recv error");
    else if (size > 0)
        session->deliver(*receiver, size);
    if (session->running)
        startReceive(receiver);
}

void RtpMidiSession::deliver(const Receiver& receiver, size_t size)
{
    // A bridge that fails on one datagram (an interface inviting from an
    // unexpected port, say) must not end receiving for this session or the
    // I/O thread that serves every session.
    try
    {
        if (!bridge)
            return;
        // The sockets are IPv4: the sender is taken as octets, never as text.
        bridge->receiveDatagramFrom(receiver.from.address().to_v4().to_bytes(), receiver.from.port(), receiver.type,
                                    receiver.buffer.data(), size);
        // An answer to the invitation is acted on at the bridge's next step
        // (the next invitation, or the report that the session stands). While
        // the session is being set up that step runs at once rather than at
        // the next poll, so an interface answers within milliseconds. It is
        // a step of the bridge only: the poll callback still counts polls.
        if (!handshakeDone)
            bridge->poll();
    }
    catch (const std::exception& e)
    {
        defaultLogger.with("remote", remoteAddress)
            .with("port", remotePort)
            .with("error", e.what())
            .warnLine("RTP-MIDI session failed on a received datagram");
    }
    catch (...)
    {
        defaultLogger.with("remote", remoteAddress)
            .with("port", remotePort)
            .warnLine("RTP-MIDI session failed on a received datagram; unknown exception");
    }
}

void RtpMidiSession::pollLoop()
{
    while (running)
    {
        // The outer catch is for what escapes the handlers themselves (a log
        // callback that throws): the next poll comes all the same.
        runCaught({"The RTP-MIDI session poll ended early: "}, "; polling again at the next interval", [this] {
            try
            {
                std::lock_guard<ExecutionLock<std::recursive_mutex>> guard(*lock);
                if (bridge)
                    bridge->poll();
                if (pollCallback)
                    pollCallback();
            }
            catch (const std::exception& e)
            {
                defaultLogger.with("remote", remoteAddress)
                    .with("port", remotePort)
                    .with("error", e.what())
                    .warnLine("RTP-MIDI session poll failed");
            }
            catch (...)
            {
                defaultLogger.with("remote", remoteAddress)
                    .with("port", remotePort)
                    .warnLine("RTP-MIDI session poll failed; unknown exception");
            }
        });
        std::unique_lock<std::mutex> wait(pollWakeMutex);
        pollWake.wait_for(wait, pollInterval, [this] { return !running; });
    }
}

void RtpMidiSession::send(std::vector<uint8_t> message)
{
    bool sent = false;
    try
    {
        std::lock_guard<ExecutionLock<std::recursive_mutex>> guard(*lock);
        if (!bridge)
            return;
        sent = bridge->sendMidi(message);
    }
    catch (const std::exception& e)
    {
        // A device's send thread relies on send returning quietly.
        defaultLogger.with("error", e.what()).errorLine("could not send midi data to rtp session");
        return;
    }
    if (!sent)
        defaultLogger.errorLine("could not send midi data to rtp session");
}

bool RtpMidiSession::sendDatagram(std::string address, uint16_t port, PortType type, const std::vector<uint8_t>& bytes)
{
    try
    {
        // Nearly every datagram goes to the remote host, whose address was
        // read once; only another address is read from its text.
        const asio::ip::udp::endpoint endpoint(remoteIpRead && address == remoteAddress ? remoteIp : asio::ip::make_address(address),
                                               port);
        auto& socket = type == PortType::Data ? dataSocket : controlSocket;
        socket.send_to(asio::buffer(bytes), endpoint);
    }
    catch (const std::system_error& e)
    {
        bool first = false;
        {
            std::lock_guard<std::mutex> guard(sendFailuresMutex());
            anySendSuppressed = true;
            auto& failure = sendFailures()[address];
            if (failure.suppressing)
            {
                ++failure.suppressedCount;
            }
            else
            {
                failure.suppressing = true;
                failure.suppressedCount = 0;
                first = true;
            }
        }
        if (first)
            defaultLogger.with("asio error", e.what())
                .with("address", address)
                .errorLine("Could not send UDP packet; suppressing repeats for this host until it recovers");
        return false;
    }

    if (anySendSuppressed)
    {
        bool recovered = false;
        int suppressed = 0;
        {
            std::lock_guard<std::mutex> guard(sendFailuresMutex());
            auto& failures = sendFailures();
            const auto found = failures.find(address);
            if (found != failures.end())
            {
                suppressed = found->second.suppressedCount;
                failures.erase(found);
                recovered = true;
            }
            anySendSuppressed = !failures.empty();
        }
        if (recovered)
            defaultLogger.with("address", address).with("suppressed", suppressed).infoLine("UDP send recovered");
    }
    return true;
}

} // namespace Corvane
