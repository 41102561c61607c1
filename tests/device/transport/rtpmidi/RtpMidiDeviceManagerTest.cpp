/*
 * Tests RtpMidiDeviceManager, which stores what mDNS answers say about RTP-MIDI sessions in its
 * SQLite database: hosts go to DnsRecordsA and sessions to RemoteRtpMidiSession. Most tests build
 * a manager with no sockets and manual ticks, start it, feed it DnsMessages through onMdnsRecords,
 * and read the rows back with small SQL helpers. Two tests run it against a loopback responder to
 * cover the real query and receive path. Others count the process's threads to check what start
 * and stop do. Connect and disconnect requests, logging through CorvaneConfig's callback, and
 * ExecutionLock are checked as well.
 */
#include "device/transport/rtpmidi/RtpMidiDeviceManager.h"

#include "device/sysex/CorvaneConfig.h"

#include "support/DnsTestPackets.h"
#include "support/MdnsLoopback.h"
#include "support/ThreadCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

using namespace Corvane;
using namespace std::chrono_literals;
using DnsTest::PacketBuilder;

namespace
{

constexpr const char* host = "studio-box.local.";
constexpr const char* instance = "Studio._apple-midi._udp.local.";
// A timestamp far in the past, used to show whether an update touched a row.
constexpr const char* oldTime = "2000-01-01 00:00:00";

// These tests store records of addresses that are not the computer's own: no
// tick may run to open configuration sessions to them.
constexpr auto manualTicks = RtpMidiDeviceManager::TickMode::Manual;

// No sockets at all: for tests that feed records directly.
MdnsSettings noInterfaces()
{
    return MdnsSettings{MdnsGroup{"224.0.0.251", 0}, std::vector<std::string>{}};
}

// When no data length is given, the length is 4 for an A record and 16 for any other type. So
// aRecord gets 4 and srvRecord 16, while a test that wants a malformed record passes its own
// length, as shortSrv does with 7.
DnsRecord record(const std::string& name, uint16_t type, DnsRecordData data, uint32_t ttl = 120,
                 uint16_t dataLength = 0)
{
    DnsRecord r;
    r.name = name;
    r.type = type;
    r.recordClass = 0x8001;
    r.ttl = ttl;
    r.data = std::move(data);
    if (dataLength != 0)
        r.dataLength = dataLength;
    else if (type == dnsTypeA)
        r.dataLength = 4;
    else
        r.dataLength = 16;
    return r;
}

// All builders use the fixed host and instance names, so their records fit together: the PTR
// points at instance, the SRV of instance targets host, and the A record gives host its address.
DnsRecord ptrRecord(uint32_t ttl = 4500)
{
    return record(appleMidiServiceType, dnsTypePtr, std::string(instance), ttl);
}
DnsRecord aRecord(const char* address, uint32_t ttl = 120, const std::string& name = host)
{
    return record(name, dnsTypeA, asio::ip::make_address_v4(address), ttl);
}
DnsRecord srvRecord(uint16_t port, uint32_t ttl = 120)
{
    return record(instance, dnsTypeSrv, DnsSrvData{0, 0, port, host}, ttl);
}
DnsRecord txtRecord(std::unordered_map<std::string, std::string> values, uint32_t ttl = 4500)
{
    return record(instance, dnsTypeTxt, DnsTxtData{std::move(values)}, ttl);
}

// Wraps records in a response message, the form onMdnsRecords takes.
DnsMessage answer(std::vector<DnsRecord> records)
{
    DnsMessage message;
    message.flags = 0x8400;
    message.records = std::move(records);
    return message;
}

// Mirrors one DnsRecordsA row in the column order of hostRow's query; state holds
// config_port_connected.
struct HostRow
{
    std::string address;
    std::string state;
    int failures = 0;
    std::optional<std::string> nextAttempt;
    std::string timestamp;
};

// Mirrors one RemoteRtpMidiSession row in sessionRow's column order; corv stays empty when its
// column is null.
struct SessionRow
{
    std::string target;
    int port = 0;
    std::string f;
    std::string s;
    std::optional<int> corv;
    std::string status;
    std::string timestamp;
};

// Turns a null column into nullopt instead of an empty string, so a missing next_attempt_at can be
// told from an empty one.
std::optional<std::string> optionalText(const SQLite::Column& column)
{
    if (column.isNull())
        return std::nullopt;
    return column.getString();
}

// An empty result means the host has no row, which the goodbye and malformed-record checks rely
// on.
std::optional<HostRow> hostRow(RtpMidiDeviceManager& manager, const std::string& name)
{
    SQLite::Statement query(manager.getDatabase().connection(),
                            "select address, config_port_connected, connect_failures, next_attempt_at, timestamp "
                            "from DnsRecordsA where name = ?");
    query.bind(1, name);
    if (!query.executeStep())
        return std::nullopt;
    return HostRow{query.getColumn(0).getString(), query.getColumn(1).getString(), query.getColumn(2).getInt(),
                   optionalText(query.getColumn(3)), query.getColumn(4).getString()};
}

// Columns follow the select list. corv is column 4 and is filled in separately because it may be
// null.
std::optional<SessionRow> sessionRow(RtpMidiDeviceManager& manager, const std::string& name = instance)
{
    SQLite::Statement query(manager.getDatabase().connection(),
                            "select target, port, f, s, corv, status, timestamp from RemoteRtpMidiSession "
                            "where name = ?");
    query.bind(1, name);
    if (!query.executeStep())
        return std::nullopt;
    SessionRow row{query.getColumn(0).getString(), query.getColumn(1).getInt(), query.getColumn(2).getString(),
                   query.getColumn(3).getString(), std::nullopt, query.getColumn(5).getString(),
                   query.getColumn(6).getString()};
    if (!query.getColumn(4).isNull())
        row.corv = query.getColumn(4).getInt();
    return row;
}

// The table name is pasted into the SQL, so pass only the test's fixed table names.
int rowCount(RtpMidiDeviceManager& manager, const char* table)
{
    return manager.getDatabase().connection().execAndGet(std::string("select count(*) from ") + table).getInt();
}

// True only when the host's row exists and its timestamp is more than 120 seconds old; a missing
// row gives false. For example, a row stamped 200 seconds ago makes the comparison yield 1, so the
// result is true.
bool isStale(RtpMidiDeviceManager& manager, const std::string& name)
{
    SQLite::Statement query(manager.getDatabase().connection(),
                            "select timestamp < datetime('now', '-120 seconds') from DnsRecordsA where name = ?");
    query.bind(1, name);
    return query.executeStep() && query.getColumn(0).getInt() == 1;
}

// Captures library log lines for the life of one test.
class CapturedLog
{
public:
    // Installs the callback for the object's lifetime and clears it in the destructor, so only one
    // CapturedLog should live at a time. The mutex guards lines against log calls arriving from
    // any thread while a test counts them.
    CapturedLog()
    {
        CorvaneConfig::setLogCallback([this](int, const char* text) {
            std::lock_guard<std::mutex> guard(mutex);
            lines.emplace_back(text);
        });
    }
    ~CapturedLog() { CorvaneConfig::setLogCallback(nullptr); }

