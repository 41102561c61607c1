#pragma once

#include "device/transport/DnsMessage.h"
#include "device/transport/ExecutionLock.h"
#include "device/transport/MdnsConnection.h"
#include "device/transport/MdnsListener.h"
#include "device/transport/MdnsSettings.h"
#include "device/transport/RtpMidiDatabase.h"

#include <asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace Corvane
{

class MidiMessageSender;
class RtpMidiSession;

// The network half of device discovery. Multicast DNS finds hosts and their
// advertised RTP-MIDI sessions; what it reports lives in an in-memory SQLite
// database that the tick thread's state machine works through. Four threads:
// the tick (every 0.5 s), the multicast-DNS query cycle (every 2 s), and one
// I/O thread each for the multicast-DNS sockets and the RTP-MIDI session
// sockets. Every manager is listed in a process-wide registry, so the
// application can stop them all at exit.
class RtpMidiDeviceManager : public MdnsListener
{
public:
    // The program's manager: the standard multicast-DNS group on every usable
    // IPv4 interface.
    RtpMidiDeviceManager();
    // Throws when the database or a thread cannot be set up.
    explicit RtpMidiDeviceManager(MdnsSettings settings);
    ~RtpMidiDeviceManager() override;

    RtpMidiDeviceManager(const RtpMidiDeviceManager&) = delete;
    RtpMidiDeviceManager& operator=(const RtpMidiDeviceManager&) = delete;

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

protected:
    ExecutionLock<std::recursive_mutex>& getExecutionLock() { return executionLock; }
    asio::io_context& getRtpIo() { return rtpIo; }

private:
    static constexpr auto loopSlice = std::chrono::milliseconds(50);
    static constexpr int tickSlices = 10;      // 0.5 s between ticks
    static constexpr int mdnsQuerySlices = 40; // 2 s between queries
    static constexpr int ioIdleSlices = 2;     // an idle I/O context is looked at every 100 ms

    void tickLoop();
    void doTick();
    void mdnsQueryLoop();
    void openMdnsSockets();
    void ioLoop(asio::io_context& io);
    void storeRecords(const DnsMessage& message);
    void runRequest(RtpMidiStatement statement, const std::string& address, uint16_t port);
    // Sleeps the given number of slices; false as soon as the manager stops.
    bool sleepWhileRunning(int slices) const;
    void haltThreads();

    const MdnsSettings settings;
    std::unordered_map<std::string, std::shared_ptr<MdnsConnection>> mdnsConnections;
    ExecutionLock<std::recursive_mutex> executionLock;
    std::shared_ptr<RtpMidiDatabase> database;
    asio::io_context mdnsIo;
    asio::io_context rtpIo;
    std::atomic<bool> running{true};
    std::atomic<bool> stopped{false};
    std::mutex stateMutex;
    std::thread mdnsIoThread;
    std::thread rtpIoThread;
    std::thread mdnsThread;
    std::thread tickThread;
    std::unordered_set<std::string> failedInterfaces;
};

} // namespace Corvane
