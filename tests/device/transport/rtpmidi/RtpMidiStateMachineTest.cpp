/*
 * Drives RtpMidiDeviceManager's state machine against AppleMidiResponder instances on loopback.
 * Most tests tick it by hand and feed it multicast-DNS answers directly through onMdnsRecords; the
 * last test sends them over a loopback multicast group. The state lives in the manager's SQLite
 * database. RemoteRtpMidiSession rows hold a discovered session's status (DISCONNECTED, CONNECT,
 * CONNECTING, CONNECTED, DISCONNECT, GONE), and DnsRecordsA rows hold each host's
 * configuration-session state, failure count and next attempt time. Helpers read these rows or
 * rewrite them to make requests or let time pass; then tickNow runs a pass, and the tests check
 * rows, session objects found by SessionKey, responder counters and log lines. Subclasses override
 * the configuration-session hooks or afterPeerOpened to observe a pass or hold it up.
 */
#include "device/transport/rtpmidi/RtpMidiDeviceManager.h"
#include "device/transport/rtpmidi/RtpMidiSession.h"

#include "device/sysex/LogLevel.h"

#include "support/AppleMidiResponder.h"
#include "support/DnsTestPackets.h"
#include "support/LogCapture.h"
#include "support/MdnsLoopback.h"
#include "support/ThreadCount.h"
#include "support/OwnProcess.h"
#include "support/RecordingSender.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>

#include <filesystem>
#include <functional>
#include <optional>

using namespace Corvane;
using namespace std::chrono_literals;
using appleMidiTest::AppleMidiResponder;

