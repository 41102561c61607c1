#pragma once

#include "device/transport/rtpmidi/ExecutionLock.h"
#include "device/transport/rtpmidi/RtpMidiPeer.h"
#include "device/transport/rtpmidi/RtpMidiSessionSettings.h"

#include <asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace Corvane
{

class MidiMessageSender;
class RtpMidiSession;

// Where a session object is registered in the manager's session table. A
// configuration session and a discovered session of one interface have keys
// of their own even when the discovered session's port is the configuration
// port, so that neither kind ever replaces the other.
struct SessionKey
{
    enum class Kind : int
    {
        Discovered = 0,
        Configuration = 1,
    };

    std::string address;
    uint16_t port = 0;
    Kind kind = Kind::Discovered;

    friend bool operator<(const SessionKey& a, const SessionKey& b)
    {
        return std::tie(a.address, a.port, a.kind) < std::tie(b.address, b.port, b.kind);
    }
};

// One session that the tick has taken up, or one configuration session: the
// remote end's name, address and control port, and the peer while one is
// open. The callbacks are handed to every peer that openPeer builds.
class RemoteRtpMidiSession
{
public:
    RemoteRtpMidiSession(asio::io_context& ioContext, const ExecutionLock<std::recursive_mutex>& lock,
                         std::string name, std::string address, uint16_t port,
                         RtpMidiSessionSettings settings = RtpMidiSessionSettings::standard());
    // Destroys the peer first: it reports while the rest still exists.
    ~RemoteRtpMidiSession();

    RemoteRtpMidiSession(const RemoteRtpMidiSession&) = delete;
    RemoteRtpMidiSession& operator=(const RemoteRtpMidiSession&) = delete;

    // Opens a new peer; the one it replaces is destroyed only after the new
    // one exists, and its end reports reach nobody: the session's state is
    // the new peer's to report. A peer that cannot be opened throws and
    // leaves the old one.
    void openPeer();
    void closePeer() { peer.reset(); }

    // A process-wide count, so that successive objects under one key can be
    // told apart; the first object gets 1.
    static uint64_t nextGeneration();

    asio::io_context& ioContext;
    ExecutionLock<std::recursive_mutex> lock;
    const std::string name;
    const std::string address;
    const uint16_t port;
    const RtpMidiSessionSettings settings;
    std::unique_ptr<RtpMidiPeer> peer;
    const uint64_t generation;
    std::function<void()> onEstablished = [] {};
    std::function<void()> onNoMore = [] {};
    std::function<MidiMessageSender*(RtpMidiSession*)> onConfigSessionActive;
    std::function<void(RtpMidiSession*)> onConfigSessionGone;
    std::function<void(RtpMidiSession*)> onConfigSessionTick;

private:
    // Set when the current peer is replaced; its end reports check it.
    std::shared_ptr<std::atomic<bool>> peerReplaced;
};

} // namespace Corvane
