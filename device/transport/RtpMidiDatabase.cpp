#include "device/transport/RtpMidiDatabase.h"

#include <array>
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
        {RtpMidiStatement::RequestDisconnect,
         "\n    update RemoteRtpMidiSession set status = 'DISCONNECT' where id in (\n      select id from "
         "RemoteRtpMidiSession inner join DnsRecordsA\n        on DnsRecordsA.name = "
         "RemoteRtpMidiSession.target\n      where status = 'CONNECTED' and address = ? and port = ?\n    );\n  "},
    };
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