namespace
{

// Upper bound for a handshake to reach CONNECTED.
constexpr auto connectDeadline = 5000ms;
// Upper bound for a report, goodbye or log line to arrive.
constexpr auto reportDeadline = 3000ms;
constexpr const char* loopback = "127.0.0.1";
// DNS names keep their trailing dot. instance is also the row name that status() and setStatus()
// use by default.
constexpr const char* host = "studio.local.";
constexpr const char* instance = "Studio._apple-midi._udp.local.";
constexpr int info = static_cast<int>(LogLevel::INFO);
constexpr int warn = static_cast<int>(LogLevel::WARN);
constexpr int error = static_cast<int>(LogLevel::ERROR);

// The trigger that ageSessions drops and then creates again. While it exists, every update resets
// timestamp to now, which would undo any backdating.
const std::string sessionTrigger =
    "\n    create trigger session_timestamp after update on RemoteRtpMidiSession\n    for each row begin\n      "
    "update RemoteRtpMidiSession set timestamp = datetime('now') where\n        new.id = "
    "RemoteRtpMidiSession.id;\n    end;\n  ";

// configPort is the port dialled for each host's configuration session. The tests pass the config
// responder's control port.
RtpMidiSessionSettings loopbackSessions(uint16_t configPort)
{
    RtpMidiSessionSettings settings;
    settings.localAddress = loopback;
    settings.firstLocalPort = 0;
    settings.configPort = configPort;
    return settings;
}

// An mDNS group with port 0 and no interfaces. Tests that use it deliver records themselves
// through announce.
MdnsSettings noInterfaces()
{
    return MdnsSettings{MdnsGroup{"224.0.0.251", 0}, std::vector<std::string>{}};
}

// ttl is fixed at 120. The caller gives dataLength to match the data.
DnsRecord record(const std::string& name, uint16_t type, DnsRecordData data, uint16_t length)
{
    DnsRecord r;
    r.name = name;
    r.type = type;
    r.recordClass = 0x8001;
    r.ttl = 120;
    r.data = std::move(data);
    r.dataLength = length;
    return r;
}

// What a responder's multicast-DNS answer puts into the database: the host,
// and the session instance when one is given.
void announce(RtpMidiDeviceManager& manager, const std::string& hostName, const std::string& address,
              const std::string& instanceName = "", uint16_t port = 0)
{
    DnsMessage message;
    message.flags = 0x8400;
    // Without an instance name, the PTR still names the default instance, but no SRV or TXT record
    // follows. The tests use that form for a host that has only a configuration session.
    message.records.push_back(record(appleMidiServiceType, dnsTypePtr, instanceName.empty() ? std::string(instance) : instanceName, 20));
    message.records.push_back(record(hostName, dnsTypeA, asio::ip::make_address_v4(address), 4));
    if (!instanceName.empty())
    {
        message.records.push_back(record(instanceName, dnsTypeSrv, DnsSrvData{0, 0, port, hostName}, 20));
        message.records.push_back(
            record(instanceName, dnsTypeTxt, DnsTxtData{{{"f", "1"}, {"s", "2"}}}, 10));
    }
    manager.onMdnsRecords(message);
}

// The raw connection, used both to read state and to tamper with it.
SQLite::Database& db(RtpMidiDeviceManager& manager)
{
    return manager.getDatabase().connection();
}

// Returns "(no row)" when no row exists, so a deleted row can be told apart from one marked GONE.
std::string status(RtpMidiDeviceManager& manager, const std::string& name = instance)
{
    SQLite::Statement query(db(manager), "select status from RemoteRtpMidiSession where name = ?");
    query.bind(1, name);
    return query.executeStep() ? query.getColumn(0).getString() : std::string("(no row)");
}

// Writes the status directly, bypassing requestConnect and requestDisconnect.
void setStatus(RtpMidiDeviceManager& manager, const std::string& value, const std::string& name = instance)
{
    SQLite::Statement update(db(manager), "update RemoteRtpMidiSession set status = ? where name = ?");
    update.bind(1, value);
    update.bind(2, name);
    update.exec();
}

// Mirrors one DnsRecordsA row. secondsUntilNextAttempt is empty when next_attempt_at is NULL.
struct HostState
{
    std::string state;
    int failures = 0;
    std::optional<int> secondsUntilNextAttempt;
};

std::optional<HostState> hostState(RtpMidiDeviceManager& manager, const std::string& name = host)
{
    // The difference of epoch seconds. An attempt due 4 s from now reads 4, or 3 if a second
    // boundary passes first, so the tests accept expectedDelay - 1 up to expectedDelay.
    SQLite::Statement query(db(manager),
                            "select config_port_connected, connect_failures, "
                            "strftime('%s', next_attempt_at) - strftime('%s', 'now') from DnsRecordsA where name = ?");
    query.bind(1, name);
    // No row means the host record has been deleted.
    if (!query.executeStep())
        return std::nullopt;
    HostState state{query.getColumn(0).getString(), query.getColumn(1).getInt(), std::nullopt};
    if (!query.getColumn(2).isNull())
        state.secondsUntilNextAttempt = query.getColumn(2).getInt();
    return state;
}

// Time passes for the session rows: every row was last updated that long ago.
void ageSessions(RtpMidiDeviceManager& manager, int seconds)
{
    // Dropped first; otherwise the trigger would reset the backdated timestamps to now.
    db(manager).exec("drop trigger session_timestamp");
    db(manager).exec("update RemoteRtpMidiSession set timestamp = datetime('now', '-" + std::to_string(seconds) +
                     " seconds')");
    db(manager).exec(sessionTrigger);
}

void ageHost(RtpMidiDeviceManager& manager, const std::string& name, int seconds)
{
    SQLite::Statement update(db(manager), "update DnsRecordsA set timestamp = datetime('now', ?) where name = ?");
    // Binds a modifier such as "-130 seconds", which SQLite's datetime applies to now.
    update.bind(1, "-" + std::to_string(seconds) + " seconds");
    update.bind(2, name);
    update.exec();
}

void makeAttemptDue(RtpMidiDeviceManager& manager)
{
    // Moves every host's next attempt one second into the past, so the next pass may try again.
    db(manager).exec("update DnsRecordsA set next_attempt_at = datetime('now', '-1 seconds')");
}

SessionKey discoveredKey(uint16_t port)
{
    return SessionKey{loopback, port, SessionKey::Kind::Discovered};
}

// eventually with the deadline given first.
template <typename Condition>
bool within(std::chrono::milliseconds deadline, Condition condition)
{
    return eventually(condition, deadline);
}

// A manager that stands in for the device manager's use of the hooks.
class HookedManager : public RtpMidiDeviceManager
{
public:
    // Manual by default, so passes run only at tickNow. The destructor stops the manager before
    // the counters and inbound below are destroyed, because the hooks write to them.
    HookedManager(uint16_t configPort, TickMode mode = TickMode::Manual, MdnsSettings mdns = noInterfaces())
        : RtpMidiDeviceManager(std::move(mdns), loopbackSessions(configPort), mode)
    {
    }
    ~HookedManager() override { stop(); }

    // Returning inbound records every MIDI message the configuration session receives.
    MidiMessageSender* onConfigSessionActive(RtpMidiSession* session) override
    {
        activeSession = session;
        ++active;
        return &inbound;
    }
    // activeSession is cleared only if it is the session now being reported.
    void onConfigSessionGone(RtpMidiSession* session) override
    {
        if (session == activeSession)
            activeSession = nullptr;
        ++gone;
    }
    void onConfigSessionTick(RtpMidiSession*) override { ++ticks; }

    // Atomic because the hooks run on manager threads while the test reads these.
    std::atomic<RtpMidiSession*> activeSession{nullptr};
    std::atomic<int> active{0};
    std::atomic<int> gone{0};
    std::atomic<int> ticks{0};
    RecordingSender inbound;
};

// A manager whose tick, once it has opened a peer, runs whileHeld before it
// marks the row: a tick delayed as long as a loaded computer may delay it.
class HeldTickManager : public RtpMidiDeviceManager
{
public:
    explicit HeldTickManager(uint16_t configPort)
        : RtpMidiDeviceManager(noInterfaces(), loopbackSessions(configPort), TickMode::Manual)
    {
    }
    ~HeldTickManager() override { stop(); }

