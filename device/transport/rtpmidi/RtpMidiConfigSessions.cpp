// Configuration sessions: every interface that multicast DNS reports gets
// one RTP-MIDI session to its configuration port, opened by the tick and
// retried after a growing back-off that its A record keeps. Through it the
// device manager reaches the interface (the three hooks).

#include "device/transport/rtpmidi/RtpMidiDeviceManager.h"

#include "device/sysex/Logger.h"

#include <set>

namespace Corvane
{
namespace
{

int64_t steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void runNamed(RtpMidiDatabase& database, RtpMidiStatement statementId, const std::string& name)
{
    auto& statement = database.statement(statementId);
    statement.bind(1, name);
    statement.exec();
}

} // namespace

SessionKey RtpMidiDeviceManager::configKey(const std::string& address) const
{
    return SessionKey{address, sessionSettings.configPort, SessionKey::Kind::Configuration};
}

void RtpMidiDeviceManager::retireLostConfigSessions()
{
    std::vector<LostConfigPeer> lost;
    {
        std::lock_guard<std::mutex> guard(lostConfigPeersMutex);
        lost.swap(lostConfigPeers);
    }
    // Destroying a session reports it lost once more; the next pass drops
    // that entry, as it drops every entry whose object was already replaced.
    for (const auto& entry : lost)
    {
        const auto key = configKey(entry.address);
        const auto found = remoteSessions.find(key);
        if (found == remoteSessions.end() || found->second->generation != entry.generation)
            continue;
        defaultLogger.with("address", entry.address)
            .with("port", sessionSettings.configPort)
            .infoLine("RTP peer lost; retiring config session");
        remoteSessions.erase(found);
    }
}

void RtpMidiDeviceManager::startConfigSessions()
{
    // One attempt per interface and pass, however many names it has.
    std::set<std::string> addresses;
    std::vector<HostRow> candidates;
    for (auto& host : hostRows(RtpMidiStatement::ConfigCandidates))
        if (addresses.insert(host.address).second)
            candidates.push_back(std::move(host));

    for (const auto& host : candidates)
        startConfigSession(host);
}

void RtpMidiDeviceManager::startConfigSession(const HostRow& host)
{
    const auto state = std::make_shared<ConfigAttemptState>();
    const auto key = configKey(host.address);
    const uint16_t port = sessionSettings.configPort;

    // Another name of this interface has an attempt under way or a session.
    // A database error here ends the pass.
    if (remoteSessions.count(key) != 0)
    {
        auto& busy = database->statement(RtpMidiStatement::ConfigAddressBusy);
        busy.bind(1, host.address);
        const bool isBusy = busy.executeStep();
        busy.reset();
        if (isBusy)
            return;
    }

    const auto log = defaultLogger.with("name", host.name).with("address", host.address).with("port", port);
    try
    {
        // The interface's previous configuration session has ended (its
        // record says so); only that one goes, never a discovered session.
        remoteSessions.erase(key);
        runWithName(RtpMidiStatement::ConfigConnecting, host.name);

        auto object = std::make_unique<RemoteRtpMidiSession>(rtpIo, executionLock, host.name, host.address, port,
                                                             sessionSettings);
        const auto db = database;
        const std::string name = host.name;
        const std::string address = host.address;
        const uint64_t generation = object->generation;
        object->onEstablished = [db, name, state] {
            state->establishedAtMs = steadyMilliseconds();
            state->established.exchange(true);
            runNamed(*db, RtpMidiStatement::ConfigConnected, name);
        };
        object->onNoMore = [this, name, address, generation, state] {
            configSessionLost(name, address, generation, *state);
        };
        object->onConfigSessionActive = [this](RtpMidiSession* session) { return onConfigSessionActive(session); };
        object->onConfigSessionGone = [this](RtpMidiSession* session) { onConfigSessionGone(session); };
        object->onConfigSessionTick = [this](RtpMidiSession* session) { onConfigSessionTick(session); };
        // An object that fails here is destroyed on the way out; with a peer
        // it reports like every destroyed peer.
        object->openPeer();
        remoteSessions.emplace(key, std::move(object));
        log.infoLine("Auto connecting to device on the network");
    }
    catch (const std::exception& e)
    {
        log.with("error", e.what()).warnLine("config-port connect failed; backing off");
        recordConfigFailure(host.name, *state);
    }
    catch (...)
    {
        log.warnLine("config-port connect failed; backing off (unknown exception)");
        recordConfigFailure(host.name, *state);
    }
}

void RtpMidiDeviceManager::configSessionLost(const std::string& name, const std::string& address,
                                             uint64_t generation, ConfigAttemptState& state)
{
    // Runs on a thread of the session or on the thread that destroys it.
    if (isShuttingDown())
        return;
    defaultLogger.infoLine("peer is no more");
    {
        std::lock_guard<std::mutex> guard(lostConfigPeersMutex);
        lostConfigPeers.push_back(LostConfigPeer{address, generation});
    }

    // Every attempt that ends counts once towards the back-off, also one
    // that was established: an interface that accepts and then drops the
    // session at once must not be reconnected twice a second. Only a session
    // that held for a while starts the back-off afresh. The back-off is
    // written before the record says DISCONNECTED, so that the tick never
    // sees the record free without its back-off.
    if (!state.failureRecorded.exchange(true))
    {
        if (state.established &&
            steadyMilliseconds() - state.establishedAtMs >=
                std::chrono::duration_cast<std::chrono::milliseconds>(stableConfigSession).count())
            runNamed(*database, RtpMidiStatement::ConfigForgetFailures, name);
        runNamed(*database, RtpMidiStatement::ConfigRetry, name);
    }
    runNamed(*database, RtpMidiStatement::ConfigDisconnected, name);
}

void RtpMidiDeviceManager::recordConfigFailure(const std::string& name, ConfigAttemptState& state)
{
    try
    {
        runNamed(*database, RtpMidiStatement::ConfigDisconnected, name);
        if (state.established || state.failureRecorded.exchange(true))
            return;
        runNamed(*database, RtpMidiStatement::ConfigRetry, name);
    }
    catch (const std::exception& e)
    {
        defaultLogger.with("name", name).with("error", e.what()).warnLine("could not record config-port connect failure");
    }
    catch (...)
    {
        defaultLogger.with("name", name).warnLine("could not record config-port connect failure");
    }
}

} // namespace Corvane
