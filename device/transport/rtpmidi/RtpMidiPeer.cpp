#include "device/transport/rtpmidi/RtpMidiPeer.h"

#include "device/sysex/CaughtException.h"
#include "device/sysex/Logger.h"

#include <stdexcept>

namespace Corvane
{
namespace
{

// The owner's callbacks write to the database and call into the device
// manager; whatever they throw is logged here, so that it can neither end a
// session's thread nor escape a destructor. The outer catch is for a failure
// line whose log callback throws as well.
template <typename Function>
void reportSafely(const std::string& peer, const char* callback, Function&& function) noexcept
{
    runCaught({"RTP peer callback ", callback, " of ", peer, " ended early: "}, {}, [&] {
        try
        {
            function();
        }
        catch (const std::exception& e)
        {
            defaultLogger.with("name", peer).with("callback", callback).with("error", e.what()).warnLine(
                "RTP peer callback failed");
        }
        catch (...)
        {
            defaultLogger.with("name", peer).with("callback", callback).warnLine(
                "RTP peer callback failed; unknown exception");
        }
    });
}

} // namespace

RtpMidiPeer::RtpMidiPeer(asio::io_context& io, ExecutionLock<std::recursive_mutex>& lock, std::string name,
                         std::string address, uint16_t port, std::function<void()> onEstablished,
                         std::function<void()> onNoMore,
                         std::function<MidiMessageSender*(RtpMidiSession*)> onConfigSessionActive,
                         std::function<void(RtpMidiSession*)> onConfigSessionGone,
                         std::function<void(RtpMidiSession*)> onConfigSessionTick,
                         const RtpMidiSessionSettings& settings)
    : onEstablished(std::move(onEstablished)),
      onNoMore(std::move(onNoMore)),
      onConfigSessionActive(std::move(onConfigSessionActive)),
      onConfigSessionGone(std::move(onConfigSessionGone)),
      onConfigSessionTick(std::move(onConfigSessionTick)),
      name(std::move(name)),
      io(io),
      lock(&lock)
{
    openSession(address, port, settings);
}

void RtpMidiPeer::openSession(const std::string& address, uint16_t port, const RtpMidiSessionSettings& settings)
{
    // Held until the session is stored and wired: its poll thread and
    // receives start inside its constructor, and none of its callbacks may
    // run before this peer knows the session.
    std::lock_guard<ExecutionLock<std::recursive_mutex>> guard(*lock);

    if (settings.firstLocalPort == 0)
    {
        for (int attempt = 0; attempt < ephemeralPairAttempts && !session; ++attempt)
            tryOpen(0, address, port, settings.localAddress);
    }
    else
    {
        // Even control ports from the first to the last, each with the next
        // port for data.
        const unsigned first = settings.firstLocalPort + (settings.firstLocalPort % 2);
        for (unsigned n = first; n <= settings.lastLocalPort && n < 65535 && !session; n += 2)
            tryOpen(static_cast<uint16_t>(n), address, port, settings.localAddress);
    }
    if (!session)
        throw std::runtime_error("could allocate local rtp midi session");

    defaultLogger.with("name", session->getSessionName())
        .with("port", session->getLocalControlPort())
        .infoLine("opened local rtp midi session");

    if (onConfigSessionTick)
        session->setPollCallback([this] {
            if (!closing)
                reportSafely(name, "onConfigSessionTick", [this] { onConfigSessionTick(session.get()); });
        });
}

bool RtpMidiPeer::tryOpen(uint16_t localPort, const std::string& address, uint16_t port,
                          const std::string& localAddress)
{
    // The session's end is reported through a copy, not through this peer:
    // the bridge reports it once more while the session is being destroyed.
    auto noMore = onNoMore;
    auto peerName = name;
    auto ended = [noMore, peerName] {
        if (noMore)
            reportSafely(peerName, "onNoMore", noMore);
    };
    try
    {
        session = std::make_unique<RtpMidiSession>(io, *lock, localPort, address, port, [this] { established(); },
                                                   ended, localAddress);
        return true;
    }
    catch (...)
    {
        // A pair in use, or any other failure: the next pair is tried.
        return false;
    }
}

void RtpMidiPeer::established()
{
    // Runs in the bridge, with the execution lock held. A handshake that
    // completes while the peer is going must not bind the session again
    // after the gone report, nor mark it connected after its end report.
    if (closing)
        return;
    if (onConfigSessionActive)
        reportSafely(name, "onConfigSessionActive", [this] {
            if (MidiMessageSender* receiver = onConfigSessionActive(session.get()))
                session->setMidiReceiver(receiver);
        });
    if (onEstablished)
        reportSafely(name, "onEstablished", onEstablished);
}

RtpMidiPeer::~RtpMidiPeer()
{
    if (session)
    {
        std::lock_guard<ExecutionLock<std::recursive_mutex>> guard(*lock);
        closing = true;
        session->setMidiReceiver(nullptr);
    }
    if (onConfigSessionGone && session)
    {
        reportSafely(name, "onConfigSessionGone", [this] { onConfigSessionGone(session.get()); });
    }
    if (onNoMore)
        reportSafely(name, "onNoMore", onNoMore);
    session.reset();
}

} // namespace Corvane