    std::function<void()> whileHeld;

protected:
    // Runs whileHeld synchronously inside the pass, so a test can wait there for the I/O thread to
    // write the row before the pass goes on.
    void afterPeerOpened(const SessionKey&) override
    {
        if (whileHeld)
            whileHeld();
    }
};

} // namespace

TEST(RtpMidiStateMachineTest, AFoundSessionIsTakenUpConnectedOnRequestAndDisconnected)
{
    LogCapture log;
    AppleMidiResponder device;
    AppleMidiResponder config;
    RtpMidiDeviceManager manager(noInterfaces(), loopbackSessions(config.controlPort()),
                                 RtpMidiDeviceManager::TickMode::Manual);
    manager.start();
    const uint16_t port = device.controlPort();
    announce(manager, host, loopback, instance, port);

    // The first pass takes up the announced session: a DISCONNECTED row and an object with no
    // peer.
    manager.tickNow();
    EXPECT_EQ(status(manager), "DISCONNECTED");
    const auto* object = manager.findSessionObject(discoveredKey(port));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->name, "Studio") << "the instance name without the service";
    EXPECT_EQ(object->peer, nullptr) << "taking up opens nothing";
    EXPECT_TRUE(log.contains(info, "Discovered session on the network name=Studio address=127.0.0.1 port=" +
                                       std::to_string(port)));

    // The request is written at once. The next pass acts on it.
    manager.requestConnect(loopback, port);
    EXPECT_EQ(status(manager), "CONNECT");
    manager.tickNow();
    EXPECT_NE(object->peer, nullptr);
    EXPECT_TRUE(log.contains(info, "trying to connect name=Studio"));
    // CONNECTED is written asynchronously once the handshake completes.
    ASSERT_TRUE(within(connectDeadline, [&] { return status(manager) == "CONNECTED"; }));

    manager.requestDisconnect(loopback, port);
    EXPECT_EQ(status(manager), "DISCONNECT");
    // A single pass closes the peer and writes DISCONNECTED.
    manager.tickNow();
    EXPECT_EQ(object->peer, nullptr);
    EXPECT_EQ(status(manager), "DISCONNECTED");
    EXPECT_TRUE(device.waitUntil([&] { return device.goodbyes == 1; }, reportDeadline));
    EXPECT_EQ(manager.findSessionObject(discoveredKey(port)), object) << "the object stays for the next request";
}

TEST(RtpMidiStateMachineTest, ADisconnectRequestedDuringTheHandshakeClosesTheSessionOnceItStands)
{
    AppleMidiResponder device;
    AppleMidiResponder config;
    // Data-port invitations go unanswered, so the handshake stays at CONNECTING.
    device.answerData(AppleMidiResponder::Answer::Ignore);
    RtpMidiDeviceManager manager(noInterfaces(), loopbackSessions(config.controlPort()),
                                 RtpMidiDeviceManager::TickMode::Manual);
    manager.start();
    const uint16_t port = device.controlPort();
    announce(manager, host, loopback, instance, port);
    manager.tickNow();
    manager.requestConnect(loopback, port);
    manager.tickNow();
    // Waits for the data invitation, so the status is read while the handshake is under way.
    ASSERT_TRUE(device.waitUntil([&] { return device.dataInvitations >= 1; }, connectDeadline));
    EXPECT_EQ(status(manager), "CONNECTING");

    manager.requestDisconnect(loopback, port);
    EXPECT_EQ(status(manager), "DISCONNECT") << "a handshake under way does not swallow the request";
    // The interface answers the next data-port invitation; the session stands
    // once its clock synchronisation starts.
    device.answerData(AppleMidiResponder::Answer::Accept);
    // A clock-synchronisation answer shows the session now stands.
    ASSERT_TRUE(device.waitUntil([&] { return device.syncAnswers >= 1; }, connectDeadline));
    EXPECT_EQ(status(manager), "DISCONNECT") << "the late handshake keeps the request";

    // Only the next pass closes the session.
    manager.tickNow();
    EXPECT_EQ(status(manager), "DISCONNECTED");
    EXPECT_TRUE(device.waitUntil([&] { return device.goodbyes == 1; }, reportDeadline));
}

TEST(RtpMidiStateMachineTest, ADisconnectRequestWithNothingToCloseSettles)
{
    AppleMidiResponder config;
    struct Case
    {
        const char* what;
        bool takenUp;
    };
    // Each case uses a fresh manager, so one case's state does not carry into the next.
    for (const Case c : {Case{"no session object", false}, Case{"an object without a peer", true}})
    {
        RtpMidiDeviceManager manager(noInterfaces(), loopbackSessions(config.controlPort()),
                                     RtpMidiDeviceManager::TickMode::Manual);
        manager.start();
        // Nothing listens on port 5004. No connection is attempted, because the status is set to
        // DISCONNECT directly.
        announce(manager, host, loopback, instance, 5004);
        // Only the taken-up case gets a session object with no peer.
        if (c.takenUp)
            manager.tickNow();
        setStatus(manager, "DISCONNECT");
        manager.tickNow();
        EXPECT_EQ(status(manager), "DISCONNECTED") << c.what;
    }
}

