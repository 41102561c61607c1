// The session state machine of the RTP-MIDI manager: one pass over the
// database's hosts and sessions, run by the tick thread every 0.5 s. The
// database is the only record of statuses; objects exist only for sessions
// the tick has taken up and for configuration sessions.

#include "device/transport/rtpmidi/RtpMidiDeviceManager.h"

#include "device/sysex/Logger.h"

#include <stdexcept>

namespace Corvane
{
namespace
{

// A NULL column becomes an empty string, so a row whose name or address is NULL still yields a
// SessionRow or HostRow instead of calling getString on a NULL value.
std::string textOf(const SQLite::Column& column)
{
    return column.isNull() ? std::string() : column.getString();
}

// Tags a logger with the session's name, address and port, so every line a step writes about one
// session carries the same three fields.
Logger sessionLogger(const std::string& name, const std::string& address, uint16_t port)
{
    return defaultLogger.with("name", name).with("address", address).with("port", port);
}

} // namespace

void RtpMidiDeviceManager::tickNow()
{
    // Only a manager in manual mode accepts ticks from outside. Any other mode throws
    // std::logic_error, so a caller cannot start a pass beside the manager's own ticks.
    if (tickMode != TickMode::Manual)
        throw std::logic_error("this RTP-MIDI manager runs its own ticks");
    doTick();
}

const RemoteRtpMidiSession* RtpMidiDeviceManager::findSessionObject(const SessionKey& key) const
{
    // The returned pointer is owned by the map's unique_ptr. It stays valid only until that entry
    // is erased or replaced by a later pass.
    const auto found = remoteSessions.find(key);
    return found == remoteSessions.end() ? nullptr : found->second.get();
}

// takeUpFoundSessions runs before connectRequestedSessions, so an object created in this pass can
// already be found there. connectRequestedSessions marks a row gone when it finds no object for
// it.
void RtpMidiDeviceManager::doTick()
{
    retireLostConfigSessions();
    takeUpFoundSessions();
    connectRequestedSessions();
    closeDisconnectRequestedSessions();
    retireIdleSessions();
    startConfigSessions();
    releaseStaleRecords();
    purgeOldRecords();
    deleteRetiredRows();
}

// Every step reads its rows completely before it acts: acting destroys
// peers, whose reports write rows of the tables being read.
std::vector<RtpMidiDeviceManager::SessionRow> RtpMidiDeviceManager::sessionRows(RtpMidiStatement query)
{
    auto& statement = database->statement(query);
    std::vector<SessionRow> rows;
    // Columns are read as id, name, address, port. The port is cast from int64 to uint16, which
    // wraps any value outside 0..65535.
    while (statement.executeStep())
        rows.push_back(SessionRow{statement.getColumn(0).getInt64(), textOf(statement.getColumn(1)),
                                  textOf(statement.getColumn(2)),
                                  static_cast<uint16_t>(statement.getColumn(3).getInt64())});
    return rows;
}

std::vector<RtpMidiDeviceManager::HostRow> RtpMidiDeviceManager::hostRows(RtpMidiStatement query)
{
    auto& statement = database->statement(query);
    std::vector<HostRow> rows;
    while (statement.executeStep())
        rows.push_back(HostRow{textOf(statement.getColumn(0)), textOf(statement.getColumn(1))});
    return rows;
}

void RtpMidiDeviceManager::runWithId(RtpMidiStatement statementId, int64_t id)
{
    // Every statement run this way takes the session or host id as its only parameter, bound at
    // position 1.
    auto& statement = database->statement(statementId);
    statement.bind(1, id);
    statement.exec();
}

void RtpMidiDeviceManager::runWithName(RtpMidiStatement statementId, const std::string& name)
{
    auto& statement = database->statement(statementId);
    statement.bind(1, name);
    statement.exec();
}

bool RtpMidiDeviceManager::anyRow(RtpMidiStatement query, const std::string& text)
{
    // Reports whether the query yields at least one row for the text. The reset lets the cached
    // statement be bound again on the next call.
    auto& statement = database->statement(query);
    statement.bind(1, text);
    const bool found = statement.executeStep();
    statement.reset();
    return found;
}

bool RtpMidiDeviceManager::sessionKeyHeldByFreshRecord(const std::string& address, uint16_t port,
                                                       const std::string& name)
{
    auto& statement = database->statement(RtpMidiStatement::SessionKeyHeld);
    // Binding positions follow the SessionKeyHeld query: address first, then name, then port. The
    // port is widened to int32 before binding.
    statement.bind(1, address);
    statement.bind(2, name);
    statement.bind(3, static_cast<int32_t>(port));
    const bool held = statement.executeStep();
    statement.reset();
    return held;
}

void RtpMidiDeviceManager::takeUpFoundSessions()
{
    for (const auto& row : sessionRows(RtpMidiStatement::FoundSessions))
    {
        // Each found row gets a new object that shares the manager's rtpIo, executionLock and
        // session settings.
        auto object = std::make_unique<RemoteRtpMidiSession>(rtpIo, executionLock, row.name, row.address, row.port,
                                                             sessionSettings);
        // The reports write by id: once the row is deleted they change nothing.
        const auto db = database;
        const int64_t id = row.id;
        // The callbacks copy only the database handle and the row id. They do not capture this or
        // the row, so they do not depend on the loop's row or the manager object.
        object->onEstablished = [db, id] {
            auto& statement = db->statement(RtpMidiStatement::MarkConnected);
            statement.bind(1, id);
            statement.exec();
        };
        object->onNoMore = [db, id] {
            // During shutdown a peer that ends writes nothing, so tearing peers down does not mark
            // rows disconnected.
            if (isShuttingDown())
                return;
            defaultLogger.infoLine("peer is no more");
            auto& statement = db->statement(RtpMidiStatement::MarkDisconnected);
            statement.bind(1, id);
            statement.exec();
        };

        const SessionKey key{row.address, row.port, SessionKey::Kind::Discovered};
        // emplace does not overwrite an existing key. Erasing first destroys any earlier object
        // for the same address and port, so the new object takes its place.
        remoteSessions.erase(key);
        remoteSessions.emplace(key, std::move(object));
        sessionLogger(row.name, row.address, row.port).infoLine("Discovered session on the network");
        // The row starts as disconnected: the object now exists, but no peer has been opened yet.
        runWithId(RtpMidiStatement::MarkDisconnected, row.id);
    }
}

void RtpMidiDeviceManager::connectRequestedSessions()
{
    for (const auto& row : sessionRows(RtpMidiStatement::ConnectRequested))
    {
        const auto log = sessionLogger(row.name, row.address, row.port);
        log.infoLine("trying to connect");
        // A peer that cannot be opened leaves the row asking, so the next
        // pass tries again.
        try
        {
            // Connection requests only look up discovered sessions. Configuration sessions, stored
            // under configKey, are never opened here.
            const auto found = remoteSessions.find(SessionKey{row.address, row.port, SessionKey::Kind::Discovered});
            if (found != remoteSessions.end())
            {
                found->second->openPeer();
                afterPeerOpened(found->first);
                // The row is marked connecting only after openPeer and afterPeerOpened both
                // return. onEstablished later marks it connected.
                runWithId(RtpMidiStatement::MarkConnecting, row.id);
            }
            else
            {
                // A request with no object has nothing to open, so the row is marked gone instead
                // of asking again on every pass.
                runWithId(RtpMidiStatement::MarkGone, row.id);
            }
        }
        catch (const std::exception& e)
        {
            log.with("error", e.what()).errorLine("failed to connect");
        }
        catch (...)
        {
            log.errorLine("failed to connect");
        }
    }
}

void RtpMidiDeviceManager::closeDisconnectRequestedSessions()
{
    for (const auto& row : sessionRows(RtpMidiStatement::DisconnectRequested))
    {
        sessionLogger(row.name, row.address, row.port).infoLine("disconnecting");
        const auto found = remoteSessions.find(SessionKey{row.address, row.port, SessionKey::Kind::Discovered});
        if (found != remoteSessions.end())
            found->second->closePeer();
        // The closed peer reports DISCONNECTED itself; a row without an object
        // or a peer has nothing to close and must not keep asking for ever.
        runWithId(RtpMidiStatement::MarkDisconnected, row.id);
    }
}

void RtpMidiDeviceManager::retireIdleSessions()
{
    for (const auto& row : sessionRows(RtpMidiStatement::IdleDisconnected))
    {
        sessionLogger(row.name, row.address, row.port).infoLine("remove stale session");
        // Erasing a key that has no object does nothing, so the row is still marked gone.
        remoteSessions.erase(SessionKey{row.address, row.port, SessionKey::Kind::Discovered});
        runWithId(RtpMidiStatement::MarkGone, row.id);
    }
}

std::vector<SessionKey> RtpMidiDeviceManager::keysOfHost(const HostRow& host)
{
    std::vector<SessionKey> keys;
    auto& ports = database->statement(RtpMidiStatement::SessionPortsOfHost);
    ports.bind(1, host.name);
    while (ports.executeStep())
        keys.push_back(SessionKey{host.address, static_cast<uint16_t>(ports.getColumn(0).getInt64()),
                                  SessionKey::Kind::Discovered});

    auto& other = database->statement(RtpMidiStatement::OtherFreshHostOfAddress);
    other.bind(1, host.address);
    other.bind(2, host.name);
    const bool otherFresh = other.executeStep();
    other.reset();
    // The configuration key is released only when no other fresh host claims the same address. An
    // interface announced under a new name therefore keeps its configuration session.
    if (!otherFresh)
        keys.push_back(configKey(host.address));
    return keys;
}

void RtpMidiDeviceManager::releaseKeys(const std::vector<SessionKey>& keys, const HostRow& host)
{
    // An interface now announced under another name keeps the objects that
    // its fresh sessions still use.
    for (const auto& key : keys)
    {
        if (sessionKeyHeldByFreshRecord(key.address, key.port, host.name))
            sessionLogger(host.name, key.address, key.port)
                .infoLine("session key belongs to a still-fresh record; not erasing");
        else
            remoteSessions.erase(key);
    }
}

void RtpMidiDeviceManager::releaseStaleRecords()
{
    for (const auto& host : hostRows(RtpMidiStatement::StaleHosts))
    {
        // Multicast DNS may have refreshed the host since the query ran.
        if (!anyRow(RtpMidiStatement::HostStillStale, host.name))
            continue;
        defaultLogger.with("name", host.name)
            .with("address", host.address)
            .infoLine("mDNS A record went stale; dropping its sessions");
        // The objects are released first, while the host's session ports can still be read. Then
        // the host record is reset and its sessions are retired.
        releaseKeys(keysOfHost(host), host);
        runWithName(RtpMidiStatement::ResetStaleHost, host.name);
        runWithName(RtpMidiStatement::RetireStaleHostSessions, host.name);
    }
}

void RtpMidiDeviceManager::purgeOldRecords()
{
    for (const auto& host : hostRows(RtpMidiStatement::PurgeableHosts))
    {
        if (!anyRow(RtpMidiStatement::HostStillPurgeable, host.name))
            continue;
        // keysOfHost reads the host's session ports from the database, so it runs before the purge
        // statements remove the host's records.
        releaseKeys(keysOfHost(host), host);
        runWithName(RtpMidiStatement::PurgeHostSessions, host.name);
        runWithName(RtpMidiStatement::PurgeHost, host.name);
        defaultLogger.with("name", host.name).with("address", host.address).infoLine("removed stale mDNS A record");
    }
}

void RtpMidiDeviceManager::deleteRetiredRows()
{
    // Columns: id, target host name, address, port.
    for (const auto& row : sessionRows(RtpMidiStatement::RetiredSessions))
    {
        // The row is deleted in every case, but its object is destroyed only when no fresh record
        // still uses the same address and port.
        if (!sessionKeyHeldByFreshRecord(row.address, row.port, row.name))
            remoteSessions.erase(SessionKey{row.address, row.port, SessionKey::Kind::Discovered});
        runWithId(RtpMidiStatement::DeleteSession, row.id);
    }
}

} // namespace Corvane