    // Counts the lines that start with the given text. rfind at position 0 matches only a prefix,
    // so "mDNS records could not be stored" counts every such line whatever error follows it.
    size_t count(const std::string& start)
    {
        std::lock_guard<std::mutex> guard(mutex);
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(start, 0) == 0;
        }));
    }

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Polls until the condition holds; false at the deadline.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds deadline = MdnsTest::arrivalDeadline)
{
    // Checks every 20 ms until the deadline and once more after it, so a condition that turns true
    // at the last moment is still seen.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

// Builds one response holding the four record types in the given order, with the header's record
// count set to the order's length. This lets a test see whether the manager stores the same rows
// whatever order the records arrive in.
std::vector<uint8_t> packetOf(const std::vector<std::string>& order)
{
    PacketBuilder packet;
    packet.header(0, 0x8400, 0, static_cast<uint16_t>(order.size()), 0, 0);
    for (const auto& type : order)
    {
        if (type == "PTR")
            packet.record(appleMidiServiceType, dnsTypePtr, 4500, PacketBuilder::nameData(instance), 1);
        else if (type == "SRV")
            packet.record(instance, dnsTypeSrv, 120, PacketBuilder::srvData(5004, host));
        else if (type == "TXT")
            packet.record(instance, dnsTypeTxt, 4500, PacketBuilder::txtData({"f=12", "s=3"}));
        else if (type == "A")
            packet.record(host, dnsTypeA, 120, {192, 168, 7, 20});
    }
    return packet.build();
}

} // namespace