TEST(RtpMidiStateMachineTest, ARefusedDataInvitationEndsTheConnectAttempt)
{
    SKIP_UNLESS_IN_A_PROCESS_OF_ITS_OWN();
    AppleMidiResponder device;
    AppleMidiResponder config;
    device.answerData(AppleMidiResponder::Answer::Refuse);
    RtpMidiDeviceManager manager(noInterfaces(), loopbackSessions(config.controlPort()),
                                 RtpMidiDeviceManager::TickMode::Manual);
    manager.start();
    announce(manager, host, loopback, instance, device.controlPort());
    manager.tickNow();
    manager.requestConnect(loopback, device.controlPort());
    manager.tickNow();
    // The refusal must bring the row back to DISCONNECTED without any further pass.
    EXPECT_TRUE(within(connectDeadline, [&] { return status(manager) == "DISCONNECTED"; }))
        << "still " << status(manager);
}

TEST(RtpMidiStateMachineTest, AnInterfaceThatRefusesBeforeTheTickMarksTheRowLeavesItFreeToConnectAgain)
{
    SKIP_UNLESS_IN_A_PROCESS_OF_ITS_OWN();
    AppleMidiResponder device;
    AppleMidiResponder config;
    device.answerData(AppleMidiResponder::Answer::Refuse);
    HeldTickManager manager(config.controlPort());
    manager.start();
    const uint16_t port = device.controlPort();
    announce(manager, host, loopback, instance, port);
    manager.tickNow();

    bool refusedWhileHeld = false;
    // Inside the held pass, waits until the refusal has reached the row.
    manager.whileHeld = [&] {
        refusedWhileHeld = within(connectDeadline, [&] { return status(manager) == "DISCONNECTED"; });
    };
    manager.requestConnect(loopback, port);
    manager.tickNow();
    // The refusal arrived before the pass went on to mark the row.
    ASSERT_TRUE(refusedWhileHeld) << "the refusal is written while the tick is held; now " << status(manager);
    EXPECT_EQ(status(manager), "DISCONNECTED") << "the tick does not write CONNECTING over the refusal";

    // Not stuck: the session can be asked for again, and connects.
    manager.whileHeld = nullptr;
    device.answerData(AppleMidiResponder::Answer::Accept);
    manager.requestConnect(loopback, port);
    EXPECT_EQ(status(manager), "CONNECT");
    manager.tickNow();
    EXPECT_TRUE(within(connectDeadline, [&] { return status(manager) == "CONNECTED"; })) << status(manager);
}

TEST(RtpMidiStateMachineTest, ConnectingAgainAfterTheSessionEndedShowsTheNewAttempt)
{
    SKIP_UNLESS_IN_A_PROCESS_OF_ITS_OWN();
    AppleMidiResponder device;
    AppleMidiResponder config;
    RtpMidiDeviceManager manager(noInterfaces(), loopbackSessions(config.controlPort()),
                                 RtpMidiDeviceManager::TickMode::Manual);
    manager.start();
    const uint16_t port = device.controlPort();
    announce(manager, host, loopback, instance, port);
    manager.tickNow();
    manager.requestConnect(loopback, port);
    manager.tickNow();
    ASSERT_TRUE(within(connectDeadline, [&] { return status(manager) == "CONNECTED"; }));
    // The remote goodbye ends the session, and the row returns to DISCONNECTED.
    device.sendGoodbye();
    ASSERT_TRUE(within(reportDeadline, [&] { return status(manager) == "DISCONNECTED"; }));

    // The interface lets the next handshake hang; the ended peer is replaced
    // by a new one, and its end is not reported again over the new attempt.
    device.answerData(AppleMidiResponder::Answer::Ignore);
    // Counted beforehand, so the wait below sees a new invitation rather than an old one.
    const int invitationsBefore = device.read([&] { return device.dataInvitations; });
    manager.requestConnect(loopback, port);
    manager.tickNow();
    EXPECT_EQ(status(manager), "CONNECTING");
    EXPECT_TRUE(device.waitUntil([&] { return device.dataInvitations > invitationsBefore; }, connectDeadline));
    // Still CONNECTING after the new invitation has gone out: the ended peer's report has not
    // overwritten the new attempt.
    EXPECT_EQ(status(manager), "CONNECTING");
}

