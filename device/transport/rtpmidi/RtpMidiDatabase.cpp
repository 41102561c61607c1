#include "device/transport/rtpmidi/RtpMidiDatabase.h"

#include <array>
#include <stdexcept>
#include <vector>

namespace Corvane
{
namespace
{

const std::array<const char*, 4> schema = {
    "create table DnsRecordsA(name unique, address, config_port_connected, timestamp not null default "
    "CURRENT_TIMESTAMP, connect_failures not null default 0, next_attempt_at);",
    "create table RemoteRtpMidiSession(id integer primary key, name unique, target, port, f, s, corv, status, "
    "timestamp not null default CURRENT_TIMESTAMP);",
    "\n    create trigger session_timestamp after update on RemoteRtpMidiSession\n    for each row begin\n      "
    "update RemoteRtpMidiSession set timestamp = datetime('now') where\n        new.id = "
    "RemoteRtpMidiSession.id;\n    end;\n  ",
    "\n    create trigger a_record_timestamp after update of address on DnsRecordsA\n    for each row begin\n      "
    "update DnsRecordsA set timestamp = datetime('now') where\n        new.name = DnsRecordsA.name;\n    end;\n  ",
};

// An A-record goodbye makes the host stale at once, just past the freshness
// limit, so that the next tick releases its sessions the way it does for a
// host that stopped answering. It never makes a record younger.
std::string ageHostText()
{
    const std::string stale = "datetime('now', '-" + std::to_string(kRecordFreshSeconds + 1) + " seconds')";
    return "update DnsRecordsA set timestamp = " + stale + " where name = ? and address is ? and timestamp > " +
           stale + ";";
}

// The time seconds ago, as SQLite compares it with a stored timestamp. The
// limits are written into the text; they are no parameters.
std::string ago(int seconds)
{
    return "datetime('now', '-" + std::to_string(seconds) + " seconds')";
}

// A session's instance name without the service suffix.
std::string displayName()
{
    const std::string column = "RemoteRtpMidiSession.name";
    const std::string suffix = "'._apple-midi._udp.local.'";
    return "case when substr(" + column + ", -length(" + suffix + ")) = " + suffix + " then substr(" + column +
           ", 1, length(" + column + ") - length(" + suffix + ")) else " + column + " end";
}

struct StatementRow
{
    RtpMidiStatement id;
    std::string text;
};

// Indexed by RtpMidiStatement.
const std::vector<StatementRow>& statementTable()
{
    static const std::vector<StatementRow> table = {
        {RtpMidiStatement::UpsertHost,
         "insert into DnsRecordsA (name, address, config_port_connected) values (?,?,?) on conflict (name) do "
         "update set address=excluded.address, connect_failures = case when DnsRecordsA.address is "
         "excluded.address then DnsRecordsA.connect_failures else 0 end, next_attempt_at = case when "
         "DnsRecordsA.address is excluded.address then DnsRecordsA.next_attempt_at else null end;"},
        {RtpMidiStatement::UpsertSessionService,
         "insert into RemoteRtpMidiSession (name, target, port, status) values (?,?,?, ?) on conflict (name) do "
         "update set target=excluded.target, port=excluded.port where status != 'GONE' ;"},
        // corv is refreshed with f and s: the SRV record usually comes first and
        // creates the row without it, and a row left without the mark would
        // never be taken up.
        {RtpMidiStatement::UpsertSessionText,
         "insert into RemoteRtpMidiSession (name, f, s, corv, status) values (?,?,?,?,?) on conflict (name) do "
         "update set f=excluded.f, s=excluded.s, corv=excluded.corv where status != 'GONE';"},
        {RtpMidiStatement::AgeHost, ageHostText()},
        {RtpMidiStatement::RequestConnect,
         "\n    update RemoteRtpMidiSession set status = 'CONNECT' where id in (\n      select id from "
         "RemoteRtpMidiSession inner join DnsRecordsA\n        on DnsRecordsA.name = "
         "RemoteRtpMidiSession.target\n      where status = 'DISCONNECTED' and address = ? and port = ?\n    );\n  "},
        // A session on its way to being connected can be disconnected too:
        // the request must not be lost because a handshake was under way.
        {RtpMidiStatement::RequestDisconnect,
         "\n    update RemoteRtpMidiSession set status = 'DISCONNECT' where id in (\n      select id from "
         "RemoteRtpMidiSession inner join DnsRecordsA\n        on DnsRecordsA.name = "
         "RemoteRtpMidiSession.target\n      where status in ('CONNECT', 'CONNECTING', 'CONNECTED') and address = ? "
         "and port = ?\n    );\n  "},

        {RtpMidiStatement::FoundSessions,
         "select id, " + displayName() +
             ", address, port\n    from\n      RemoteRtpMidiSession\n    inner join DnsRecordsA\n      on "
             "DnsRecordsA.name = RemoteRtpMidiSession.target\n    where corv = 1 and status = 'FOUND'\n      and "
             "DnsRecordsA.timestamp > " + ago(kRecordFreshSeconds) + ";"},
        {RtpMidiStatement::ConnectRequested,
         "select id, " + displayName() +
             ", address, port\n    from RemoteRtpMidiSession\n    inner join DnsRecordsA on "
             "RemoteRtpMidiSession.target = DnsRecordsA.name\n    where status = 'CONNECT';"},
        {RtpMidiStatement::DisconnectRequested,
         "select id, " + displayName() +
             ", address, port\n    from RemoteRtpMidiSession\n    inner join DnsRecordsA on "
             "RemoteRtpMidiSession.target = DnsRecordsA.name\n    where status = 'DISCONNECT';\n  "},
        {RtpMidiStatement::IdleDisconnected,
         "select id, " + displayName() +
             ", address, port\n    from RemoteRtpMidiSession\n    cross join DnsRecordsA on DnsRecordsA.name = "
             "RemoteRtpMidiSession.target\n    where RemoteRtpMidiSession.timestamp < datetime('now', '-5 "
             "seconds')\n      and status = 'DISCONNECTED';\n  "},
        // The reports of a session never bring a retired row back, and a
        // pending disconnect request outlives a handshake that completes after
        // it, so that the next tick still closes the session.
        {RtpMidiStatement::MarkDisconnected,
         "update RemoteRtpMidiSession set status = 'DISCONNECTED' where id = ? and status != 'GONE';"},
        {RtpMidiStatement::MarkConnected,
         "update RemoteRtpMidiSession set status = 'CONNECTED' where id = ? and status not in ('GONE', "
         "'DISCONNECT');"},
        // Runs just after the peer was opened, and moves only a row that still
        // asks to connect: an interface that refused at once has had its
        // DISCONNECTED written already, and a handshake that was quicker than
        // this statement is not set back.
        {RtpMidiStatement::MarkConnecting,
         "update RemoteRtpMidiSession set status = 'CONNECTING' where id = ? and status = 'CONNECT';"},
        {RtpMidiStatement::MarkGone, "update RemoteRtpMidiSession set status = 'GONE' where id = ?;"},
        {RtpMidiStatement::StaleHosts,
         "select name, address from DnsRecordsA where timestamp < " + ago(kRecordFreshSeconds) +
             " and (config_port_connected != 'DISCONNECTED'      or exists (select 1 from RemoteRtpMidiSession     "
             "            where RemoteRtpMidiSession.target =                       DnsRecordsA.name              "
             "     and status != 'GONE'));"},
        {RtpMidiStatement::HostStillStale,
         "select 1 from DnsRecordsA where name = ? and timestamp < " + ago(kRecordFreshSeconds) + ";"},
        {RtpMidiStatement::HostStillPurgeable,
         "select 1 from DnsRecordsA where name = ? and timestamp < " + ago(kRecordPurgeSeconds) + ";"},
        {RtpMidiStatement::SessionPortsOfHost, "select port from RemoteRtpMidiSession where target = ?;"},
        {RtpMidiStatement::OtherFreshHostOfAddress,
         "select 1 from DnsRecordsA where address = ? and name != ? and timestamp > " + ago(kRecordFreshSeconds) +
             ";"},
        {RtpMidiStatement::SessionKeyHeld,
         "select 1 from RemoteRtpMidiSession inner join DnsRecordsA   on DnsRecordsA.name = "
         "RemoteRtpMidiSession.target where DnsRecordsA.address = ?   and DnsRecordsA.name != ?   and "
         "RemoteRtpMidiSession.port = ?   and DnsRecordsA.timestamp > " + ago(kRecordFreshSeconds) + " limit 1;"},
        {RtpMidiStatement::ResetStaleHost,
         "update DnsRecordsA set config_port_connected = 'DISCONNECTED', connect_failures = 0, next_attempt_at = "
         "null where name = ? and timestamp < " + ago(kRecordFreshSeconds) + ";"},
        {RtpMidiStatement::RetireStaleHostSessions,
         "update RemoteRtpMidiSession set status = 'GONE' where target = ? and exists (select 1 from DnsRecordsA    "
         "         where DnsRecordsA.name =                   RemoteRtpMidiSession.target               and "
         "DnsRecordsA.timestamp <                   " + ago(kRecordFreshSeconds) + ");"},
        {RtpMidiStatement::PurgeableHosts,
         "select name, address from DnsRecordsA where timestamp < " + ago(kRecordPurgeSeconds) + ";"},
        {RtpMidiStatement::PurgeHostSessions,
         "delete from RemoteRtpMidiSession where target = ? and exists (select 1 from DnsRecordsA             where "
         "DnsRecordsA.name =                   RemoteRtpMidiSession.target               and DnsRecordsA.timestamp "
         "<                   " + ago(kRecordPurgeSeconds) + ");"},
        {RtpMidiStatement::PurgeHost,
         "delete from DnsRecordsA where name = ? and timestamp < " + ago(kRecordPurgeSeconds) + ";"},
        {RtpMidiStatement::RetiredSessions,
         "select id, RemoteRtpMidiSession.target, address, port from RemoteRtpMidiSession inner join DnsRecordsA "
         "on DnsRecordsA.name = RemoteRtpMidiSession.target where status = 'GONE' and "
         "RemoteRtpMidiSession.timestamp < datetime('now', '-5 seconds');"},
        {RtpMidiStatement::DeleteSession, "delete from RemoteRtpMidiSession where id = ?;"},

        {RtpMidiStatement::ConfigCandidates,
         "select name, address from DnsRecordsA where config_port_connected = 'DISCONNECTED' and timestamp > " +
             ago(kRecordFreshSeconds) +
             " and (next_attempt_at is null      or next_attempt_at <= datetime('now'));"},
        {RtpMidiStatement::ConfigAddressBusy,
         "select 1 from DnsRecordsA where address = ? and config_port_connected in ('CONNECTING', 'CONNECTED') "
         "limit 1;"},
        {RtpMidiStatement::ConfigConnecting,
         "update DnsRecordsA set config_port_connected = 'CONNECTING' where name = ?"},
        // The failure count is kept: a session that is lost soon after it was
        // established backs off further, as a failed attempt does.
        {RtpMidiStatement::ConfigConnected,
         "update DnsRecordsA set config_port_connected = 'CONNECTED', next_attempt_at = null where name = ?"},
        {RtpMidiStatement::ConfigDisconnected,
         "update DnsRecordsA set config_port_connected = 'DISCONNECTED' where name = ?"},
        {RtpMidiStatement::ConfigRetry,
         "update DnsRecordsA set connect_failures = connect_failures + 1, next_attempt_at = datetime('now', '+' || "
         "min(1 << min(connect_failures + 1, " + std::to_string(kConfigBackoffExponentCap) + "), " +
             std::to_string(kConfigBackoffCapSeconds) + ") || ' seconds') where name = ?;"},
        {RtpMidiStatement::ConfigForgetFailures, "update DnsRecordsA set connect_failures = 0 where name = ?;"},
        {RtpMidiStatement::HostKnown, "select 1 from DnsRecordsA where name = ?;"},
    };
    // The table is indexed by the enumeration.
    for (size_t i = 0; i < table.size(); ++i)
        if (static_cast<size_t>(table[i].id) != i)
            throw std::logic_error("RTP-MIDI statement table out of order");
    return table;
}

// Per thread: the databases holding statements of this thread, told when the
// thread ends so that they finalize those statements.
struct ThreadStatementOwners
{
    std::vector<std::weak_ptr<RtpMidiDatabase>> databases;