TEST(RtpMidiDeviceManagerTest, AnswersOfALoopbackResponderFillTheDatabaseInAnyRecordOrder)
{
    SKIP_WITHOUT_LOOPBACK_MULTICAST();
    // Each order puts a different record type first, so the manager must link records that arrive
    // before the ones they depend on.
    const std::vector<std::vector<std::string>> orders = {
        {"PTR", "SRV", "TXT", "A"},
        {"A", "TXT", "SRV", "PTR"},
        {"TXT", "PTR", "A", "SRV"},
        {"SRV", "A", "PTR", "TXT"},
    };
    for (const auto& order : orders)
    {
        const std::string what = order[0] + " " + order[1] + " " + order[2] + " " + order[3];
        // A fresh group, responder and manager for each order keep one iteration's answers out of
        // the next.
        const auto group = MdnsTest::loopbackGroup();
        MdnsTest::Responder responder(group, {packetOf(order)});
        RtpMidiDeviceManager manager(MdnsTest::loopbackSettings(group), RtpMidiSessionSettings::standard(), manualTicks);
        manager.start();

        ASSERT_TRUE(responder.waitForQuery()) << what << ": the manager queries at once";
        // Waits until the host row exists and the session row has both its TXT part (corv set) and
        // its SRV part (port set).
        ASSERT_TRUE(eventually([&] {
            const auto session = sessionRow(manager);
            return hostRow(manager, host) && session && session->corv && session->port != 0;
        })) << what;

        const auto h = *hostRow(manager, host);
        EXPECT_EQ(h.address, "192.168.7.20") << what;
        // A host found through mDNS starts DISCONNECTED, with no failures and no retry time.
        EXPECT_EQ(h.state, "DISCONNECTED") << what;
        EXPECT_EQ(h.failures, 0) << what;
        EXPECT_FALSE(h.nextAttempt) << what;
        const auto s = *sessionRow(manager);
        EXPECT_EQ(s.target, host) << what;
        EXPECT_EQ(s.port, 5004) << what;
        EXPECT_EQ(s.f, "12") << what;
        EXPECT_EQ(s.s, "3") << what;
        EXPECT_EQ(s.corv, 1) << what;
        EXPECT_EQ(s.status, "FOUND") << what;
    }
}

TEST(RtpMidiDeviceManagerTest, OnlyAnswersAboutRtpMidiSessionsAreStored)
{
    RtpMidiDeviceManager manager(noInterfaces(), RtpMidiSessionSettings::standard(), manualTicks);
    manager.start();
    // Without a PTR for the service nothing is stored, even though these A, SRV and TXT records
    // would otherwise fill both tables.
    manager.onMdnsRecords(answer({aRecord("10.0.0.5"), srvRecord(5004), txtRecord({{"f", "1"}, {"s", "2"}})}));
    EXPECT_EQ(rowCount(manager, "DnsRecordsA"), 0);
    EXPECT_EQ(rowCount(manager, "RemoteRtpMidiSession"), 0);

    auto otherService = ptrRecord();
    // Only the case of one letter differs from appleMidiServiceType, and the A record that comes
    // with it is still ignored.
    otherService.name = "_Apple-midi._udp.local.";
    manager.onMdnsRecords(answer({otherService, aRecord("10.0.0.5")}));
    EXPECT_EQ(rowCount(manager, "DnsRecordsA"), 0) << "the service name is compared exactly";
}

