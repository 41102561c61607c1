/*
 * Runs one RTP-MIDI peer and its session over loopback against an AppleMidiResponder, with asio
 * work on an IoThread under a shared recursive ExecutionLock. A peer is built from a display name,
 * the responder's address and control port, the established and noMore reports, three session
 * hooks (active, gone, tick) that may each be nullptr, and session settings. Reports records the
 * callbacks in arrival order under a mutex, so the test thread can wait for them and read them.
 * The tests cover the handshake and goodbye reports, MIDI in both directions, a refused
 * invitation, throwing callbacks, local port-pair allocation, the generated session name,
 * per-address logging of send failures, and completions that arrive after their session is gone.
 */
#include "support/HeldPort.h"
#include "support/IoThread.h"
#include "device/transport/rtpmidi/RtpMidiPeer.h"
#include "device/transport/rtpmidi/RtpMidiSession.h"

#include "device/sysex/LogLevel.h"

#include "support/AppleMidiResponder.h"
#include "support/LogCapture.h"
#include "support/RecordingSender.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <algorithm>

using namespace Corvane;
using namespace std::chrono_literals;
using appleMidiTest::AppleMidiResponder;

namespace
{

// Upper bound for a whole invitation handshake, and the default deadline of Reports::waitUntil.
constexpr auto connectDeadline = 5000ms;
// Upper bound for one datagram or report to arrive once the connection already stands.
constexpr auto deliveryDeadline = 3000ms;
// Long enough for every pending completion to have run.
constexpr auto settleTime = 100ms;

RtpMidiSessionSettings loopbackEphemeral()
{
    RtpMidiSessionSettings settings;
    settings.localAddress = "127.0.0.1";
    settings.firstLocalPort = 0;
    return settings;
}

// Counts the reports of one peer.
struct Reports
{
    // Guards every field below. note writes them from the I/O thread or from the thread that
    // destroys a peer.
    std::mutex mutex;
    std::condition_variable changed;
    int established = 0;
    int noMore = 0;
    // Report names in arrival order, so tests can check that "active" comes before "established"
    // and "gone" before "noMore".
    std::vector<std::string> order;

    // Updates the counters and the order under the lock, then notifies after the lock is released
    // so that woken waiters do not block on it at once.
    void note(const std::string& what)
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            order.push_back(what);
            if (what == "established")
                ++established;
            if (what == "noMore")
                ++noMore;
        }
        changed.notify_all();
    }

    // The predicate runs with the mutex held, so a condition may read the fields directly. It
    // returns false if the deadline passes with the condition still false, and true at once if the
    // condition already holds.
    template <typename Condition>
    bool waitUntil(Condition condition, std::chrono::milliseconds deadline = connectDeadline)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, deadline, condition);
    }

    // The callbacks write from the I/O thread (or the destroying one); a test
    // reads under the same lock.
    template <typename Read>
    auto read(Read what)
    {
        std::lock_guard<std::mutex> guard(mutex);
        return what();
    }
    // Each accessor takes a snapshot under the lock. orderSoFar returns a copy, so the caller can
    // index it after the lock is released.
    int noMoreCount() { return read([&] { return noMore; }); }
    int establishedCount() { return read([&] { return established; }); }
    std::vector<std::string> orderSoFar() { return read([&] { return order; }); }
};

// Only the two report callbacks are set and the session hooks are nullptr. The lambdas hold
// reports by reference, so reports must outlive the peer, because destroying the peer reports
// noMore.
std::unique_ptr<RtpMidiPeer> discoveredPeer(IoThread& io, ExecutionLock<std::recursive_mutex>& lock,
                                            const AppleMidiResponder& responder, Reports& reports,
                                            const RtpMidiSessionSettings& settings = loopbackEphemeral())
{
    return std::make_unique<RtpMidiPeer>(
        io.io, lock, "Studio", responder.getAddress(), responder.controlPort(), [&] { reports.note("established"); },
        [&] { reports.note("noMore"); }, nullptr, nullptr, nullptr, settings);
}

// The message the session sends in the two-way test. It is compared byte for byte with what the
// responder records.
const std::vector<uint8_t> identityRequest = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

} // namespace

