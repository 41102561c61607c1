/*
 * The constructor binds the socket pair, arms one asynchronous receive on each socket and starts
 * the thread that runs the I/O context. Every received datagram is handled on that thread under
 * the mutex. The handler updates the counters, the recorded MIDI and the session endpoints, then
 * notifies changed, which waitUntil waits on. sendGoodbye and sendMidi send nothing until an
 * invitation has recorded the endpoint they reply to. stop hands the socket closing to the I/O
 * thread, drops the work guard so run returns, and joins that thread.
 */
#pragma once

// A scripted remote AppleMIDI interface on a loopback address, for tests of
// the computer's own sessions: a control and a data UDP socket on adjacent
// ephemeral ports and one I/O thread. It answers invitations on each port as
// told (accept, refuse or stay silent), answers clock synchronisation,
// records the MIDI commands and farewells it receives, and can end the
// session or send MIDI itself. It speaks only to the address it is bound to.

#include "device/transport/applemidi/AppleMidiControlPacket.h"
#include "device/transport/applemidi/RtpMidiPayload.h"

#include <asio.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace appleMidiTest
{

class AppleMidiResponder
{
public:
    enum class Answer
    {
        Accept,
        Refuse,
        Ignore,
    };

    // How many times bindAdjacentPorts tries to find a free pair before it throws.
    static constexpr int bindAttempts = 64;
    // Size of each socket's own receive buffer.
    static constexpr size_t receiveBufferSize = 8192;

    // Ports must be bound before receives are armed, and the thread starts last, once both
    // receives are pending.
    explicit AppleMidiResponder(const std::string& address = "127.0.0.1") : address(address)
    {
        bindAdjacentPorts();
        receive(controlSocket, controlState, false);
        receive(dataSocket, dataState, true);
        // The work guard keeps run from returning while no handler is pending.
        thread = std::thread([this] { io.run(); });
    }

    ~AppleMidiResponder() { stop(); }

    AppleMidiResponder(const AppleMidiResponder&) = delete;
    AppleMidiResponder& operator=(const AppleMidiResponder&) = delete;

    uint16_t controlPort() const { return port; }
    const std::string& getAddress() const { return address; }

    // Read by handleControl on the I/O thread, hence the lock; it applies to the next invitation
    // on the control port.
    void answerControl(Answer answer)
    {
        std::lock_guard<std::mutex> guard(mutex);
        controlAnswer = answer;
    }
    void answerData(Answer answer)
    {
        std::lock_guard<std::mutex> guard(mutex);
        dataAnswer = answer;
    }

    // Waits until the condition, checked under the responder's lock, holds;
    // false at the deadline.
    template <typename Condition>
    bool waitUntil(Condition condition, std::chrono::milliseconds deadline)
    {
        std::unique_lock<std::mutex> guard(mutex);
        // The condition is checked again after each notification, including the one handle sends
        // after every datagram, and after spurious wakeups. The return value is its last result.
        return changed.wait_for(guard, deadline, [&] { return condition(); });
    }

    // Reads what the responder recorded, under its lock.
    template <typename Read>
    auto read(Read reader)
    {
        std::lock_guard<std::mutex> guard(mutex);
        // The auto return type decays, so the reader's result is copied while the lock is still
        // held.
        return reader();
    }

    // Ends the session from this side: BY to the session's control port.
    void sendGoodbye()
    {
        std::vector<uint8_t> packet;
        // The packet is built before the lock is taken; only the endpoint needs it.
        appleMidi::appendEndSessionPacket(packet, ssrc);
        std::lock_guard<std::mutex> guard(mutex);
        // Does nothing unless a control invitation arrived earlier. This overload of send_to
        // throws on failure.
        if (sessionControl)
            controlSocket.send_to(asio::buffer(packet), *sessionControl);
    }

    // One RTP-MIDI packet with the given commands to the session's data port.
    void sendMidi(const std::vector<uint8_t>& commands)
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (!sessionData)
            return;
        std::vector<uint8_t> packet;
        // The sequence number is incremented first, so the first packet carries 1, and every
        // packet carries timestamp 0.
        appleMidi::appendRtpMidiPacket(packet, appleMidi::RtpHeader{++sequence, 0, ssrc}, commands);
        dataSocket.send_to(asio::buffer(packet), *sessionData);
    }

    void stop()
    {
        // A second call, for example from the destructor after an explicit stop, returns at once.
        if (stopped.exchange(true))
            return;
        // Closing happens on the I/O thread, so pending receives complete with operation_aborted
        // and stop re-arming.
        asio::post(io, [this] {
            std::error_code ignored;
            controlSocket.close(ignored);
            dataSocket.close(ignored);
        });
        // Once the guard is gone and the receives have ended, run returns and the join completes.
        work.reset();
        if (thread.joinable())
            thread.join();
    }

    // Read these under the lock (inside waitUntil).
    int controlInvitations = 0;
    int dataInvitations = 0;
    int goodbyes = 0;
    int syncAnswers = 0;
    // One entry per received MIDI command, with the running status byte in front when it is
    // nonzero.
    std::vector<std::vector<uint8_t>> midi;

private:
    struct ReceiveState
    {
        // Each socket has its own state, so the two pending receives never share a buffer or
        // sender endpoint.
        std::array<uint8_t, receiveBufferSize> buffer{};
        asio::ip::udp::endpoint from;
    };

    class Collector final : public appleMidi::RtpMidiCommandVisitor
    {
    public:
        explicit Collector(std::vector<std::vector<uint8_t>>& out) : out(out) {}
        void command(uint8_t runningStatus, std::span<const uint8_t> bytes) override
        {
            std::vector<uint8_t> message;
            // A zero running status means nothing is prepended. With 0x90 and bytes 3C 40, the
            // entry is 90 3C 40.
            if (runningStatus != 0)
                message.push_back(runningStatus);
            message.insert(message.end(), bytes.begin(), bytes.end());
            out.push_back(std::move(message));
        }

    private:
        std::vector<std::vector<uint8_t>>& out;
    };

    void bindAdjacentPorts()
    {
        // Throws if the address text is not IPv4.
        const auto local = asio::ip::make_address_v4(address);
        for (int attempt = 0; attempt < bindAttempts; ++attempt)
        {
            std::error_code error;
            controlSocket.open(asio::ip::udp::v4());
            // Port 0 lets the system pick an ephemeral port.
            controlSocket.bind(asio::ip::udp::endpoint(local, 0), error);
            const uint16_t candidate = error ? 0 : controlSocket.local_endpoint().port();
            // Below 65535, so that candidate + 1 still fits in a uint16_t.
            if (!error && candidate < 65535)
            {
                dataSocket.open(asio::ip::udp::v4());
                dataSocket.bind(asio::ip::udp::endpoint(local, static_cast<uint16_t>(candidate + 1)), error);
                if (!error)
                {
                    port = candidate;
                    return;
                }
                // Both sockets are closed before the next attempt, which opens them again.
                dataSocket.close(error);
            }
            controlSocket.close(error);
        }
        throw std::runtime_error("no two adjacent free UDP ports on " + address);
    }

    void receive(asio::ip::udp::socket& socket, ReceiveState& state, bool isData)
    {
        socket.async_receive_from(asio::buffer(state.buffer), state.from,
                                  [this, &socket, &state, isData](const std::error_code& error, size_t size) {
                                      // An abort or a closed socket ends the receive chain. Any
                                      // other error skips the handler but still re-arms the
                                      // receive.
                                      if (error == asio::error::operation_aborted || !socket.is_open())
                                          return;
                                      if (!error)
                                          handle(socket, state, size, isData);
                                      // Keeps exactly one receive pending per socket.
                                      receive(socket, state, isData);
                                  });
    }

    void handle(asio::ip::udp::socket& socket, ReceiveState& state, size_t size, bool isData)
    {
        const std::span<const uint8_t> bytes(state.buffer.data(), size);
        std::lock_guard<std::mutex> guard(mutex);
        // Only data-port datagrams that look like RTP-MIDI are parsed as MIDI. Everything else,
        // including invitations on the data port, is parsed as a control packet.
        if (isData && appleMidi::isRtpMidiPacket(bytes))
        {
            const auto packet = appleMidi::parseRtpMidiPacket(bytes);
            if (packet.status == appleMidi::RtpMidiParseStatus::Ok)
            {
                Collector collector(midi);
                appleMidi::forEachRtpMidiCommand(packet, collector);
            }
        }
        else
        {
            const auto parsed = appleMidi::parseControlPacket(bytes);
            if (parsed.status == appleMidi::ControlParseStatus::Ok)
                handleControl(socket, state.from, parsed.packet, isData);
        }
        // Waiters are woken after every datagram, even one that failed to parse.
        changed.notify_all();
    }

    void handleControl(asio::ip::udp::socket& socket, const asio::ip::udp::endpoint& from,
                       const appleMidi::ControlPacket& packet, bool isData)
    {
        using appleMidi::ControlCommand;
        std::vector<uint8_t> reply;
        switch (packet.command)
        {
            case ControlCommand::Invitation:
            {
                const Answer answer = isData ? dataAnswer : controlAnswer;
                // Invitations on each port are counted and answered separately.
                ++(isData ? dataInvitations : controlInvitations);
                (isData ? sessionData : sessionControl) = from;
                if (answer == Answer::Ignore)
                    return;
                appleMidi::appendInvitationPacket(
                    reply, answer == Answer::Accept ? ControlCommand::Accept : ControlCommand::Reject, packet.token,
                    ssrc, "Test responder");
                break;
            }
            case ControlCommand::Sync:
                // Only the first message of a clock exchange (count 0) gets an answer, which
                // carries count 1.
                if (packet.count != 0)
                    return;
                ++syncAnswers;
                {
                    auto timestamps = packet.timestamps;
                    // The reply's second timestamp is set to the first plus one, so 5000 becomes
                    // 5001; the third is sent back as received.
                    timestamps[1] = timestamps[0] + 1;
                    appleMidi::appendSyncPacket(reply, ssrc, 1, timestamps);
                }
                break;
            case ControlCommand::EndSession:
                // A farewell is counted but never answered.
                ++goodbyes;
                return;
            default:
                return;
        }
        std::error_code ignored;
        // Send errors are ignored so the I/O thread keeps running.
        socket.send_to(asio::buffer(reply), from, 0, ignored);
    }

    const std::string address;
    // The synchronisation source that appears in every packet this responder sends.
    const uint32_t ssrc = 0x7E570001;
    asio::io_context io;
    // Optional so that stop can reset it and let run return.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
    asio::ip::udp::socket controlSocket{io};
    asio::ip::udp::socket dataSocket{io};
    // The control port; the data port is always this plus one.
    uint16_t port = 0;
    ReceiveState controlState;
    ReceiveState dataState;
    std::mutex mutex;
    std::condition_variable changed;
    Answer controlAnswer = Answer::Accept;
    Answer dataAnswer = Answer::Accept;
    std::optional<asio::ip::udp::endpoint> sessionControl;
    std::optional<asio::ip::udp::endpoint> sessionData;
    uint16_t sequence = 0;
    std::atomic<bool> stopped{false};
    std::thread thread;
};

} // namespace appleMidiTest