TEST(RtpMidiStateMachineTest, IdleSessionsAreRetiredAndRetiredRowsDeleted)
{
    LogCapture log;
    AppleMidiResponder config;
    RtpMidiDeviceManager manager(noInterfaces(), loopbackSessions(config.controlPort()),
                                 RtpMidiDeviceManager::TickMode::Manual);
    manager.start();
    announce(manager, host, loopback, instance, 5004);
    // Two passes on fresh rows change nothing.
    manager.tickNow();
    manager.tickNow();
    EXPECT_EQ(status(manager), "DISCONNECTED") << "an announced session stays";

    // Backdated six seconds, the idle row is marked GONE and its object removed at the next pass.
    ageSessions(manager, 6);
    manager.tickNow();
    EXPECT_EQ(status(manager), "GONE");
    EXPECT_EQ(manager.findSessionObject(discoveredKey(5004)), nullptr);
    EXPECT_TRUE(log.contains(info, "remove stale session name=Studio address=127.0.0.1 port=5004"));

    // Announcing again leaves a GONE row as it is.
    announce(manager, host, loopback, instance, 5004);
    EXPECT_EQ(status(manager), "GONE") << "a retired row is not revived";
    manager.tickNow();
    EXPECT_EQ(status(manager), "GONE") << "deleted only 5 s later";
    // Backdated again, the GONE row is deleted.
    ageSessions(manager, 6);
    manager.tickNow();
    EXPECT_EQ(status(manager), "(no row)");
}

TEST(RtpMidiStateMachineTest, AStaleHostReleasesItsSessionsExceptKeysAFreshNameStillUses)
{
    LogCapture log;
    AppleMidiResponder config;
    RtpMidiDeviceManager manager(noInterfaces(), loopbackSessions(config.controlPort()),
                                 RtpMidiDeviceManager::TickMode::Manual);
    manager.start();
    // One interface under an old and a new host name, its session on one port.
    announce(manager, "old.local.", loopback, "Old._apple-midi._udp.local.", 5004);
    announce(manager, "new.local.", loopback, "New._apple-midi._udp.local.", 5004);
    // A host on an address of its own, which goes stale alone.
    announce(manager, "other.local.", "127.0.0.5", "Other._apple-midi._udp.local.", 5006);
    manager.tickNow();
    ASSERT_NE(manager.findSessionObject(discoveredKey(5004)), nullptr);

    // 130 s is older than the 120 s ttl of the announced records.
    ageHost(manager, "old.local.", 130);
    ageHost(manager, "other.local.", 130);
    manager.tickNow();
    EXPECT_TRUE(log.contains(info, "mDNS A record went stale; dropping its sessions name=old.local. address=127.0.0.1"));
    EXPECT_TRUE(log.contains(info, "session key belongs to a still-fresh record; not erasing name=old.local."));
    // old.local. is stale, but new.local. still uses the same key, so the object stays. The old
    // name's row is still marked GONE.
    EXPECT_NE(manager.findSessionObject(discoveredKey(5004)), nullptr) << "the fresh name still uses the key";
    EXPECT_NE(manager.findSessionObject(SessionKey{loopback, config.controlPort(), SessionKey::Kind::Configuration}),
              nullptr)
        << "the interface is still there";
    EXPECT_EQ(status(manager, "Old._apple-midi._udp.local."), "GONE");
    EXPECT_EQ(status(manager, "New._apple-midi._udp.local."), "DISCONNECTED");

    EXPECT_EQ(manager.findSessionObject(SessionKey{"127.0.0.5", 5006, SessionKey::Kind::Discovered}), nullptr);
    EXPECT_EQ(manager.findSessionObject(SessionKey{"127.0.0.5", config.controlPort(), SessionKey::Kind::Configuration}),
              nullptr)
        << "a host that went stale alone loses its configuration session";
    EXPECT_EQ(status(manager, "Other._apple-midi._udp.local."), "GONE");
    const auto other = hostState(manager, "other.local.");
    ASSERT_TRUE(other);
    // A host dropped for staleness keeps its row, with no failure counted.
    EXPECT_EQ(other->state, "DISCONNECTED");
    EXPECT_EQ(other->failures, 0);

    // At 310 s the host row is deleted, together with its session row.
    ageHost(manager, "other.local.", 310);
    manager.tickNow();
    EXPECT_FALSE(hostState(manager, "other.local."));
    EXPECT_EQ(status(manager, "Other._apple-midi._udp.local."), "(no row)");
    EXPECT_TRUE(log.contains(info, "removed stale mDNS A record name=other.local. address=127.0.0.5"));
}