TEST(RtpMidiSessionTest, APeerConnectsToALoopbackResponderAndReportsConnectAndDisconnect)
{
    LogCapture log;
    IoThread io;
    auto lock = ExecutionLock<std::recursive_mutex>::create();
    AppleMidiResponder responder;
    Reports reports;
    auto peer = discoveredPeer(io, lock, responder, reports);
    // The session exists right after construction. Opening it logs its name and its local control
    // port at INFO.
    ASSERT_NE(peer->getSession(), nullptr);
    EXPECT_TRUE(log.contains(static_cast<int>(LogLevel::INFO),
                             "opened local rtp midi session name=" + peer->getSession()->getSessionName() +
                                 " port=" + std::to_string(peer->getSession()->getLocalControlPort())));

    // The predicate reads established directly because waitUntil evaluates it under the Reports
    // mutex.
    ASSERT_TRUE(reports.waitUntil([&] { return reports.established == 1; })) << "the handshake completes";
    // A 0ms deadline makes this a locked check. Once established has been reported, both
    // invitations must already be recorded.
    EXPECT_TRUE(responder.waitUntil([&] { return responder.controlInvitations >= 1 && responder.dataInvitations >= 1; },
                                    0ms));
    EXPECT_EQ(reports.noMoreCount(), 0);

    // The remote interface ends the session.
    responder.sendGoodbye();
    ASSERT_TRUE(reports.waitUntil([&] { return reports.noMore == 1; }, deliveryDeadline));

    // Destroying the peer reports once more, on this thread.
    peer.reset();
    // The count rises from 1 to 2 with no wait, so the destructor reports synchronously.
    EXPECT_EQ(reports.noMoreCount(), 2);
    EXPECT_EQ(reports.establishedCount(), 1);
}

TEST(RtpMidiSessionTest, MidiFlowsBothWaysOnceTheActiveHookReturnsASenderAndTheGoneHookComesFirst)
{
    IoThread io;
    auto lock = ExecutionLock<std::recursive_mutex>::create();
    AppleMidiResponder responder;
    Reports reports;
    RecordingSender inbound;
    // Atomic because the active hook writes it on the I/O thread and the test thread reads it.
    std::atomic<RtpMidiSession*> active{nullptr};
    std::atomic<int> ticks{0};
    // -1 marks that the gone hook has not run yet. The test later expects 0.
    std::atomic<int> goodbyesAtGone{-1};

    auto peer = std::make_unique<RtpMidiPeer>(
        io.io, lock, "studio.local.", responder.getAddress(), responder.controlPort(),
        [&] { reports.note("established"); }, [&] { reports.note("noMore"); },
        [&](RtpMidiSession* session) -> MidiMessageSender* {
            active = session;
            reports.note("active");
            // The returned sender receives the MIDI the responder sends, which is how inbound sees
            // the reply further down.
            return &inbound;
        },
        [&](RtpMidiSession* session) {
            EXPECT_EQ(session, active.load()) << "the session still exists";
            // Records how many goodbyes the responder had seen when the hook ran, to show the
            // goodbye goes out after the hook.
            goodbyesAtGone = responder.read([&] { return responder.goodbyes; });
            reports.note("gone");
        },
        [&](RtpMidiSession*) { ++ticks; }, loopbackEphemeral());

    ASSERT_TRUE(reports.waitUntil([&] { return reports.established == 1; }));
    EXPECT_EQ(active.load(), peer->getSession());
    // The first entry is "active", so the hook ran before the established report was noted.
    EXPECT_EQ(reports.orderSoFar().front(), "active") << "the hook runs before the established report";

    const std::vector<uint8_t> reply = {0xF0, 0x00, 0x21, 0x7F, 0x02, 0x10, 0x33, 0xF7};
    responder.sendMidi(reply);
    // eventually polls inbound until it holds one message or the deadline passes.
    ASSERT_TRUE(eventually([&] { return inbound.taken().size() == 1; }, deliveryDeadline));
    EXPECT_EQ(inbound.taken().front(), reply);

    peer->getSession()->send(identityRequest);
    EXPECT_TRUE(responder.waitUntil([&] { return !responder.midi.empty(); }, deliveryDeadline));
    // No waiting is needed here, because the previous wait already saw a message arrive.
    EXPECT_TRUE(responder.waitUntil([&] { return responder.midi.front() == identityRequest; }, 0ms));
    EXPECT_TRUE(eventually([&] { return ticks >= 4; }, deliveryDeadline)) << "the tick hook follows every poll";

    peer.reset();
    EXPECT_EQ(goodbyesAtGone, 0) << "the gone hook runs before the session is ended";
    const auto order = reports.orderSoFar();
    // Expected order: active, established, gone, noMore, so gone is at index 2 and noMore at index
    // 3.
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order[2], "gone");
    EXPECT_EQ(order[3], "noMore");
    EXPECT_TRUE(responder.waitUntil([&] { return responder.goodbyes == 1; }, deliveryDeadline))
        << "ending the session says goodbye to the interface";
}

TEST(RtpMidiSessionTest, ARefusedDataInvitationEndsTheSession)
{
    IoThread io;
    auto lock = ExecutionLock<std::recursive_mutex>::create();
    AppleMidiResponder responder;
    // The responder refuses the data-port invitation, so the peer ends without ever reporting
    // established.
    responder.answerData(AppleMidiResponder::Answer::Refuse);
    Reports reports;
    auto peer = discoveredPeer(io, lock, responder, reports);
    EXPECT_TRUE(reports.waitUntil([&] { return reports.noMore == 1; }));
    EXPECT_EQ(reports.establishedCount(), 0);
}

