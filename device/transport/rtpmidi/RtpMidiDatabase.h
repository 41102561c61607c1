#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace Corvane
{

// Every statement the RTP-MIDI manager runs after its schema is set up. Each
// is prepared once per thread from its text in the statement table.
enum class RtpMidiStatement : size_t
{
    UpsertHost,           // A record: host name, dotted address, initial configuration state
    UpsertSessionService, // SRV record: instance name, target host, port, initial status
    UpsertSessionText,    // TXT record: instance name, f, s, whether both keys came, initial status
    AgeHost,              // A record goodbye: host name, dotted address
    RequestConnect,       // dotted address, port
    RequestDisconnect,    // dotted address, port

    // The session state machine of the tick. Queries select (id, display
    // name, address, port) unless said otherwise.
    FoundSessions,            // maker's sessions found on a fresh host
    ConnectRequested,         //
    DisconnectRequested,      //
    IdleDisconnected,         // no update for 5 s
    MarkDisconnected,         // id
    MarkConnected,            // id
    MarkConnecting,           // id
    MarkGone,                 // id
    StaleHosts,               // (name, address) of stale hosts with something to release
    HostStillStale,           // name
    HostStillPurgeable,       // name
    SessionPortsOfHost,       // target name -> port
    OtherFreshHostOfAddress,  // address, name
    SessionKeyHeld,           // address, name, port
    ResetStaleHost,           // name
    RetireStaleHostSessions,  // name
    PurgeableHosts,           // (name, address)
    PurgeHostSessions,        // name
    PurgeHost,                // name
    RetiredSessions,          // (id, target, address, port)
    DeleteSession,            // id

    // Configuration sessions.
    ConfigCandidates,     // (name, address) of fresh hosts due for an attempt
    ConfigAddressBusy,    // address
    ConfigConnecting,     // name
    ConfigConnected,      // name
    ConfigDisconnected,   // name
    ConfigRetry,          // name: one more failure and its back-off
    ConfigForgetFailures, // name

    // Whether an A record names a host not stored yet (it wakes the tick).
    HostKnown, // name -> 1 when stored
};

// How long a host's A record counts as fresh after its last confirmation, and
// after how long it is deleted with its sessions.
constexpr int kRecordFreshSeconds = 120;
constexpr int kRecordPurgeSeconds = 300;
// A failed configuration attempt is retried after min(2^min(n, cap), 16) s,
// n counting the failures.
constexpr int kConfigBackoffExponentCap = 4;
constexpr int kConfigBackoffCapSeconds = 16;

const std::string& rtpMidiStatementText(RtpMidiStatement statement);

// The RTP-MIDI manager's in-memory SQLite database: hosts (DnsRecordsA) and
// advertised sessions (RemoteRtpMidiSession). One connection, in serialized
// mode, is shared by every thread of one manager; prepared statements are
// kept per thread and per database, so no statement is ever used by two
// threads and two managers never share one. A thread's statements are
// finalized when it ends, the rest when the database goes.
class RtpMidiDatabase : public std::enable_shared_from_this<RtpMidiDatabase>
{
public:
    // Opens ":memory:" and creates the schema; throws SQLite::Exception.
    static std::shared_ptr<RtpMidiDatabase> openInMemory();
    ~RtpMidiDatabase();

    RtpMidiDatabase(const RtpMidiDatabase&) = delete;
    RtpMidiDatabase& operator=(const RtpMidiDatabase&) = delete;

    // The calling thread's copy of the statement, prepared on its first use,
    // reset and with its bindings cleared. Valid on this thread for the life
    // of the database. A failed preparation throws and leaves nothing behind.
    SQLite::Statement& statement(RtpMidiStatement statement);

    // For one-off reads (tests, diagnostics) on the shared connection.
    SQLite::Database& connection() { return database; }

    // Finalizes the statements of a thread that is ending.
    void forgetThread(std::thread::id thread);

private:
    RtpMidiDatabase();

    SQLite::Database database;
    std::mutex statementsMutex;
    std::map<std::pair<std::thread::id, RtpMidiStatement>, std::unique_ptr<SQLite::Statement>> statements;
    std::set<std::thread::id> threadsWithStatements;
};

} // namespace Corvane