TEST(RtpMidiDeviceManagerTest, AKnownHostIsRefreshedAndAChangedAddressClearsItsFailures)
{
    RtpMidiDeviceManager manager(noInterfaces(), RtpMidiSessionSettings::standard(), manualTicks);
    manager.start();
    manager.onMdnsRecords(answer({ptrRecord(), aRecord("10.0.0.5")}));
    // Marks the host as connected with three failures and a retry time, then ages its timestamp.
    // The next answers then show which fields each kind of update touches.
    manager.getDatabase().connection().exec(
        "update DnsRecordsA set config_port_connected = 'CONNECTED', connect_failures = 3, "
        "next_attempt_at = '2030-01-01 00:00:00'");
    manager.getDatabase().connection().exec(std::string("update DnsRecordsA set timestamp = '") + oldTime + "'");

    // Same address: only the timestamp moves, while the failure count, retry time and state stay.
    manager.onMdnsRecords(answer({ptrRecord(), aRecord("10.0.0.5")}));
    auto h = *hostRow(manager, host);
    EXPECT_NE(h.timestamp, oldTime) << "the same address still confirms the host";
    EXPECT_EQ(h.failures, 3);
    EXPECT_EQ(h.nextAttempt, "2030-01-01 00:00:00");
    EXPECT_EQ(h.state, "CONNECTED");

    // A new address resets the failures and the retry time, which belonged to the old address; the
    // state is left alone.
    manager.onMdnsRecords(answer({ptrRecord(), aRecord("10.0.0.6")}));
    h = *hostRow(manager, host);
    EXPECT_EQ(h.address, "10.0.0.6");
    EXPECT_EQ(h.failures, 0);
    EXPECT_FALSE(h.nextAttempt);
    EXPECT_EQ(h.state, "CONNECTED") << "the configuration state is not the upsert's to change";
}

TEST(RtpMidiDeviceManagerTest, TheTxtRecordMarksTheMakersSessionsWhateverCameFirst)
{
    struct Case
    {
        const char* what;
        std::vector<DnsRecord> records;
        std::optional<int> corv;
        std::string f;
        std::string s;
    };
    // The TXT record sets f and s. corv is 1 when both keys are present and 0 with only f, and an
    // SRV alone leaves corv null with f and s empty. The third case shows that a TXT still counts
    // after the SRV has already created the row.
    const std::vector<Case> cases = {
        {"TXT with f and s", {ptrRecord(), txtRecord({{"f", "1"}, {"s", "2"}})}, 1, "1", "2"},
        {"TXT with f only", {ptrRecord(), txtRecord({{"f", "1"}})}, 0, "1", ""},
        {"SRV before TXT", {ptrRecord(), srvRecord(5004), txtRecord({{"f", "1"}, {"s", "2"}})}, 1, "1", "2"},
        {"SRV alone", {ptrRecord(), srvRecord(5004)}, std::nullopt, "", ""},
    };
    for (const auto& c : cases)
    {
        // A fresh manager for each case, so no row carries over.
        RtpMidiDeviceManager manager(noInterfaces(), RtpMidiSessionSettings::standard(), manualTicks);
        manager.start();
        manager.onMdnsRecords(answer(c.records));
        const auto row = sessionRow(manager);
        ASSERT_TRUE(row) << c.what;
        EXPECT_EQ(row->corv, c.corv) << c.what;
        EXPECT_EQ(row->f, c.f) << c.what;
        EXPECT_EQ(row->s, c.s) << c.what;
        EXPECT_EQ(row->status, "FOUND") << c.what;
    }
}

TEST(RtpMidiDeviceManagerTest, ARetiredSessionIsLeftExactlyAsItIs)
{
    RtpMidiDeviceManager manager(noInterfaces(), RtpMidiSessionSettings::standard(), manualTicks);
    manager.start();
    // A session written directly with status GONE and old values. A full set of fresh records for
    // the same name must change none of its columns, timestamp included.
    SQLite::Statement insert(manager.getDatabase().connection(),
                             "insert into RemoteRtpMidiSession (name, target, port, f, s, corv, status, timestamp) "
                             "values (?, 'old-host.local.', 5008, 'a', 'b', 1, 'GONE', ?)");
    insert.bind(1, instance);
    insert.bind(2, oldTime);
    insert.exec();

    manager.onMdnsRecords(answer({ptrRecord(), srvRecord(5004), txtRecord({{"f", "1"}, {"s", "2"}})}));
    const auto row = *sessionRow(manager);
    EXPECT_EQ(row.target, "old-host.local.");
    EXPECT_EQ(row.port, 5008);
    EXPECT_EQ(row.f, "a");
    EXPECT_EQ(row.timestamp, oldTime);
}