TEST(RtpMidiStateMachineTest, AConfigurationSessionCarriesMidiAndALostOneIsRetiredAndBacksOff)
{
    SKIP_UNLESS_IN_A_PROCESS_OF_ITS_OWN();
    LogCapture log;
    AppleMidiResponder config;
    HookedManager manager(config.controlPort());
    manager.start();
    const auto key = SessionKey{loopback, config.controlPort(), SessionKey::Kind::Configuration};
    // No instance is given, so only the configuration session is involved.
    announce(manager, host, loopback);

    // The first pass connects the configuration session unasked.
    manager.tickNow();
    EXPECT_NE(manager.findSessionObject(key), nullptr);
    EXPECT_TRUE(log.contains(info, "Auto connecting to device on the network name=studio.local. address=127.0.0.1 port=" +
                                       std::to_string(config.controlPort())));
    ASSERT_TRUE(within(connectDeadline, [&] { return hostState(manager)->state == "CONNECTED"; }));
    // The active hook has run once.
    EXPECT_EQ(manager.active, 1);
    EXPECT_TRUE(within(reportDeadline, [&] { return manager.ticks > 2; })) << "the device manager is polled";

    const std::vector<uint8_t> reply = {0xF0, 0x00, 0x21, 0x7F, 0x02, 0x10, 0x33, 0xF7};
    config.sendMidi(reply);
    EXPECT_TRUE(within(reportDeadline, [&] { return manager.inbound.taken() == std::vector<std::vector<uint8_t>>{reply}; }));
    const std::vector<uint8_t> request = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    // The hook's session pointer sends toward the responder.
    manager.activeSession.load()->send(request);
    EXPECT_TRUE(config.waitUntil([&] { return config.midi == std::vector<std::vector<uint8_t>>{request}; }, reportDeadline));

    // Lost soon after it was established: it backs off like a failed attempt.
    for (const int expectedDelay : {2, 4})
    {
        config.sendGoodbye();
        ASSERT_TRUE(within(reportDeadline, [&] { return hostState(manager)->state == "DISCONNECTED"; }));
        const auto state = *hostState(manager);
        EXPECT_EQ(state.failures, expectedDelay / 2);
        ASSERT_TRUE(state.secondsUntilNextAttempt);
        EXPECT_GE(*state.secondsUntilNextAttempt, expectedDelay - 1);
        EXPECT_LE(*state.secondsUntilNextAttempt, expectedDelay);

        // The next pass retires the lost session through the gone hook.
        const int goneBefore = manager.gone;
        manager.tickNow();
        EXPECT_EQ(manager.gone, goneBefore + 1) << "the lost session is retired at the next pass";
        EXPECT_EQ(manager.findSessionObject(key), nullptr) << "and not tried again before its time";

        // Only once the attempt is due does a pass reconnect.
        makeAttemptDue(manager);
        manager.tickNow();
        ASSERT_TRUE(within(connectDeadline, [&] { return hostState(manager)->state == "CONNECTED"; }));
    }
    EXPECT_EQ(log.count(info, "RTP peer lost; retiring config session address=127.0.0.1"), 2);
}

TEST(RtpMidiStateMachineTest, RefusedDataInvitationsBackOffWithGrowingDelays)
{
    SKIP_UNLESS_IN_A_PROCESS_OF_ITS_OWN();
    AppleMidiResponder config;
    config.answerData(AppleMidiResponder::Answer::Refuse);
    HookedManager manager(config.controlPort());
    manager.start();
    announce(manager, host, loopback);

    int failures = 0;
    // Delays double from 2 s and stop at 16 s: failures 1 to 5 give 2, 4, 8, 16 and 16.
    for (const int expectedDelay : {2, 4, 8, 16, 16})
    {
        manager.tickNow();
        ++failures;
        ASSERT_TRUE(within(connectDeadline, [&] {
            const auto state = hostState(manager);
            return state->state == "DISCONNECTED" && state->failures == failures;
        })) << "attempt " << failures << " ended as " << hostState(manager)->state;
        const auto state = *hostState(manager);
        ASSERT_TRUE(state.secondsUntilNextAttempt);
        EXPECT_GE(*state.secondsUntilNextAttempt, expectedDelay - 1) << "attempt " << failures;
        EXPECT_LE(*state.secondsUntilNextAttempt, expectedDelay) << "attempt " << failures;

        // A pass before the attempt is due makes no new attempt, so the failure count stays the
        // same.
        manager.tickNow();
        EXPECT_EQ(hostState(manager)->failures, failures) << "no attempt before its time";
        makeAttemptDue(manager);
    }
    // Refused attempts never reach the active hook.
    EXPECT_EQ(manager.active, 0);
}

TEST(RtpMidiStateMachineTest, AnAttemptThatCannotStartIsLoggedAndBackedOffOnce)
{
    LogCapture log;
    AppleMidiResponder config;
    // The only local pair allowed is in use.
    asio::io_context io;
    // Holds an ephemeral UDP port on loopback.
    asio::ip::udp::socket held(io, asio::ip::udp::endpoint(asio::ip::make_address_v4(loopback), 0));
    auto sessions = loopbackSessions(config.controlPort());
    // & ~1u rounds down to even. For example, 50001 gives 50000, the start of the held port's
    // pair.
    sessions.firstLocalPort = static_cast<uint16_t>(held.local_endpoint().port() & ~1u);
    // A range of that one pair, so allocating the session must throw.
    sessions.lastLocalPort = sessions.firstLocalPort;
    RtpMidiDeviceManager manager(noInterfaces(), sessions, RtpMidiDeviceManager::TickMode::Manual);
    manager.start();
    announce(manager, host, loopback);

    manager.tickNow();
    EXPECT_TRUE(log.contains(warn, "config-port connect failed; backing off name=studio.local. address=127.0.0.1"));
    EXPECT_TRUE(log.contains(warn, "error=could allocate local rtp midi session"));
    const auto state = *hostState(manager);
    EXPECT_EQ(state.state, "DISCONNECTED");
    EXPECT_EQ(state.failures, 1);
    // The failed attempt leaves no session object behind.
    EXPECT_EQ(manager.sessionObjectCount(), 0u);
}