TEST(RtpMidiSessionTest, CallbacksThatThrowAreLoggedAndTheSessionGoesOn)
{
    LogCapture log;
    IoThread io;
    auto lock = ExecutionLock<std::recursive_mutex>::create();
    AppleMidiResponder responder;
    std::atomic<int> ticks{0};
    // Both reports throw on every call. The tick hook throws only on its first call, so later
    // ticks show that polling survived the exception.
    auto peer = std::make_unique<RtpMidiPeer>(
        io.io, lock, "Studio", responder.getAddress(), responder.controlPort(),
        [] { throw std::runtime_error("no such table: RemoteRtpMidiSession"); },
        [] { throw std::runtime_error("database is locked"); }, nullptr, nullptr,
        [&](RtpMidiSession*) {
            if (++ticks == 1)
                throw std::runtime_error("tick failed");
        },
        loopbackEphemeral());

    // The warning names the peer, the callback and the exception text.
    ASSERT_TRUE(log.waitFor(static_cast<int>(LogLevel::WARN),
                            "RTP peer callback failed name=Studio callback=onEstablished error=no such table", connectDeadline));
    EXPECT_TRUE(log.contains(static_cast<int>(LogLevel::WARN), "callback=onConfigSessionTick error=tick failed"));
    EXPECT_TRUE(eventually([&] { return ticks > 3; }, deliveryDeadline)) << "polling goes on";
    peer.reset(); // the throwing onNoMore must not escape the destructor
    // The noMore report made by the destructor is also caught and logged, rather than propagating
    // out of reset.
    EXPECT_TRUE(log.contains(static_cast<int>(LogLevel::WARN), "callback=onNoMore error=database is locked"));
}

TEST(RtpMidiSessionTest, LocalPortsAreTakenInEvenPairsAndRunningOutThrows)
{
    IoThread io;
    auto lock = ExecutionLock<std::recursive_mutex>::create();
    AppleMidiResponder responder;
    // Whichever port of its pair is held, the whole pair is skipped.
    HeldPort held;
    // Rounds the held port down to even, so pair is the start of the pair that contains it. For
    // example, 40001 or 40000 both give 40000.
    const uint16_t pair = static_cast<uint16_t>(held.port() - held.port() % 2);
    RtpMidiSessionSettings settings = loopbackEphemeral();
    settings.firstLocalPort = pair;
    // Allows only the held pair and the next one, so the session must take pair + 2.
    settings.lastLocalPort = static_cast<uint16_t>(pair + 2);
    Reports reports;
    auto peer = discoveredPeer(io, lock, responder, reports, settings);
    EXPECT_EQ(peer->getSession()->getLocalControlPort(), pair + 2);

    // Only the held pair is left, so building the peer must throw.
    settings.lastLocalPort = pair;
    try
    {
        // The returned peer is discarded. Only the exception matters.
        discoveredPeer(io, lock, responder, reports, settings);
        FAIL() << "no pair was free";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "could allocate local rtp midi session");
    }
}

TEST(RtpMidiSessionTest, TheSessionNameIsTheHostNameAndABracketedNumber)
{
    // The buffer is zero-filled and gethostname gets one byte less than its size, so the name
    // stays terminated even if it is truncated.
    char host[1025] = {};
    ASSERT_EQ(::gethostname(host, 1024), 0);
    const std::string prefix = std::string(host) + " [";
    // Many generated names are checked against the same format.
    for (int i = 0; i < 50; ++i)
    {
        const auto name = RtpMidiSession::makeSessionName();
        // Three digits and ']' follow the prefix. For example, host "box" gives "box [123]":
        // prefix length 5, plus 4, makes 9.
        ASSERT_EQ(name.size(), prefix.size() + 4) << name;
        EXPECT_EQ(name.substr(0, prefix.size()), prefix) << name;
        EXPECT_EQ(name.back(), ']') << name;
        const std::string digits = name.substr(prefix.size(), 3);
        ASSERT_TRUE(std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) << name;
        // At least 100, so the three digits have no leading zero.
        EXPECT_GE(std::stoi(digits), 100) << name;
    }
}

