#pragma once

#include "device/transport/rtpmidi/ExecutionLock.h"
#include "device/transport/rtpmidi/RtpMidiSession.h"
#include "device/transport/rtpmidi/RtpMidiSessionSettings.h"

#include <asio/io_context.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Corvane
{

class MidiMessageSender;

// One remote session (an advertised one, or an interface's configuration
// port) as its owner sees it: the peer picks a free local port pair, opens
// the local RtpMidiSession at once and turns the session's events into its
// owner's callbacks and the manager's hooks.
//
// Callbacks: onEstablished when the session is established (after
// onConfigSessionActive, whose non-null sender then receives the session's
// inbound MIDI); onNoMore when the session ends and again when the peer is
// destroyed, so receivers treat it as a report, not a one-time event;
// onConfigSessionTick after every 25 ms poll; onConfigSessionGone when the
// peer is destroyed. The three hooks are empty except for configuration
// sessions. A callback that throws is logged; the exception goes no further.
class RtpMidiPeer
{
public:
    static constexpr int ephemeralPairAttempts = 64;

    // Throws std::runtime_error "could allocate local rtp midi session" when
    // no local port pair can be used.
    RtpMidiPeer(asio::io_context& io, ExecutionLock<std::recursive_mutex>& lock, std::string name, std::string address,
                uint16_t port, std::function<void()> onEstablished, std::function<void()> onNoMore,
                std::function<MidiMessageSender*(RtpMidiSession*)> onConfigSessionActive,
                std::function<void(RtpMidiSession*)> onConfigSessionGone,
                std::function<void(RtpMidiSession*)> onConfigSessionTick,
                const RtpMidiSessionSettings& settings = RtpMidiSessionSettings::standard());
    // Reports (gone hook, then onNoMore) and destroys the session, on the
    // calling thread; must be called without the execution lock held.
    ~RtpMidiPeer();

    RtpMidiPeer(const RtpMidiPeer&) = delete;
    RtpMidiPeer& operator=(const RtpMidiPeer&) = delete;

    RtpMidiSession* getSession() const { return session.get(); }
    const std::string& getName() const { return name; }

private:
    void openSession(const std::string& address, uint16_t port, const RtpMidiSessionSettings& settings);
    bool tryOpen(uint16_t localPort, const std::string& address, uint16_t port, const std::string& localAddress);
    void established();

    std::function<void()> onEstablished;
    std::function<void()> onNoMore;
    std::function<MidiMessageSender*(RtpMidiSession*)> onConfigSessionActive;
    std::function<void(RtpMidiSession*)> onConfigSessionGone;
    std::function<void(RtpMidiSession*)> onConfigSessionTick;
    std::string name;
    asio::io_context& io;
    ExecutionLock<std::recursive_mutex>* lock;
    std::unique_ptr<RtpMidiSession> session;
    // Set, under the execution lock, when destruction begins; from then on
    // the session's events reach nobody but the end report.
    bool closing = false;
};

} // namespace Corvane