TEST(RtpMidiStateMachineTest, OneInterfaceGetsOneConfigurationSessionBesideItsDiscoveredSession)
{
    AppleMidiResponder config;
    HookedManager manager(config.controlPort());
    manager.start();
    const auto configKey = SessionKey{loopback, config.controlPort(), SessionKey::Kind::Configuration};
    // Two names of one interface, which also advertises a session on its
    // configuration port.
    announce(manager, "a.local.", loopback, instance, config.controlPort());
    announce(manager, "b.local.", loopback);

    // a.local. gets the configuration session. b.local. has the same address, so it gets none.
    manager.tickNow();
    // The responder answers at once on loopback, so the handshake may be
    // over before the state is read.
    const std::string firstState = hostState(manager, "a.local.")->state;
    EXPECT_TRUE(firstState == "CONNECTING" || firstState == "CONNECTED") << firstState;
    EXPECT_EQ(hostState(manager, "b.local.")->state, "DISCONNECTED");
    ASSERT_TRUE(within(connectDeadline, [&] { return hostState(manager, "a.local.")->state == "CONNECTED"; }));
    const auto* configObject = manager.findSessionObject(configKey);
    ASSERT_NE(configObject, nullptr);
    // The generation is recorded to detect whether the configuration session is replaced later.
    const uint64_t generation = configObject->generation;

    manager.tickNow();
    EXPECT_EQ(hostState(manager, "b.local.")->state, "DISCONNECTED") << "the interface already has its session";

    // Connects the discovered session on the same port as the configuration session.
    manager.requestConnect(loopback, config.controlPort());
    manager.tickNow();
    ASSERT_TRUE(within(connectDeadline, [&] { return status(manager) == "CONNECTED"; }));
    ASSERT_NE(manager.findSessionObject(configKey), nullptr);
    EXPECT_EQ(manager.findSessionObject(configKey)->generation, generation)
        << "the discovered session did not replace the configuration session";
    EXPECT_EQ(hostState(manager, "a.local.")->state, "CONNECTED");
    // active at 1 and gone at 0: the configuration session was left alone.
    EXPECT_EQ(manager.active, 1);
    EXPECT_EQ(manager.gone, 0);
}

TEST(RtpMidiStateMachineTest, ADatabaseErrorInASessionReportIsLoggedAndNothingStops)
{
    SKIP_UNLESS_IN_A_PROCESS_OF_ITS_OWN();
    LogCapture log;
    AppleMidiResponder config;
    HookedManager manager(config.controlPort());
    manager.start();
    announce(manager, host, loopback);
    manager.tickNow();
    ASSERT_TRUE(within(connectDeadline, [&] { return hostState(manager)->state == "CONNECTED"; }));

    // With the host table renamed, writes that report a session's end fail.
    db(manager).exec("alter table DnsRecordsA rename to Elsewhere");
    config.sendGoodbye();
    // The failure of the goodbye's noMore report is logged as a warning.
    EXPECT_TRUE(log.waitFor(warn, "RTP peer callback failed name=studio.local. callback=onNoMore error=no such table",
                            reportDeadline));
    // The pass retires the lost session (whose destruction reports again),
    // then ends at the missing table.
    EXPECT_ANY_THROW(manager.tickNow());
    EXPECT_EQ(manager.gone, 1);
    // Two or more warnings: one from the goodbye and one from destroying the retired peer.
    EXPECT_GE(log.count(warn, "callback=onNoMore"), 2);
}

TEST(RtpMidiStateMachineTest, ATickThatFailsIsLoggedAndTheNextOneFollows)
{
    LogCapture log;
    AppleMidiResponder config;
    // No tickNow is called, so the logged failures come from passes the manager runs by itself.
    RtpMidiDeviceManager manager(noInterfaces(), loopbackSessions(config.controlPort()));
    manager.start();
    db(manager).exec("alter table RemoteRtpMidiSession rename to Elsewhere");
    // Two failures within the deadline show that ticking goes on after a failed pass.
    EXPECT_TRUE(within(2000ms, [&] { return log.count(warn, "RTP tick failed error=") >= 2; }));
}