TEST(RtpMidiDeviceManagerTest, GoodbyesAndMalformedRecordsNeverRefreshAnything)
{
    RtpMidiDeviceManager manager(noInterfaces(), RtpMidiSessionSettings::standard(), manualTicks);
    manager.start();
    manager.onMdnsRecords(answer({ptrRecord(), aRecord("10.0.0.5"), srvRecord(5004),
                                  txtRecord({{"f", "1"}, {"s", "2"}})}));
    // The full answer gives a fresh host, the baseline for the goodbye checks.
    ASSERT_FALSE(isStale(manager, host));

    // A goodbye for another address leaves the host alone.
    manager.onMdnsRecords(answer({ptrRecord(0), aRecord("10.0.0.9", 0)}));
    EXPECT_FALSE(isStale(manager, host));
    EXPECT_EQ(hostRow(manager, host)->address, "10.0.0.5");

    // The host's own goodbye makes it stale at once, and a second one changes nothing.
    manager.onMdnsRecords(answer({ptrRecord(0), aRecord("10.0.0.5", 0)}));
    EXPECT_TRUE(isStale(manager, host));
    const auto aged = hostRow(manager, host)->timestamp;
    manager.onMdnsRecords(answer({ptrRecord(0), aRecord("10.0.0.5", 0)}));
    EXPECT_EQ(hostRow(manager, host)->timestamp, aged);
    EXPECT_EQ(hostRow(manager, host)->address, "10.0.0.5");

    // Goodbyes and malformed records create nothing.
    auto shortA = aRecord("10.0.0.7", 120, "short.local.");
    // shortA claims 5 bytes of data for an IPv4 address, which holds 4, and shortSrv has 7 bytes
    // with empty data. Both count as malformed, and neither they nor the goodbye for gone.local.
    // may create a row.
    shortA.dataLength = 5;
    shortA.data = asio::ip::address_v4();
    auto shortSrv = record("Short._apple-midi._udp.local.", dnsTypeSrv, DnsSrvData{}, 120, 7);
    manager.onMdnsRecords(answer({ptrRecord(0), aRecord("10.0.0.8", 0, "gone.local."), shortA, shortSrv}));
    EXPECT_FALSE(hostRow(manager, "gone.local."));
    EXPECT_FALSE(hostRow(manager, "short.local."));
    EXPECT_FALSE(sessionRow(manager, "Short._apple-midi._udp.local."));

    // SRV and TXT goodbyes do not touch the session row.
    const auto before = *sessionRow(manager);
    manager.onMdnsRecords(answer({ptrRecord(0), record(instance, dnsTypeSrv, DnsSrvData{0, 0, 6000, "x.local."}, 0),
                                  txtRecord({{"f", "9"}}, 0)}));
    const auto after = *sessionRow(manager);
    EXPECT_EQ(after.port, before.port);
    EXPECT_EQ(after.f, before.f);
}

TEST(RtpMidiDeviceManagerTest, ADatabaseErrorInTheRecordCallbackIsLoggedAndLaterRecordsStillCount)
{
    CapturedLog log;
    RtpMidiDeviceManager manager(noInterfaces(), RtpMidiSessionSettings::standard(), manualTicks);
    manager.start();
    // Renaming the table makes storing fail; onMdnsRecords must catch the error and log it exactly
    // once.
    manager.getDatabase().connection().exec("alter table DnsRecordsA rename to Elsewhere");
    EXPECT_NO_THROW(manager.onMdnsRecords(answer({ptrRecord(), aRecord("10.0.0.5")})));
    EXPECT_EQ(log.count("mDNS records could not be stored error="), 1u);

    manager.getDatabase().connection().exec("alter table Elsewhere rename to DnsRecordsA");
    manager.onMdnsRecords(answer({ptrRecord(), aRecord("10.0.0.5")}));
    EXPECT_TRUE(hostRow(manager, host)) << "a failed preparation is tried again";

    // A statement whose run failed works again at its next use.
    manager.getDatabase().connection().exec(
        "create trigger refuse before insert on DnsRecordsA when new.name = 'bad.local.' "
        "begin select raise(abort, 'refused'); end;");
    // The trigger aborts only the insert for bad.local., so the log line carries the trigger's
    // message "refused". good.local. must still be stored by the next call.
    manager.onMdnsRecords(answer({ptrRecord(), aRecord("10.0.0.7", 120, "bad.local.")}));
    EXPECT_EQ(log.count("mDNS records could not be stored error=refused"), 1u);
    manager.onMdnsRecords(answer({ptrRecord(), aRecord("10.0.0.8", 120, "good.local.")}));
    EXPECT_TRUE(hostRow(manager, "good.local."));
    // Two failures in all: the missing table and the refused insert.
    EXPECT_EQ(log.count("mDNS records could not be stored"), 2u);
}