    ~ThreadStatementOwners()
    {
        const auto thread = std::this_thread::get_id();
        for (auto& weak : databases)
            if (auto database = weak.lock())
                database->forgetThread(thread);
    }
};

thread_local ThreadStatementOwners threadStatementOwners;

} // namespace

const std::string& rtpMidiStatementText(RtpMidiStatement statement)
{
    return statementTable().at(static_cast<size_t>(statement)).text;
}

RtpMidiDatabase::RtpMidiDatabase()
    : database(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX)
{
    for (const char* statement : schema)
        database.exec(statement);
}

std::shared_ptr<RtpMidiDatabase> RtpMidiDatabase::openInMemory()
{
    return std::shared_ptr<RtpMidiDatabase>(new RtpMidiDatabase());
}

RtpMidiDatabase::~RtpMidiDatabase()
{
    // Statements go before the connection that they belong to.
    std::lock_guard<std::mutex> guard(statementsMutex);
    statements.clear();
}

SQLite::Statement& RtpMidiDatabase::statement(RtpMidiStatement statement)
{
    const auto thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(statementsMutex);
    const auto key = std::make_pair(thread, statement);
    auto found = statements.find(key);
    if (found == statements.end())
    {
        auto prepared = std::make_unique<SQLite::Statement>(database, rtpMidiStatementText(statement));
        found = statements.emplace(key, std::move(prepared)).first;
        if (threadsWithStatements.insert(thread).second)
            threadStatementOwners.databases.push_back(weak_from_this());
        return *found->second;
    }
    // A statement whose last run failed is reset here; the old error is not
    // raised again.
    found->second->tryReset();
    found->second->clearBindings();
    return *found->second;
}

void RtpMidiDatabase::forgetThread(std::thread::id thread)
{
    std::lock_guard<std::mutex> guard(statementsMutex);
    for (auto it = statements.begin(); it != statements.end();)
    {
        if (it->first.first == thread)
            it = statements.erase(it);
        else
            ++it;
    }
    threadsWithStatements.erase(thread);
}

} // namespace Corvane
