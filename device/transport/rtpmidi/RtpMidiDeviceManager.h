#pragma once

#include "device/transport/mdns/DnsMessage.h"
#include "device/transport/rtpmidi/ExecutionLock.h"
#include "device/transport/mdns/MdnsConnection.h"
#include "device/transport/mdns/MdnsListener.h"
#include "device/transport/mdns/MdnsSettings.h"
#include "device/transport/rtpmidi/RemoteRtpMidiSession.h"
#include "device/transport/rtpmidi/RtpMidiDatabase.h"
#include "device/transport/rtpmidi/RtpMidiSessionSettings.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Corvane
{

class MidiMessageSender;
class RtpMidiSession;

// The network half of device discovery. Multicast DNS finds hosts and their
// advertised RTP-MIDI sessions; what it reports lives in an in-memory SQLite
// database that the tick thread's state machine works through. Four threads:
// the tick (every 0.5 s at the latest, at once for a new host), the
// multicast-DNS query cycle (every 2 s), and one
// I/O thread each for the multicast-DNS sockets and the RTP-MIDI session
// sockets. Every manager is listed in a process-wide registry, so the
// application can stop them all at exit.
//
// The threads start with start(), not in the constructor: they call virtual
// members (onMdnsRecords, the hooks), which must reach the finished object,
// so whoever creates a manager, of a derived class above all, calls start()
// once it is fully constructed.
//
// A derived class that overrides the configuration-session hooks should call
// stop() in its own destructor: stopping destroys the sessions, which calls
// onConfigSessionGone, and from the base destructor that reaches only the
// base's hook.
class RtpMidiDeviceManager : public MdnsListener
{
public:
    // Thread: the tick thread runs a pass at most 0.5 s after the previous
    // one, and at once when a new host is stored. Manual: no tick thread;
    // the owner runs each pass with tickNow (tests).
    enum class TickMode
    {
        Thread,
        Manual,
    };

    // The program's manager: the standard multicast-DNS group on every usable
    // IPv4 interface, the standard local ports and configuration port.
    RtpMidiDeviceManager();
    // Throws when the database cannot be set up. Starts no thread.
    explicit RtpMidiDeviceManager(MdnsSettings settings,
                                  RtpMidiSessionSettings sessionSettings = RtpMidiSessionSettings::standard(),
                                  TickMode tickMode = TickMode::Thread);
    ~RtpMidiDeviceManager() override;

    RtpMidiDeviceManager(const RtpMidiDeviceManager&) = delete;
    RtpMidiDeviceManager& operator=(const RtpMidiDeviceManager&) = delete;

    // Starts the threads; only the first call does anything, and nothing
    // starts after stop(). Throws std::system_error when a thread cannot be
    // started; the ones that did are ended first.
    void start();
    // Stops this manager for good and waits for its threads; only the first
    // call does anything. Must not be called from one of its own threads.
    void stop();
    static void stopAll();
    // Set by the first stop of any manager; from then on the callbacks with
    // which sessions report their end do nothing.
    static bool isShuttingDown();

    // Stores the A, SRV and TXT records of an answer about RTP-MIDI sessions.
    // Runs on the multicast-DNS I/O thread; a database error is logged here.
    void onMdnsRecords(const DnsMessage& message) override;

    // Hooks for configuration sessions, overridden by the device manager.
    // The session has been established; a sender returned here receives every
    // MIDI message that the session receives. Called with the execution lock held.
    virtual MidiMessageSender* onConfigSessionActive(RtpMidiSession* session);
    // The session's peer is going; the session is destroyed right after.
    virtual void onConfigSessionGone(RtpMidiSession* session);
    // After every 25 ms poll of the session, with the execution lock held.
    virtual void onConfigSessionTick(RtpMidiSession* session);

    // Asks the tick to connect a discovered session that is DISCONNECTED, or
    // to disconnect one that is CONNECTED. A request that matches no such
    // session changes nothing; a database error is thrown to the caller.
    void requestConnect(std::string address, uint16_t port);
    void requestDisconnect(std::string address, uint16_t port);

    bool isRunning() const { return running.load(); }
    RtpMidiDatabase& getDatabase() { return *database; }
    const RtpMidiSessionSettings& getSessionSettings() const { return sessionSettings; }

    // One pass of the session state machine on the calling thread; only for
    // a manager with manual ticks, and never from two threads at once.
    // Database errors are thrown.
    void tickNow();
    // The session object under a key, or null. Only where no pass can run at
    // the same time: with manual ticks, between passes.
    const RemoteRtpMidiSession* findSessionObject(const SessionKey& key) const;
    size_t sessionObjectCount() const { return remoteSessions.size(); }

protected:
    ExecutionLock<std::recursive_mutex>& getExecutionLock() { return executionLock; }
    // On the tick thread, between opening the peer of a session asked to
    // connect and marking its row connecting; the interface may already have
    // answered, even refused. Does nothing; tests hold the tick here.
    virtual void afterPeerOpened(const SessionKey&) {}
    asio::io_context& getRtpIo() { return rtpIo; }

private:
    // The longest waits between passes. The threads sleep on condition
    // variables for the whole period: stop() wakes them at once, and a newly
    // stored host wakes the tick, so an idle manager hardly ever runs.
    static constexpr auto tickPeriod = std::chrono::milliseconds(500);
    static constexpr auto mdnsQueryPeriod = std::chrono::seconds(2);

    // A session that the tick took up, or a host name with its address, as
    // read from a query.
    struct SessionRow
    {
        int64_t id = 0;
        std::string name;
        std::string address;
        uint16_t port = 0;
    };
    struct HostRow
    {
        std::string name;
        std::string address;
    };
    struct LostConfigPeer
    {
        std::string address;
        uint64_t generation = 0;
    };
    // One configuration attempt, shared by its callbacks and the step that
    // starts it.
    struct ConfigAttemptState
    {
        std::atomic<bool> established{false};
        std::atomic<bool> failureRecorded{false};
        std::atomic<int64_t> establishedAtMs{0}; // steady clock
    };

    void tickLoop();
    void doTick();
    // The steps of one pass, in order.
    void retireLostConfigSessions();
    void takeUpFoundSessions();
    void connectRequestedSessions();
    void closeDisconnectRequestedSessions();
    void retireIdleSessions();
    void startConfigSessions();
    void releaseStaleRecords();
    void purgeOldRecords();
    void deleteRetiredRows();

    std::vector<SessionRow> sessionRows(RtpMidiStatement query);
    std::vector<HostRow> hostRows(RtpMidiStatement query);
    void runWithId(RtpMidiStatement statement, int64_t id);
    void runWithName(RtpMidiStatement statement, const std::string& name);
    bool anyRow(RtpMidiStatement query, const std::string& text);
    bool sessionKeyHeldByFreshRecord(const std::string& address, uint16_t port, const std::string& name);
    // The keys of a stale or purged host: its sessions' ports, and its
    // configuration session unless another fresh name has its address.
    std::vector<SessionKey> keysOfHost(const HostRow& host);
    void releaseKeys(const std::vector<SessionKey>& keys, const HostRow& host);

    void startConfigSession(const HostRow& host);
    void configSessionLost(const std::string& name, const std::string& address, uint64_t generation,
                           ConfigAttemptState& state);
    void recordConfigFailure(const std::string& name, ConfigAttemptState& state);
    SessionKey configKey(const std::string& address) const;

    static constexpr auto stableConfigSession = std::chrono::seconds(30);
    void mdnsQueryLoop();
    // One cycle: opens the sockets not yet open, then queries on each.
    void queryOnce();
    void openMdnsSockets();
    void ioLoop(asio::io_context& io);
    void storeRecords(const DnsMessage& message);
    void runRequest(RtpMidiStatement statement, const std::string& address, uint16_t port);
    // Waits up to period, until the manager stops or (with a flag) until the
    // flag is raised, which it lowers again; false once the manager stops.
    bool waitWhileRunning(std::condition_variable& condition, std::chrono::milliseconds period,
                          bool* wakeFlag = nullptr);
    // Runs the tick's next pass at once (a new host was stored).
    void wakeTick();
    void haltThreads();

    const MdnsSettings settings;
    const RtpMidiSessionSettings sessionSettings;
    const TickMode tickMode;
    std::unordered_map<std::string, std::shared_ptr<MdnsConnection>> mdnsConnections;
    ExecutionLock<std::recursive_mutex> executionLock;
    std::shared_ptr<RtpMidiDatabase> database;
    std::mutex lostConfigPeersMutex;
    std::vector<LostConfigPeer> lostConfigPeers;
    asio::io_context mdnsIo;
    asio::io_context rtpIo;
    // After the I/O context whose sockets the sessions use; stop() empties it.
    std::map<SessionKey, std::unique_ptr<RemoteRtpMidiSession>> remoteSessions;
    std::atomic<bool> running{true};
    std::atomic<bool> stopped{false};
    bool threadsStarted = false; // under stateMutex
    std::mutex stateMutex;
    std::thread mdnsIoThread;
    std::thread rtpIoThread;
    std::thread mdnsThread;
    std::thread tickThread;
    std::unordered_set<std::string> failedInterfaces;
    // Wakes the tick and the query loop; tickDue is guarded by wakeMutex.
    std::mutex wakeMutex;
    std::condition_variable tickWake;
    std::condition_variable mdnsWake;
    bool tickDue = false;
    // Keep run() of each I/O context waiting for work instead of returning
    // when idle; stop() ends run() by stopping the contexts themselves.
    using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;
    std::optional<WorkGuard> mdnsWork{mdnsIo.get_executor()};
    std::optional<WorkGuard> rtpWork{rtpIo.get_executor()};
};

} // namespace Corvane