TEST(RtpMidiDeviceManagerTest, TwoManagersOnOneThreadKeepTheirOwnStatementsAndRecords)
{
    RtpMidiDeviceManager first(noInterfaces(), RtpMidiSessionSettings::standard(), manualTicks);
    first.start();
    RtpMidiDeviceManager second(noInterfaces(), RtpMidiSessionSettings::standard(), manualTicks);
    second.start();
    // Two managers on one thread must each write to their own database, so the same host gets a
    // different address in each.
    first.onMdnsRecords(answer({ptrRecord(), aRecord("10.0.0.1")}));
    second.onMdnsRecords(answer({ptrRecord(), aRecord("10.0.0.2")}));
    EXPECT_EQ(hostRow(first, host)->address, "10.0.0.1");
    EXPECT_EQ(hostRow(second, host)->address, "10.0.0.2");

    // Statements of a thread that ends, and of one that outlives its manager.
    std::thread([&] { first.onMdnsRecords(answer({ptrRecord(), aRecord("10.0.0.3")})); }).join();
    EXPECT_EQ(hostRow(first, host)->address, "10.0.0.3");
    std::promise<void> used;
    std::promise<void> managerGone;
    auto outliving = std::make_unique<RtpMidiDeviceManager>(noInterfaces(), RtpMidiSessionSettings::standard(), manualTicks);
    outliving->start();
    // The late thread uses the manager, then waits until the manager has been destroyed before it
    // ends, so the thread outlives the manager. The test passes if the destruction and the
    // thread's end neither crash nor hang.
    std::thread late([&] {
        outliving->onMdnsRecords(answer({ptrRecord(), aRecord("10.0.0.4")}));
        used.set_value();
        managerGone.get_future().wait_for(MdnsTest::arrivalDeadline);
    });
    // Destroys the manager only after the thread has used it.
    used.get_future().wait_for(MdnsTest::arrivalDeadline);
    outliving.reset();
    managerGone.set_value();
    late.join();
}

TEST(RtpMidiDeviceManagerTest, RequestsChangeOnlySessionsInTheirStatus)
{
    RtpMidiDeviceManager manager(noInterfaces(), RtpMidiSessionSettings::standard(), manualTicks);
    manager.start();
    manager.onMdnsRecords(answer({ptrRecord(), aRecord("10.0.0.5"), srvRecord(5004),
                                  txtRecord({{"f", "1"}, {"s", "2"}})}));
    // Sets the status of every session row; here there is only one.
    auto setStatus = [&](const char* status) {
        SQLite::Statement update(manager.getDatabase().connection(), "update RemoteRtpMidiSession set status = ?");
        update.bind(1, status);
        update.exec();
    };

    manager.requestConnect("10.0.0.5", 5004);
    EXPECT_EQ(sessionRow(manager)->status, "FOUND") << "a session not yet taken up cannot be connected";
    setStatus("DISCONNECTED");
    manager.requestConnect("10.0.0.5", 5006);
    manager.requestConnect("10.0.0.6", 5004);
    EXPECT_EQ(sessionRow(manager)->status, "DISCONNECTED");
    // Only a matching request on a DISCONNECTED session moves it to CONNECT.
    manager.requestConnect("10.0.0.5", 5004);
    EXPECT_EQ(sessionRow(manager)->status, "CONNECT");

    // A disconnect request is taken on the whole way to a connection, so that
    // none is lost to a handshake under way.
    for (const char* from : {"CONNECT", "CONNECTING", "CONNECTED"})
    {
        setStatus(from);
        manager.requestDisconnect("10.0.0.5", 5006);
        EXPECT_EQ(sessionRow(manager)->status, from);
        manager.requestDisconnect("10.0.0.5", 5004);
        EXPECT_EQ(sessionRow(manager)->status, "DISCONNECT") << from;
    }
    // Sessions that are found, disconnected or gone are not moved to DISCONNECT.
    for (const char* from : {"FOUND", "DISCONNECTED", "GONE"})
    {
        setStatus(from);
        manager.requestDisconnect("10.0.0.5", 5004);
        EXPECT_EQ(sessionRow(manager)->status, from);
    }
}

