#include "device/transport/rtpmidi/RemoteRtpMidiSession.h"

#include <atomic>

namespace Corvane
{

RemoteRtpMidiSession::RemoteRtpMidiSession(asio::io_context& ioContext,
                                           const ExecutionLock<std::recursive_mutex>& lock, std::string name,
                                           std::string address, uint16_t port, RtpMidiSessionSettings settings)
    : ioContext(ioContext),
      lock(lock),
      name(std::move(name)),
      address(std::move(address)),
      port(port),
      settings(std::move(settings)),
      generation(nextGeneration())
{
}

RemoteRtpMidiSession::~RemoteRtpMidiSession()
{
    peer.reset();
}

uint64_t RemoteRtpMidiSession::nextGeneration()
{
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

void RemoteRtpMidiSession::openPeer()
{
    // A replaced peer ended long ago (a session is asked to connect only
    // once it is disconnected); its destruction must not report that end
    // again over the new peer's state.
    auto replaced = std::make_shared<std::atomic<bool>>(false);
    std::function<void()> noMore;
    if (onNoMore)
        noMore = [replaced, report = onNoMore] {
            if (!replaced->load())
                report();
        };
    auto opened = std::make_unique<RtpMidiPeer>(ioContext, lock, name, address, port, onEstablished, noMore,
                                                onConfigSessionActive, onConfigSessionGone, onConfigSessionTick,
                                                settings);
    std::swap(peer, opened);
    if (peerReplaced)
        peerReplaced->store(true);
    peerReplaced = std::move(replaced);
    opened.reset();
}

} // namespace Corvane