TEST(RtpMidiStateMachineTest, ALoopStepWhoseFailureLineThrowsIsLoggedAndTheLoopGoesOn)
{
    // The application's log callback throws on the line a loop writes about
    // a failed step; the loop's thread must log that and serve its next step.
    // Lets a test post completions of its own to the RTP I/O thread.
    class ManagerWithIo : public RtpMidiDeviceManager
    {
    public:
        using RtpMidiDeviceManager::getRtpIo;
        using RtpMidiDeviceManager::RtpMidiDeviceManager;
    };
    // Each case pairs the log text that makes logging throw with a way to fail steps, and with the
    // error line expected instead.
    struct Case
    {
        const char* throwingLine;
        std::function<void(ManagerWithIo&)> failSteps; // makes at least two steps fail
        const char* loggedLine;
    };
    const Case cases[] = {
        {"RTP tick failed",
         [](ManagerWithIo& manager) { db(manager).exec("alter table RemoteRtpMidiSession rename to Elsewhere"); },
         "The RTP-MIDI tick ended early: the log callback failed; ticking again at the next period"},
        {"network I/O completion failed",
         [](ManagerWithIo& manager) {
             // Two throwing handlers posted to the I/O context give two failed completions.
             for (int i = 0; i < 2; ++i)
                 asio::post(manager.getRtpIo(), [] { throw std::runtime_error("a completion failed"); });
         },
         "A network I/O completion ended early: the log callback failed; the I/O thread goes on"},
    };
    for (const auto& testCase : cases)
    {
        // Each iteration builds its own log, responder and manager.
        SCOPED_TRACE(testCase.throwingLine);
        LogCapture log;
        log.throwOn(testCase.throwingLine);
        AppleMidiResponder config;
        ManagerWithIo manager(noInterfaces(), loopbackSessions(config.controlPort()));
        manager.start();
        testCase.failSteps(manager);
        // At least two error lines show the loop served a step after a failed one.
        EXPECT_TRUE(within(reportDeadline, [&] { return log.count(error, testCase.loggedLine) >= 2; }));
    }
}

TEST(RtpMidiStateMachineTest, StoppingEndsEverySessionThreadAndReportsConfigurationSessionsGoneWithoutWrites)
{
    AppleMidiResponder config;
    // The thread count is taken before the manager exists, so the later checks compare against the
    // test's own baseline.
    const size_t threadsBefore = threadsOfThisProcess();
    {
        HookedManager manager(config.controlPort(), RtpMidiDeviceManager::TickMode::Thread);
        manager.start();
        announce(manager, host, loopback);
        ASSERT_TRUE(within(connectDeadline, [&] { return hostState(manager)->state == "CONNECTED"; }));
        EXPECT_EQ(threadsOfThisProcess(), threadsBefore + 5) << "four of the manager, one polling the session";

        // stop joins every thread, runs the gone hook and sends the goodbye, but leaves the
        // database as it was.
        manager.stop();
        EXPECT_EQ(threadsOfThisProcess(), threadsBefore) << "nothing left running";
        EXPECT_EQ(manager.gone, 1) << "the device manager hears of the session's end";
        EXPECT_EQ(hostState(manager)->state, "CONNECTED") << "shutting down writes nothing";
        EXPECT_TRUE(config.waitUntil([&] { return config.goodbyes == 1; }, reportDeadline));
    }
    // The destructor's stop after the explicit one starts no threads and leaves none behind.
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
}

TEST(RtpMidiStateMachineTest, AnInterfaceAnnouncedByMulticastDnsGetsItsSessionsOnLoopback)
{
    SKIP_WITHOUT_LOOPBACK_MULTICAST();
    AppleMidiResponder device;
    AppleMidiResponder config;
    DnsTest::PacketBuilder answer;
    answer.header(0, 0x8400, 0, 4, 0, 0);
    answer.record(appleMidiServiceType, dnsTypePtr, 4500, DnsTest::PacketBuilder::nameData(instance), 1);
    answer.record(instance, dnsTypeSrv, 120, DnsTest::PacketBuilder::srvData(device.controlPort(), host));
    answer.record(instance, dnsTypeTxt, 4500, DnsTest::PacketBuilder::txtData({"f=12", "s=3"}));
    answer.record(host, dnsTypeA, 120, {127, 0, 0, 1});
    const auto group = MdnsTest::loopbackGroup();
    // Answers on the loopback multicast group with the built packet.
    MdnsTest::Responder announcer(group, {answer.build()});

    // Thread mode with the group's settings, so discovery and ticking happen without tickNow.
    HookedManager manager(config.controlPort(), RtpMidiDeviceManager::TickMode::Thread, MdnsTest::loopbackSettings(group));
    manager.start();
    ASSERT_TRUE(within(connectDeadline, [&] { return hostState(manager) && hostState(manager)->state == "CONNECTED"; }))
        << "the configuration session connects";
    EXPECT_EQ(manager.active, 1);
    // The advertised session is taken up as DISCONNECTED by the manager's own passes.
    ASSERT_TRUE(within(connectDeadline, [&] { return status(manager) == "DISCONNECTED"; })) << "the session is taken up";

    // No tickNow: the manager's thread acts on the connect and disconnect requests.
    manager.requestConnect(loopback, device.controlPort());
    EXPECT_TRUE(within(connectDeadline, [&] { return status(manager) == "CONNECTED"; }));
    manager.requestDisconnect(loopback, device.controlPort());
    EXPECT_TRUE(within(connectDeadline, [&] { return status(manager) == "DISCONNECTED"; }));
    EXPECT_TRUE(device.waitUntil([&] { return device.goodbyes == 1; }, reportDeadline));
}