TEST(RtpMidiDeviceManagerTest, ThreadsRunOnlyOnceTheManagerIsStarted)
{
    // Its threads call virtual members: a derived manager must be whole
    // before any of them runs.
    const size_t threadsBefore = threadsOfThisProcess();
    RtpMidiDeviceManager manager(noInterfaces());
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore) << "construction starts nothing";
    manager.start();
    // Starting adds four threads.
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore + 4);
    manager.start();
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore + 4) << "a second start does nothing";
    manager.stop();
    manager.start();
    // After a stop, start creates no threads, so the count is back to what it was before the
    // manager was built.
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore) << "a stopped manager never starts again";
}

TEST(RtpMidiDeviceManagerTest, StopEndsTheManagerOnceAndStopAllReachesEveryManager)
{
    // stopAll with no managers must return without effect.
    RtpMidiDeviceManager::stopAll(); // no manager: nothing happens
    const size_t threadsBefore = threadsOfThisProcess();
    auto first = std::make_unique<RtpMidiDeviceManager>(noInterfaces());
    first->start();
    auto second = std::make_unique<RtpMidiDeviceManager>(noInterfaces());
    second->start();
    ASSERT_TRUE(first->isRunning());
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore + 8) << "four threads per manager";

    const auto started = std::chrono::steady_clock::now();
    first->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "every loop sees the stop within a slice";
    EXPECT_FALSE(first->isRunning());
    // isShuttingDown is static and turns true once one manager stops, even while the second still
    // runs.
    EXPECT_TRUE(RtpMidiDeviceManager::isShuttingDown());
    // A second stop must do nothing.
    first->stop();

    // Records given to a stopped manager are dropped.
    first->onMdnsRecords(answer({ptrRecord(), aRecord("10.0.0.5")}));
    EXPECT_EQ(rowCount(*first, "DnsRecordsA"), 0) << "a stopped manager stores nothing";

    EXPECT_EQ(threadsOfThisProcess(), threadsBefore + 4) << "a stopped manager leaves no thread running";

    // stopAll reaches the second manager, which was never stopped directly, and ends its four
    // threads.
    RtpMidiDeviceManager::stopAll();
    EXPECT_FALSE(second->isRunning());
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
    second.reset();
    first.reset();
}

TEST(RtpMidiDeviceManagerTest, AnInterfaceThatCannotOpenIsLoggedOnceAndQueriesRepeatOnTheOthers)
{
    SKIP_WITHOUT_LOOPBACK_MULTICAST();
    CapturedLog log;
    const auto group = MdnsTest::loopbackGroup();
    MdnsTest::Responder responder(group);
    // The first interface cannot open and the second is loopback; queries must keep going out on
    // loopback.
    RtpMidiDeviceManager manager(
        MdnsSettings{group, std::vector<std::string>{"not-an-address", MdnsTest::loopbackInterface}});
    manager.start();

    // The first cycle runs at once, the next 2 s later.
    ASSERT_TRUE(eventually([&] { return responder.queriesSeen() >= 2; }, 3500ms));
    // The failure is logged once, even though the interface is retried on every cycle.
    EXPECT_EQ(log.count("mDNS socket setup failed on interface; will retry interface=not-an-address"), 1u);
}

TEST(ExecutionLockTest, CopiesShareOneRecursiveMutex)
{
    // create makes a new shared mutex; copying the lock shares that mutex instead of making
    // another.
    auto lock = ExecutionLock<std::recursive_mutex>::create();
    const auto copy = lock;
    std::lock_guard<ExecutionLock<std::recursive_mutex>> outer(lock);
    // Locking through the copy on the same thread succeeds only because the mutex is recursive.
    std::lock_guard<const ExecutionLock<std::recursive_mutex>> inner(copy); // same thread: recursive
    bool otherThreadGotIt = true;
    // Another thread's try_lock fails, because this thread holds the mutex through both guards.
    std::thread([&] { otherThreadGotIt = copy.try_lock(); }).join();
    EXPECT_FALSE(otherThreadGotIt);
    EXPECT_EQ(&lock.get(), &copy.get());
}
