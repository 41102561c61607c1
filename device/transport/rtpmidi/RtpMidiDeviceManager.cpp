#include "device/transport/rtpmidi/RtpMidiDeviceManager.h"

#include "device/sysex/CaughtException.h"
#include "device/sysex/Logger.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <variant>

namespace Corvane
{
namespace
{

// Created on first use and never destroyed, so that managers destroyed
// during static destruction still find them.
std::mutex& registryMutex()
{
    static auto* mutex = new std::mutex();
    return *mutex;
}

std::set<RtpMidiDeviceManager*>& managerRegistry()
{
    static auto* registry = new std::set<RtpMidiDeviceManager*>();
    return *registry;
}

std::atomic<bool> shuttingDown{false};

constexpr const char* hostInitialState = "DISCONNECTED";
constexpr const char* sessionInitialStatus = "FOUND";

std::string txtValue(const DnsTxtData& txt, const std::string& key)
{
    const auto found = txt.values.find(key);
    return found == txt.values.end() ? std::string() : found->second;
}

} // namespace

RtpMidiDeviceManager::RtpMidiDeviceManager() : RtpMidiDeviceManager(MdnsSettings::standard()) {}

RtpMidiDeviceManager::RtpMidiDeviceManager(MdnsSettings settings, RtpMidiSessionSettings sessionSettings,
                                           TickMode tickMode)
    : settings(std::move(settings)),
      sessionSettings(std::move(sessionSettings)),
      tickMode(tickMode),
      executionLock(ExecutionLock<std::recursive_mutex>::create()),
      database(RtpMidiDatabase::openInMemory())
{
    std::lock_guard<std::mutex> guard(registryMutex());
    managerRegistry().insert(this);
}

void RtpMidiDeviceManager::start()
{
    // Under stateMutex, so that a stop on another thread either comes first
    // (and nothing starts) or finds every thread it has to join.
    std::unique_lock<std::mutex> guard(stateMutex);
    if (!running || threadsStarted)
        return;
    threadsStarted = true;
    try
    {
        if (tickMode == TickMode::Thread)
            tickThread = std::thread([this] { tickLoop(); });
        mdnsThread = std::thread([this] { mdnsQueryLoop(); });
        mdnsIoThread = std::thread([this] { ioLoop(mdnsIo); });
        rtpIoThread = std::thread([this] { ioLoop(rtpIo); });
    }
    catch (...)
    {
        // The threads that did start must end before their std::thread
        // objects are destroyed, or the process would terminate.
        guard.unlock();
        haltThreads();
        throw;
    }
}

RtpMidiDeviceManager::~RtpMidiDeviceManager()
{
    {
        std::lock_guard<std::mutex> guard(registryMutex());
        managerRegistry().erase(this);
    }
    stop();
}

void RtpMidiDeviceManager::haltThreads()
{
    {
        std::lock_guard<std::mutex> guard(stateMutex);
        running = false;
        mdnsIo.stop();
        rtpIo.stop();
    }
    {
        // Taken once so that a thread between checking running and starting
        // its wait cannot miss the notification.
        std::lock_guard<std::mutex> guard(wakeMutex);
    }
    tickWake.notify_all();
    mdnsWake.notify_all();
    for (std::thread* thread : {&mdnsThread, &tickThread, &mdnsIoThread, &rtpIoThread})
        if (thread->joinable())
            thread->join();
}

void RtpMidiDeviceManager::stop()
{
    if (stopped.exchange(true))
        return;
    shuttingDown = true;
    haltThreads();

    // Only now, with no completion able to run, are the sockets released.
    for (auto& [address, connection] : mdnsConnections)
        connection->removeListener(this);
    mdnsConnections.clear();

    // Every session's poll thread is joined and every AppleMIDI session
    // ended; their end reports do nothing now, but the device manager still
    // hears of every configuration session that goes.
    remoteSessions.clear();
}

void RtpMidiDeviceManager::stopAll()
{
    std::lock_guard<std::mutex> guard(registryMutex());
    for (RtpMidiDeviceManager* manager : managerRegistry())
        manager->stop();
}

bool RtpMidiDeviceManager::isShuttingDown()
{
    return shuttingDown.load();
}

bool RtpMidiDeviceManager::waitWhileRunning(std::condition_variable& condition, std::chrono::milliseconds period,
                                            bool* wakeFlag)
{
    std::unique_lock<std::mutex> lock(wakeMutex);
    condition.wait_for(lock, period, [&] { return !running || (wakeFlag != nullptr && *wakeFlag); });
    if (wakeFlag != nullptr)
        *wakeFlag = false;
    return running;
}

void RtpMidiDeviceManager::wakeTick()
{
    {
        std::lock_guard<std::mutex> guard(wakeMutex);
        tickDue = true;
    }
    tickWake.notify_one();
}

void RtpMidiDeviceManager::tickLoop()
{
    while (running)
    {
        // The outer catch is for what escapes the handlers themselves (a log
        // callback that throws): the next tick comes all the same.
        runCaught({"The RTP-MIDI tick ended early: "}, "; ticking again at the next period", [this] {
            try
            {
                doTick();
            }
            catch (const std::exception& e)
            {
                defaultLogger.with("error", e.what()).warnLine("RTP tick failed");
            }
            catch (...)
            {
                defaultLogger.warnLine("RTP tick failed; unknown exception");
            }
        });
        if (!waitWhileRunning(tickWake, tickPeriod, &tickDue))
            return;
    }
}

void RtpMidiDeviceManager::ioLoop(asio::io_context& io)
{
    while (running)
    {
        {
            std::lock_guard<std::mutex> guard(stateMutex);
            if (!running)
                return;
            io.restart();
        }
        // A completion that throws must not end this thread: every socket of
        // the context would go deaf. Nor may a failure line whose log
        // callback throws.
        runCaught({"A network I/O completion ended early: "}, "; the I/O thread goes on", [&io] {
            try
            {
                io.run();
            }
            catch (const std::exception& e)
            {
                defaultLogger.with("error", e.what()).warnLine("network I/O completion failed");
            }
            catch (...)
            {
                defaultLogger.warnLine("network I/O completion failed; unknown exception");
            }
        });
        // The context's work guard keeps run() waiting while it is idle, so
        // it returns only when stop() stopped it; the check above ends the loop.
    }
}

MidiMessageSender* RtpMidiDeviceManager::onConfigSessionActive(RtpMidiSession*)
{
    return nullptr;
}

void RtpMidiDeviceManager::onConfigSessionGone(RtpMidiSession*) {}

void RtpMidiDeviceManager::onConfigSessionTick(RtpMidiSession*) {}

void RtpMidiDeviceManager::onMdnsRecords(const DnsMessage& message)
{
    if (!running)
        return;
    try
    {
        storeRecords(message);
    }
    catch (const std::exception& e)
    {
        defaultLogger.with("error", e.what()).warnLine("mDNS records could not be stored");
    }
    catch (...)
    {
        defaultLogger.warnLine("mDNS records could not be stored; unknown exception");
    }
}

void RtpMidiDeviceManager::storeRecords(const DnsMessage& message)
{
    // Only answers about RTP-MIDI sessions are stored; their A, SRV and TXT
    // records all count, in message order, whatever their place.
    const bool aboutSessions = std::any_of(message.records.begin(), message.records.end(),
                                           [](const DnsRecord& r) { return r.name == appleMidiServiceType; });
    if (!aboutSessions)
        return;

    for (const auto& record : message.records)
    {
        // A TTL of 0 is a goodbye (RFC 6762, 10.1): it must never count as a
        // fresh confirmation.
        const bool goodbye = record.ttl == 0;
        switch (record.type)
        {
            case dnsTypeA:
            {
                // A malformed A record reads as 0.0.0.0; it must not replace
                // the host's real address.
                if (record.dataLength != 4)
                    break;
                const std::string address = std::get<asio::ip::address_v4>(record.data).to_string();
                const bool newHost = !goodbye && !anyRow(RtpMidiStatement::HostKnown, record.name);
                auto& statement = database->statement(goodbye ? RtpMidiStatement::AgeHost : RtpMidiStatement::UpsertHost);
                statement.bind(1, record.name);
                statement.bind(2, address);
                if (!goodbye)
                    statement.bind(3, hostInitialState);
                statement.exec();
                // Its configuration session opens at the next pass; the
                // interface need not wait the rest of the tick's period.
                if (newHost)
                    wakeTick();
                break;
            }
            case dnsTypeSrv:
            {
                const auto& srv = std::get<DnsSrvData>(record.data);
                // Too short to hold a port and target: nothing to store.
                if (goodbye || record.dataLength < 8 || srv.target.empty())
                    break;
                auto& statement = database->statement(RtpMidiStatement::UpsertSessionService);
                statement.bind(1, record.name);
                statement.bind(2, srv.target);
                statement.bind(3, static_cast<int32_t>(srv.port));
                statement.bind(4, sessionInitialStatus);
                statement.exec();
                break;
            }
            case dnsTypeTxt:
            {
                if (goodbye)
                    break;
                const auto& txt = std::get<DnsTxtData>(record.data);
                const bool marked = txt.values.count("f") != 0 && txt.values.count("s") != 0;
                auto& statement = database->statement(RtpMidiStatement::UpsertSessionText);
                statement.bind(1, record.name);
                statement.bind(2, txtValue(txt, "f"));
                statement.bind(3, txtValue(txt, "s"));
                statement.bind(4, static_cast<int32_t>(marked ? 1 : 0));
                statement.bind(5, sessionInitialStatus);
                statement.exec();
                break;
            }
            default:
                break;
        }
    }
}

void RtpMidiDeviceManager::runRequest(RtpMidiStatement statementId, const std::string& address, uint16_t port)
{
    auto& statement = database->statement(statementId);
    statement.bind(1, address);
    statement.bind(2, static_cast<int32_t>(port));
    statement.exec();
}

void RtpMidiDeviceManager::requestConnect(std::string address, uint16_t port)
{
    runRequest(RtpMidiStatement::RequestConnect, address, port);
}

void RtpMidiDeviceManager::requestDisconnect(std::string address, uint16_t port)
{
    runRequest(RtpMidiStatement::RequestDisconnect, address, port);
}

} // namespace Corvane