TEST(RtpMidiSessionTest, SendFailuresAreLoggedOncePerAddressUntilASendSucceeds)
{
    LogCapture log;
    IoThread io;
    auto lock = ExecutionLock<std::recursive_mutex>::create();
    // Nobody listens there; the session's own invitations go to this address only.
    RtpMidiSession session(io.io, lock, 0, "127.0.0.3", 5004, [] {}, [] {}, "127.0.0.1");
    const std::vector<uint8_t> tooLong(70000, 0); // larger than any UDP datagram: fails locally
    const std::vector<uint8_t> small = {0xFF, 0xFF};
    const int error = static_cast<int>(LogLevel::ERROR);

    EXPECT_FALSE(session.sendDatagram("127.0.0.1", 5004, PortType::Control, tooLong));
    EXPECT_FALSE(session.sendDatagram("127.0.0.1", 5005, PortType::Data, tooLong));
    EXPECT_FALSE(session.sendDatagram("127.0.0.1", 5004, PortType::Control, tooLong));
    EXPECT_FALSE(session.sendDatagram("127.0.0.2", 5004, PortType::Control, tooLong));
    EXPECT_EQ(log.count(error, "Could not send UDP packet; suppressing repeats for this host until it recovers"), 2);
    EXPECT_EQ(log.count(error, "address=127.0.0.1"), 1);
    EXPECT_EQ(log.count(error, "address=127.0.0.2"), 1);

    {
        // The port is only borrowed to have somewhere harmless to send to.
        HeldPort target;
        // A good send to the same address ends the suppression.
        EXPECT_TRUE(session.sendDatagram("127.0.0.1", target.port(), PortType::Control, small));
    }
    EXPECT_TRUE(log.contains(static_cast<int>(LogLevel::INFO), "UDP send recovered address=127.0.0.1 suppressed=2"));
    EXPECT_FALSE(session.sendDatagram("127.0.0.1", 5004, PortType::Control, tooLong));
    EXPECT_EQ(log.count(error, "address=127.0.0.1"), 2) << "a new failure after recovery is logged again";
}

TEST(RtpMidiSessionTest, CompletionsAfterTheSessionIsGoneTouchNothing)
{
    LogCapture log;
    auto lock = ExecutionLock<std::recursive_mutex>::create();
    AppleMidiResponder responder;

    // The I/O context runs only after the sessions are destroyed: every
    // completion, aborted or with a datagram, comes late.
    {
        // This context is run only after every session in the loop has been destroyed.
        asio::io_context io;
        for (int i = 0; i < 5; ++i)
        {
            RtpMidiSession session(io, lock, 0, responder.getAddress(), responder.controlPort(), [] {}, [] {},
                                   "127.0.0.1");
            // Waits 0 to 40 ms, giving the responder's answers time to reach the socket before the
            // session dies.
            std::this_thread::sleep_for(std::chrono::milliseconds(i * 10)); // answers on their way
        }
        // Runs the completions that queued up for the destroyed sessions.
        io.run_for(settleTime);
    }

    // Sessions that come and go while the I/O thread delivers the answers.
    IoThread io;
    // Peers destroyed after 0 to 6 ms, catching the handshake at different stages.
    for (int i = 0; i < 30; ++i)
    {
        Reports reports;
        auto peer = discoveredPeer(io, lock, responder, reports);
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 7));
        peer.reset();
    }
    std::this_thread::sleep_for(settleTime);
    // No receive error may be logged for completions that belonged to destroyed sessions.
    EXPECT_FALSE(log.contains(static_cast<int>(LogLevel::WARN), "RTP recv error"));
}

TEST(RtpMidiSessionTest, APeerCallbackWhoseFailureLineAlsoThrowsCostsNeitherTheThreadNorTheDestructor)
{
    LogCapture log;
    // Any log line containing this text makes the log callback itself throw.
    log.throwOn("RTP peer callback failed");
    IoThread io;
    auto lock = ExecutionLock<std::recursive_mutex>::create();
    AppleMidiResponder responder;
    std::atomic<int> ticks{0}; // outlives the peer, whose poll thread counts here
    auto peer = std::make_unique<RtpMidiPeer>(
        io.io, lock, "Studio", responder.getAddress(), responder.controlPort(), [] {},
        [] { throw std::runtime_error("database is locked"); }, nullptr, nullptr,
        [&](RtpMidiSession*) {
            // The first two ticks throw, so two "ended early" errors are expected below.
            if (++ticks <= 2)
                throw std::runtime_error("tick failed");
        },
        loopbackEphemeral());

    EXPECT_TRUE(eventually([&] { return ticks > 3; }, deliveryDeadline)) << "polling goes on";
    const int error = static_cast<int>(LogLevel::ERROR);
    EXPECT_EQ(log.count(error, "RTP peer callback onConfigSessionTick of Studio ended early: the log callback failed"),
              2);
    peer.reset(); // the destructor reports the end once more
    // The failing noMore from the destructor is reported as well.
    EXPECT_TRUE(log.contains(error, "RTP peer callback onNoMore of Studio ended early: the log callback failed"));
}
