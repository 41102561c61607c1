/*
 * Drives preset backup and restore against a simulated interface. A backup requests a dump,
 * acknowledges each bulk message and writes the stored form to its target, which keeps its
 * previous content on any failure. A restore checks a whole file, then sends its messages one at a
 * time, each answer releasing the next. BackupBench gives transfers a short silence limit and
 * pluggable file operations, which ThrowsOnceAt, FailingWrite and MeetingFileOps replace with
 * faulty or synchronising layers. storedPreset, expectedBackup and restorable rebuild file bytes
 * independently, so results compare byte for byte, alongside log lines, request counts and
 * leftover reply handlers.
 */
#include "device/gen2/BackupFile.h"
#include "device/sysex/SysExBackup.h"
#include "support/Gen2Bench.h"
#include "support/LogCapture.h"
#include "support/SysExFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using namespace Gen2Test;
namespace fs = std::filesystem;

namespace
{

// Every BackupBench uses this as its silence limit, so a transfer that hears nothing ends well
// inside the three seconds transferEnds waits.
constexpr auto shortSilence = 300ms;

using TemporaryDirectory = TestSupport::TemporaryFolder;

// A path that cannot be opened gives an empty vector, because the iterators of a failed stream
// meet at once.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates any earlier content; tests use it to plant a previous backup and then check whether
// that backup survives.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The names of the files in a folder: a backup leaves nothing but its file.
std::vector<std::string> filesIn(const TemporaryDirectory& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path))
        names.push_back(entry.path().filename().string());
    // Sorting makes comparisons independent of directory order, and any temporary file left beside
    // the target shows up as an extra name.
    std::sort(names.begin(), names.end());
    return names;
}

// A bench whose device knows its interface's product id (as the device
// manager tells it) and ends silent transfers quickly.
struct BackupBench : Bench
{
    explicit BackupBench(std::shared_ptr<Corvane::BackupFileOps> ops = nullptr,
                         const std::function<void(Corvane::PresetTransferSettings&)>& adjust = nullptr)
    {
        // The product id is copied before settings are applied. The null defaults leave the
        // settings' own file operations in place, and adjust runs last, so it can override the
        // short silence limit or the given ops.
        device->productId = sim.snapshot().productId;
        Corvane::PresetTransferSettings settings;
        settings.silenceLimit = shortSilence;
        if (ops)
            settings.fileOps = ops;
        if (adjust)
            adjust(settings);
        device->setPresetTransferSettings(settings);
    }

    // Tests assert on this, so a stuck transfer stops the test before files or logs are read
    // mid-transfer.
    bool transferEnds() { return Gen2Test::eventually([&] { return !device->presetTransferRunning(); }, 3000ms); }

    // The bodies of the acknowledgements the device sent, as sent.
    std::vector<std::string> acknowledgementBodies()
    {
        std::vector<std::string> found;
        for (auto& bytes : sim.requestsReceived())
        {
            Corvane::SysExMessage parsed(midiOf(bytes));
            // Only messages whose first data byte is the BulkTransfer opcode count; with one
            // preset, exactly one such message is found.
            if (!parsed.data.empty() && parsed.data[0] == Corvane::BulkTransfer)
                found.push_back(hexText(parsed.data));
        }
        return found;
    }
};

// The stored form of the interface's bulk message for one preset: product
// id 5, serial number, session and transaction id 0; status 1 or 2 (last).
std::vector<uint8_t> storedPreset(int number, int preset, const std::string& name, bool last)
{
    SysEx2Message message;
    message.productId = 5;
    message.opcode = Corvane::BulkTransfer;
    message.dataType = Corvane::BulkData;
    auto values = std::make_shared<Corvane::DataBlockParmVal>();
    values->values[1] = {static_cast<uint8_t>(preset)};
    values->values[2] = std::vector<uint8_t>(name.begin(), name.end());
    message.blocks[3] = values;
    auto bytes = bytesOf(message.toMidiMessage());
    // The header the interface writes: status, number (4 digits), 00.
    const std::vector<uint8_t> header{0x08, 0x70, static_cast<uint8_t>(last ? 2 : 1), 0, 0,
                                      static_cast<uint8_t>(number >> 7), static_cast<uint8_t>(number & 0x7F), 0};
    // Reparsing gives the body as read off the wire, and the header is then spliced in after its
    // third byte.
    SysEx2Message reread(Corvane::SysExMessage(midiOf(bytes)));
    auto body = reread.serializeBody();
    body[2] = 2; // block count
    body.insert(body.begin() + 3, header.begin(), header.end());
    Corvane::SysExMessage framed;
    framed.productId = 5;
    framed.data = body;
    // The checksum test shows this stored form carries a checksum of its own, so a bad checksum in
    // the dump never reaches the file.
    return bytesOf(Corvane::toBackupMidiMessage(framed));
}

// The backup file of a dump of every preset, named as given.
std::vector<uint8_t> expectedBackup(const std::vector<std::string>& names)
{
    std::vector<uint8_t> expected;
    // Messages are numbered from 1 in preset order and only the final one is marked last, so with
    // the simulator's 32 presets, message 32 carries status 2.
    for (size_t n = 0; n < names.size(); ++n)
    {
        const auto stored = storedPreset(static_cast<int>(n) + 1, static_cast<int>(n), names[n], n + 1 == names.size());
        expected.insert(expected.end(), stored.begin(), stored.end());
    }
    return expected;
}

void namePresets(Bench& bench, const std::string& prefix)
{
    bench.sim.withState([&](auto& s) {
        // Names become prefix plus n + 10, so preset 0 with prefix P is P10. Every index below 90
        // adds two digits, so all 32 names share one length, which gives the bound test equal
        // message sizes.
        for (size_t n = 0; n < s.presets.names.size(); ++n)
            s.presets.names[n] = prefix + std::to_string(n + 10);
    });
}

// The steps a backup file is written in.
enum class FileStep
{
    Create,
    Write,
    Sync,
    Close,
    Rename
};

// File operations that throw the first time the chosen step is taken, before
// doing anything, as a faulty layer under them might; every other call does
// what the system's do.
class ThrowsOnceAt : public Corvane::BackupFileOps
{
public:
    // step fixes which operation throws; every other operation goes straight to BackupFileOps.
    explicit ThrowsOnceAt(FileStep step) : step(step) {}

    int create(const std::string& path) override
    {
        throwAt(FileStep::Create);
        return BackupFileOps::create(path);
    }
    bool write(int handle, const uint8_t* data, std::size_t size) override
    {
        throwAt(FileStep::Write);
        return BackupFileOps::write(handle, data, size);
    }
    bool sync(int handle) override
    {
        throwAt(FileStep::Sync);
        return BackupFileOps::sync(handle);
    }
    bool close(int handle) override
    {
        throwAt(FileStep::Close);
        return BackupFileOps::close(handle);
    }
    bool rename(const std::string& from, const std::string& to) override
    {
        throwAt(FileStep::Rename);
        return BackupFileOps::rename(from, to);
    }

private:
    // exchange sets the flag and returns its old value in one atomic step, so the chosen step
    // throws on its first call only, even with two threads. After that the object behaves like the
    // base, which lets AStepThatThrowsLeavesTheTargetAndNothingElse reuse it for a successful
    // replacement.
    void throwAt(FileStep taken)
    {
        if (taken == step && !thrown.exchange(true))
            throw std::runtime_error("the file layer failed");
    }

    const FileStep step;
    std::atomic<bool> thrown{false};
};

// The descriptors this process holds open now.
std::size_t openDescriptorCount()
{
    // Reads /proc/self/fd, which is Linux-specific. The iterator's own descriptor is listed, but
    // it is counted alike before and after, so equal counts mean the operation under test closed
    // what it opened.
    const fs::directory_iterator entries("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// Declared here so that tests placed before its definition can build a restore file.
std::vector<uint8_t> restorable(uint32_t transactionId, int preset, const std::string& name);

} // namespace

TEST(PresetBackup, OnePresetIsSavedInItsStoredForm)
{
    TemporaryDirectory dir;
    BackupBench bench;
    CapturedLog log;
    bench.sim.withState([](auto& s) { s.presets.names[7] = "Live"; });
    const auto path = dir.file("one.bin");

    // True does not mean the file was saved: it is also true in
    // AFailedBackupLeavesThePreviousFileIntact, where the backup fails later. So every test waits
    // for transferEnds before checking the file.
    EXPECT_TRUE(valueOf(bench.device->BackupPresets(7, path)));
    ASSERT_TRUE(bench.transferEnds());

    // The dump request names the preset; the one message is acknowledged as
    // the last under the request's transaction id.
    EXPECT_EQ(hexText(bench.body(0)), "11 00 01 08 06 01 05 04 04 00 07");
    EXPECT_EQ(bench.acknowledgementBodies(), std::vector<std::string>{"70 70 01 08 70 40 00 00 00 01 00"});
    // The acknowledgement reuses the dump request's transaction id.
    EXPECT_EQ(bench.requests()[1].transactionId, bench.requests()[0].transactionId);
    EXPECT_EQ(readFile(path), sysEx2Frame("00 05  00 00 00 00 00  00 00 00 00  00 00 00 00  00 17"
                                          "  70 70 02  08 70 02 00 00 00 01 00  0C 03 02 03 01 07 06 02 4C 69 76 65"
                                          "  53"));
    EXPECT_EQ(log.count(levelInfo, {"Preset backup saved: 1 midi messages in ", path}), 1u);
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"one.bin"});
}

TEST(PresetBackup, AllPresetsAreSavedAndRestoreIntoAFreshInterface)
{
    TemporaryDirectory dir;
    BackupBench bench;
    CapturedLog log;
    bench.sim.withState([](auto& s) {
        for (size_t n = 0; n < s.presets.names.size(); ++n)
            s.presets.names[n] = "Song " + std::to_string(n * 3);
    });
    const auto path = dir.file("all.bin");
    writeFile(path, std::vector<uint8_t>(20000, 0x55)); // an older, longer file

    EXPECT_TRUE(valueOf(bench.device->BackupPresets(0, path)));
    ASSERT_TRUE(bench.transferEnds());

    const auto names = bench.sim.snapshot().presets.names;
    // Had the backup written into the old file without truncating it, the 0x55 tail would remain
    // and this comparison would fail.
    EXPECT_EQ(readFile(path), expectedBackup(names));
    EXPECT_EQ(hexText(bench.body(0)), "11 00 01 07 06 01 04 04 01 00");
    const auto acks = bench.acknowledgementBodies();
    ASSERT_EQ(acks.size(), names.size());
    // Compared with the one-preset acknowledgement, only the message number differs: 02 for the
    // second message.
    EXPECT_EQ(acks[1], "70 70 01 08 70 40 00 00 00 02 00");
    EXPECT_EQ(log.count(levelInfo, {"Bulk transfer done, writing 32 midi messages to file ", path}), 1u);

    BackupBench fresh;
    // Only requests after this point belong to the restore, which sends one message per preset.
    const auto sentBefore = fresh.sim.requestCount();
    EXPECT_TRUE(valueOf(fresh.device->RestorePresets(path)));
    ASSERT_TRUE(fresh.transferEnds());
    EXPECT_EQ(fresh.sim.snapshot().presets.names, names);
    EXPECT_EQ(fresh.sim.requestCount() - sentBefore, names.size());
    EXPECT_EQ(fresh.device->outstandingReplyCount(), 0u);
    EXPECT_EQ(log.count(levelError), 0u);
}

namespace
{

// File operations that fail the write after some bytes went out.
class FailingWrite : public Corvane::BackupFileOps
{
public:
    // Writes half of the data and then reports failure, so a partial file exists when the failure
    // surfaces; a one-byte write writes nothing.
    bool write(int handle, const uint8_t* data, std::size_t size) override
    {
        BackupFileOps::write(handle, data, size / 2);
        return false;
    }
};

// setUp plants a fault in the simulator's dump, failingWrite swaps in FailingWrite, and logged is
// the error text expected together with the path.
struct FailedBackupCase
{
    const char* name;
    std::function<void(Corvane::Sim::SimState&)> setUp;
    bool failingWrite;
    std::string logged;
};

} // namespace

TEST(PresetBackup, AFailedBackupLeavesThePreviousFileIntact)
{
    // Fault fields count messages from 1, as the log lines do: dumpMessageWithoutHeader = 2 is
    // logged as bulk message 2.
    const std::vector<FailedBackupCase> cases{
        {"cut off after two messages", [](auto& s) { s.presets.dumpStopAfter = 2; }, false,
         "no message from the interface"},
        {"second message without bulk header", [](auto& s) { s.presets.dumpMessageWithoutHeader = 2; }, false,
         "bulk message 2 has no valid bulk header"},
        {"first message without bulk header", [](auto& s) { s.presets.dumpMessageWithoutHeader = 1; }, false,
         "bulk message 1 has no valid bulk header"},
        {"third message does not parse", [](auto& s) { s.presets.dumpMessageTorn = 3; }, false,
         "bulk message 3 does not parse"},
        {"write fails part-way", [](auto&) {}, true, "Failed to write to the output file "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        BackupBench bench(c.failingWrite ? std::make_shared<FailingWrite>() : nullptr);
        CapturedLog log;
        bench.sim.withState(c.setUp);
        const auto path = dir.file("presets.bin");
        const std::vector<uint8_t> previous{0xF0, 0x01, 0x02, 0xF7};
        writeFile(path, previous);

        EXPECT_TRUE(valueOf(bench.device->BackupPresets(0, path)));
        ASSERT_TRUE(bench.transferEnds());

        EXPECT_EQ(readFile(path), previous);
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"presets.bin"});
        EXPECT_EQ(log.count(levelError, {c.logged, path}), 1u);
        EXPECT_EQ(log.count(levelInfo, {"Preset backup saved"}), 0u);
        if (!c.failingWrite)
        {
            EXPECT_EQ(bench.device->outstandingReplyCount(), 0u); // no handler left behind
        }
    }
}

TEST(PresetBackup, AChecksumMismatchIsReportedAndTheMessageKept)
{
    TemporaryDirectory dir;
    BackupBench bench;
    CapturedLog log;
    const auto path = dir.file("presets.bin");
    EXPECT_TRUE(valueOf(bench.device->BackupPresets(0, path)));
    ASSERT_TRUE(bench.transferEnds());
    // The clean dump's file is the reference for the second run over the same path.
    const auto intact = readFile(path);

    bench.sim.withState([](auto& s) { s.presets.dumpMessageWithBadChecksum = 3; });
    EXPECT_TRUE(valueOf(bench.device->BackupPresets(0, path)));
    ASSERT_TRUE(bench.transferEnds());

    // The transfer went on, and the stored form (which carries a checksum
    // of its own) is the same as from a clean dump.
    EXPECT_EQ(log.count(levelWarn, {"checksum of bulk message 3 does not match"}), 1u);
    EXPECT_EQ(log.count(levelInfo, {"Preset backup saved: 32 midi messages in ", path}), 2u);
    EXPECT_EQ(readFile(path), intact);
}

TEST(PresetBackup, OutOfRangePresetAndASecondTransferAreRefused)
{
    TemporaryDirectory dir;
    BackupBench bench;
    CapturedLog log;
    // Presets 128 and -1 are refused before any request goes out.
    EXPECT_FALSE(valueOf(bench.device->BackupPresets(128, dir.file("x.bin"))));
    EXPECT_FALSE(valueOf(bench.device->BackupPresets(-1, dir.file("x.bin"))));
    EXPECT_EQ(bench.settledRequestCount(), 0u);

    // With the simulator silent, the first backup keeps running, and both a restore and a second
    // backup are refused as still running: one transfer at a time, across backup and restore. The
    // restore file is valid, so only the running transfer can cause its refusal.
    bench.sim.setBehaviour(SimBehaviour::silent());
    auto first = bench.device->BackupPresets(0, dir.file("a.bin"));
    writeFile(dir.file("r.bin"), restorable(0, 1, "One"));
    EXPECT_FALSE(valueOf(bench.device->RestorePresets(dir.file("r.bin"))));
    EXPECT_FALSE(valueOf(bench.device->BackupPresets(0, dir.file("b.bin"))));
    EXPECT_EQ(log.count(levelError, {"still running"}), 2u);
    // Once the silence limit passes, the first transfer ends: its future breaks, the failure names
    // its file, and no reply handler is left.
    ASSERT_TRUE(bench.transferEnds());
    EXPECT_TRUE(endsBroken(std::move(first)));
    EXPECT_EQ(log.count(levelError, {"Preset backup to ", dir.file("a.bin"), "failed"}), 1u);
    EXPECT_EQ(bench.device->outstandingReplyCount(), 0u);
}

namespace
{

// A restorable bulk message of the simulated interface for product id 5.
std::vector<uint8_t> restorable(uint32_t transactionId, int preset, const std::string& name)
{
    // Starts from the stored form of message 1, not marked last.
    auto bytes = storedPreset(1, preset, name, false);
    // Transaction id digits after F0, prefix, product id, serial, session.
    constexpr size_t transactionAt = 1 + 4 + 2 + 5 + 4;
    // Four 7-bit digits, most significant first: 9 gives 00 00 00 09, and 200 gives 00 00 01 48.
    for (size_t i = 0; i < 4; ++i)
        bytes[transactionAt + i] = static_cast<uint8_t>((transactionId >> (7 * (3 - i))) & 0x7F);
    // The checksum covers the bytes from the product id at index 5 up to the checksum, chosen so
    // that sum plus checksum is a multiple of 128. A sum of 300 gives 84, since 384 is 3 times
    // 128. The changed transaction id makes recomputing it necessary.
    unsigned sum = 0;
    for (size_t i = 5; i + 2 < bytes.size(); ++i)
        sum += bytes[i];
    bytes[bytes.size() - 2] = static_cast<uint8_t>((0u - sum) & 0x7F);
    return bytes;
}

// Parts are concatenated in order, so tests can place stray bytes between messages.
std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

} // namespace

TEST(PresetRestore, EveryAnswerReleasesTheNextMessageAndRefusalsAreLogged)
{
    TemporaryDirectory dir;
    BackupBench bench;
    CapturedLog log;
    const auto path = dir.file("restore.bin");
    // Transaction id 9, a line break after each message, and a preset the
    // interface does not have in the middle.
    writeFile(path, joined({restorable(9, 1, "One"), {0x0A}, restorable(9, 99, "Bad"), {0x0A, 0xF7},
                            restorable(9, 2, "Two"), {0x0A, 0xF0, 0x01}}));

    // The reader skips the line breaks, the lone F7 and the unfinished F0 01, so three messages go
    // out. The interface refuses preset 99 with error code 3; the restore logs that as message 2
    // of 3 and still sends the third.
    EXPECT_TRUE(valueOf(bench.device->RestorePresets(path)));
    ASSERT_TRUE(bench.transferEnds());
    const auto state = bench.sim.snapshot();
    EXPECT_EQ(state.presets.names[1], "One");
    EXPECT_EQ(state.presets.names[2], "Two");
    EXPECT_EQ(bench.sim.requestCount(), 3u);
    EXPECT_EQ(log.count(levelError, {"refused message 2 of 3", "error code 3"}), 1u);
    EXPECT_EQ(log.count(levelInfo, {"sent all 3 messages"}), 1u);
}

TEST(PresetRestore, AFileThatIsNotABackupOfThisInterfaceIsRefusedWhole)
{
    TemporaryDirectory dir;
    const auto good = restorable(0, 1, "One");
    auto otherProduct = good;
    otherProduct[6] = 0x06; // product id 6, checksum left as it was
    // Every case begins with a valid message, yet nothing is ever sent, so the whole file is
    // checked before the first message goes out.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases{
        {"another product", joined({good, otherProduct})},
        {"not a bulk message", joined({good, sysEx2Frame("00 05 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 11 00 00")})},
        {"foreign maker", joined({good, {0xF0, 0x41, 0x10, 0x42, 0xF7}})},
        {"no message", {0x01, 0x02}},
    };
    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE(name);
        BackupBench bench;
        CapturedLog log;
        const auto path = dir.file("refused.bin");
        writeFile(path, bytes);
        EXPECT_FALSE(valueOf(bench.device->RestorePresets(path)));
        EXPECT_EQ(bench.settledRequestCount(), 0u);
        EXPECT_EQ(log.count(levelError, {path}), 1u);
        EXPECT_FALSE(bench.device->presetTransferRunning());
    }
}

TEST(PresetRestore, AnInterfaceThatStopsAnsweringEndsTheRestore)
{
    TemporaryDirectory dir;
    BackupBench bench;
    CapturedLog log;
    const auto path = dir.file("stall.bin");
    writeFile(path, joined({restorable(0, 1, "One"), restorable(0, 2, "Two")}));
    bench.sim.setBehaviour(SimBehaviour::silent());

    // With no answer to the first message, the restore ends broken after the silence limit, having
    // sent one request of two.
    auto result = bench.device->RestorePresets(path);
    ASSERT_TRUE(bench.transferEnds());
    EXPECT_TRUE(endsBroken(std::move(result)));
    EXPECT_EQ(bench.sim.requestCount(), 1u);
    EXPECT_EQ(bench.device->outstandingReplyCount(), 0u);
    EXPECT_EQ(log.count(levelError, {"RestorePresets from ", path, "after 1 of 2"}), 1u);
    // A late answer starts nothing.
    bench.sim.setBehaviour(SimBehaviour::answer());
    // The answer is handed to the device directly; a count still at 1 shows the ended restore does
    // not release the second message.
    bench.device->handleSysExMessage(Corvane::SysExMessage(midiOf(restorable(0, 1, "One"))));
    EXPECT_EQ(bench.settledRequestCount(), 1u);
}

TEST(BackupFile, RunsAreSplitAsTheReaderTakesThem)
{
    // Traced: 01 F7 before any F0 is skipped. F0 01 F0 02 F7 stays one run, because a second F0
    // does not restart it. 0A between runs is skipped, F0 03 F7 is the second run, and the
    // unterminated F0 04 is dropped.
    const auto runs = Corvane::splitSysExRuns(hex("01 F7 F0 01 F0 02 F7 0A F0 03 F7 F0 04"));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(hexText(runs[0]), "F0 01 F0 02 F7");
    EXPECT_EQ(hexText(runs[1]), "F0 03 F7");
}

namespace
{

// How long one of two meeting backups waits for the other before it goes on
// alone (the test then fails on its own checks rather than hanging).
constexpr auto meetingDeadline = 5000ms;

// File operations shared by two backups that meet: each waits in create
// until the other has created its file, and in rename until the other has
// written its own, so both files are open together, as when two interfaces
// end their dumps to one path at the same moment.
class MeetingFileOps : public Corvane::BackupFileOps
{
public:
    int create(const std::string& path) override
    {
        const int handle = BackupFileOps::create(path);
        // errno is saved before meeting and restored after, so the wait cannot change what the
        // caller reads after a failed create.
        const int error = errno;
        meet(created);
        errno = error;
        return handle;
    }
    bool rename(const std::string& from, const std::string& to) override
    {
        meet(written);
        return BackupFileOps::rename(from, to);
    }

private:
    // Counts an arrival under the mutex, wakes any waiter, and waits until two have arrived or the
    // deadline passes; the second arrival finds the count at 2 at once. Counts never go back, so
    // after one meeting, later calls pass straight through.
    void meet(int& arrived)
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++arrived;
        met.notify_all();
        met.wait_for(lock, meetingDeadline, [&] { return arrived >= 2; });
    }

    std::mutex mutex;
    std::condition_variable met;
    // Both counters are read and written only under mutex.
    int created = 0;
    int written = 0;
};

} // namespace

TEST(PresetBackup, TwoBackupsToOnePathEachWriteAWholeFile)
{
    TemporaryDirectory dir;
    const auto ops = std::make_shared<MeetingFileOps>();
    BackupBench first(ops);
    BackupBench second(ops);
    CapturedLog log;
    // The names differ in length, so the two backups differ in size; a mix of the two, or a
    // shorter file written over a longer one in place, would match neither expected file.
    namePresets(first, "A much longer preset name ");
    namePresets(second, "B");
    const auto path = dir.file("shared.bin");

    EXPECT_TRUE(valueOf(first.device->BackupPresets(0, path)));
    EXPECT_TRUE(valueOf(second.device->BackupPresets(0, path)));
    ASSERT_TRUE(first.transferEnds());
    ASSERT_TRUE(second.transferEnds());

    // The file is one of the two backups whole; both were saved, the later
    // one over the earlier.
    const auto written = readFile(path);
    const auto fromFirst = expectedBackup(first.sim.snapshot().presets.names);
    const auto fromSecond = expectedBackup(second.sim.snapshot().presets.names);
    EXPECT_TRUE(written == fromFirst || written == fromSecond) << written.size() << " bytes";
    EXPECT_EQ(log.count(levelInfo, {"Preset backup saved: 32 midi messages in ", path}), 2u);
    EXPECT_EQ(log.count(levelError), 0u);
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"shared.bin"});
}

TEST(PresetBackup, ADumpThatPassesTheBoundFailsAndKeepsThePreviousFile)
{
    TemporaryDirectory dir;
    // Every message the same size; room for three of them.
    const auto messageSize = storedPreset(1, 0, "P10", false).size();
    // Three whole messages fit the bound exactly, so the fourth is the first to pass it.
    BackupBench bench(nullptr, [&](auto& settings) { settings.maxDumpBytes = 3 * messageSize; });
    CapturedLog log;
    namePresets(bench, "P");
    const auto path = dir.file("presets.bin");
    const std::vector<uint8_t> previous{0xF0, 0x01, 0x02, 0xF7};
    writeFile(path, previous);

    EXPECT_TRUE(valueOf(bench.device->BackupPresets(0, path)));
    ASSERT_TRUE(bench.transferEnds());

    // The fourth message is not acknowledged, so the interface stops.
    EXPECT_EQ(bench.acknowledgementBodies().size(), 3u);
    EXPECT_EQ(log.count(levelError, {"Preset backup to ", path, " failed: bulk message 4 takes the dump past the " +
                                                                    std::to_string(3 * messageSize) + " bytes",
                                     "the previous backup is kept"}),
              1u);
    EXPECT_EQ(readFile(path), previous);
    EXPECT_EQ(bench.device->outstandingReplyCount(), 0u);
}

TEST(PresetBackup, AnExceptionAfterTheDumpEndsTheBackupAndTheNextOneRuns)
{
    struct Case
    {
        const char* name;
        bool throwingFileOps;
        std::string throwingLine; // the log callback throws on it
        bool fileReplaced;
        std::string logged;
    };
    const std::vector<Case> cases{
        {"file operations throw", true, "", false, " failed: the file layer failed; the previous backup is kept"},
        {"log callback throws", false, "Preset backup saved", true,
         " was saved, but then failed: the log callback failed"},
    };
    constexpr int error = levelError;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        // ThrowsOnceAt throws only on its first create, so the same operations serve the second
        // backup below.
        BackupBench bench(c.throwingFileOps ? std::make_shared<ThrowsOnceAt>(FileStep::Create) : nullptr);
        LogCapture log;
        log.throwOn(c.throwingLine);
        const auto path = dir.file("presets.bin");
        const std::vector<uint8_t> previous{0xF0, 0x01, 0x02, 0xF7};
        writeFile(path, previous);

        EXPECT_TRUE(valueOf(bench.device->BackupPresets(0, path)));
        ASSERT_TRUE(bench.transferEnds());
        EXPECT_EQ(log.count(error, "Preset backup to " + path + c.logged), 1);
        // Only the log-callback case finds the file replaced, because its throw comes after the
        // new file is in place.
        EXPECT_EQ(readFile(path) != previous, c.fileReplaced);
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"presets.bin"});

        // The device is free for the next backup.
        log.throwOn({});
        EXPECT_TRUE(valueOf(bench.device->BackupPresets(0, path)));
        ASSERT_TRUE(bench.transferEnds());
        EXPECT_EQ(readFile(path), expectedBackup(bench.sim.snapshot().presets.names));
    }
}

TEST(PresetBackup, ATargetNameOfTheLongestLengthAFolderAllowsIsBackedUpAndRestored)
{
    // 255 bytes, most of them three-byte characters.
    std::string name;
    // With NAME_MAX at 255, 251 bytes precede .bin: 83 characters take 249 bytes, and two x pad
    // the rest. The loop stops once one more character would pass 251.
    while (name.size() + 3 <= NAME_MAX - 4)
        name += "\u97F3";
    name += std::string(NAME_MAX - 4 - name.size(), 'x') + ".bin";
    ASSERT_EQ(name.size(), std::size_t{NAME_MAX});

    TemporaryDirectory dir;
    BackupBench bench;
    CapturedLog log;
    namePresets(bench, "Long ");
    const auto path = dir.file(name);

    EXPECT_TRUE(valueOf(bench.device->BackupPresets(0, path)));
    ASSERT_TRUE(bench.transferEnds());
    const auto names = bench.sim.snapshot().presets.names;
    EXPECT_EQ(readFile(path), expectedBackup(names));
    // Only the target remains, so nothing the backup created beside it was left behind.
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{name});

    BackupBench fresh;
    EXPECT_TRUE(valueOf(fresh.device->RestorePresets(path)));
    ASSERT_TRUE(fresh.transferEnds());
    EXPECT_EQ(fresh.sim.snapshot().presets.names, names);
    EXPECT_EQ(log.count(levelError), 0u);
}

TEST(BackupFile, AStepThatThrowsLeavesTheTargetAndNothingElse)
{
    const std::vector<std::pair<const char*, FileStep>> steps{
        {"create", FileStep::Create}, {"write", FileStep::Write},   {"sync", FileStep::Sync},
        {"close", FileStep::Close},   {"rename", FileStep::Rename},
    };
    const std::vector<uint8_t> previous{0xF0, 0x01, 0x02, 0xF7};
    const std::vector<uint8_t> next{0xF0, 0x03, 0xF7};
    for (const auto& [name, step] : steps)
    {
        SCOPED_TRACE(name);
        TemporaryDirectory dir;
        const auto path = dir.file("presets.bin");
        writeFile(path, previous);
        ThrowsOnceAt ops(step);
        // Counted after the file and the operations exist, so only descriptors left open by the
        // replacement change the count.
        const auto descriptorsBefore = openDescriptorCount();

        EXPECT_THROW(Corvane::replaceFileAtomically(path, next, ops), std::runtime_error);
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"presets.bin"});
        EXPECT_EQ(readFile(path), previous);

        // The same operations, throwing no more, then replace the file.
        EXPECT_EQ(Corvane::replaceFileAtomically(path, next, ops), "");
        EXPECT_EQ(readFile(path), next);
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"presets.bin"});
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    }
}

TEST(PresetBackup, AWatcherThatCannotStartFailsItsTransferAndTheNextBackupRuns)
{
    struct Case
    {
        const char* name;
        bool backup;
        // The failure line: before the file's name, after it, and after the reason.
        std::string head;
        std::string middle;
        std::string tail;
    };
    const std::vector<Case> cases{
        {"backup", true, "Preset backup to ", " failed: ", "; the previous backup is kept"},
        {"restore", false, "RestorePresets from ", " ended after 0 of 1 messages: ", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        // The first watcher finds no thread, as when the process has run out
        // of them; later ones start.
        const auto refused = std::make_shared<std::atomic<bool>>(false);
        BackupBench bench(nullptr, [&](auto& settings) {
            settings.startWatcher = [refused](std::function<void()> body) {
                if (!refused->exchange(true))
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                            "no thread for the watcher");
                return std::thread(std::move(body));
            };
        });
        CapturedLog log;
        const auto path = dir.file("presets.bin");
        const auto previous = restorable(0, 1, "One");
        writeFile(path, previous);

        // The watcher failure ends the transfer before any request is sent. The restore file
        // doubles as the previous backup, and it must stay untouched.
        auto result = c.backup ? bench.device->BackupPresets(0, path) : bench.device->RestorePresets(path);
        EXPECT_TRUE(endsBroken(std::move(result)));
        EXPECT_FALSE(bench.device->presetTransferRunning());
        EXPECT_EQ(bench.settledRequestCount(), 0u);
        EXPECT_EQ(bench.device->outstandingReplyCount(), 0u);
        EXPECT_EQ(log.count(levelError, {c.head + path + c.middle, "no thread for the watcher", c.tail}), 1u);
        EXPECT_EQ(readFile(path), previous);

        // The device is free for the next backup.
        EXPECT_TRUE(valueOf(bench.device->BackupPresets(0, path)));
        ASSERT_TRUE(bench.transferEnds());
        EXPECT_EQ(readFile(path), expectedBackup(bench.sim.snapshot().presets.names));
    }
}

TEST(PresetBackup, ATransferThatEndsAtOnceStillAnswersItsCaller)
{
    // The watcher ends each transfer as soon as it runs, while the caller
    // may still be taking the transfer's future.
    constexpr int rounds = 20;
    TemporaryDirectory dir;
    // A zero silence limit with a silent simulator ends each transfer as soon as its watcher runs.
    // Twenty rounds give that timing many chances, and every future must end broken rather than
    // hang.
    BackupBench bench(nullptr, [](auto& settings) { settings.silenceLimit = 0ms; });
    bench.sim.setBehaviour(SimBehaviour::silent());
    const auto restoreFile = dir.file("restore.bin");
    writeFile(restoreFile, restorable(0, 1, "One"));
    for (int round = 0; round < rounds; ++round)
    {
        EXPECT_TRUE(endsBroken(bench.device->BackupPresets(0, dir.file("backup.bin"))));
        ASSERT_TRUE(bench.transferEnds());
        EXPECT_TRUE(endsBroken(bench.device->RestorePresets(restoreFile)));
        ASSERT_TRUE(bench.transferEnds());
    }
}

namespace
{

// RestorePresets on a thread of its own, so that a read that blocks on a
// FIFO fails the test instead of hanging it: after the deadline a writer
// opens and closes the FIFO, which lets the reader go.
std::future<bool> restoreWithoutHanging(BackupBench& bench, const std::string& path)
{
    // Capturing by reference holds because get below waits for the call to finish. Without the
    // release, a blocked read would make get wait forever. Opening the FIFO for writing without
    // blocking and closing it at once lets a waiting reader see end of file.
    auto call = std::async(std::launch::async, [&] { return bench.device->RestorePresets(path); });
    if (call.wait_for(answerDeadline) != std::future_status::ready)
    {
        ADD_FAILURE() << "RestorePresets blocked on " << path;
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
    return call.get();
}

} // namespace

TEST(PresetRestore, OnlyARegularFileWithinTheBoundIsRead)
{
    TemporaryDirectory dir;
    const auto bound = Corvane::PresetTransferSettings::defaultMaxDumpBytes;
    const auto fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // One restorable message, then zeros (skipped by the reader) up to the
    // bound and one byte past it.
    const auto atBound = dir.file("at-bound.bin");
    const auto pastBound = dir.file("past-bound.bin");
    // resize_file extends each copy with zero bytes, to exactly the bound and to one byte past it,
    // so the two files differ only in size.
    for (const auto& [path, size] : {std::pair{atBound, bound}, std::pair{pastBound, bound + 1}})
    {
        writeFile(path, restorable(0, 1, "One"));
        fs::resize_file(path, size);
    }

    struct Case
    {
        std::string path;
        std::string refusal; // empty: the file is restored
    };
    const std::vector<Case> cases{
        {fifo, "it is not a regular file"},
        {"/dev/null", "it is not a regular file"},
        {pastBound, "it holds " + std::to_string(bound + 1) + " bytes, more than the " + std::to_string(bound) +
                        " bytes a full preset dump can take"},
        {atBound, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        BackupBench bench;
        CapturedLog log;
        auto result = restoreWithoutHanging(bench, c.path);
        // Refused files end false and send nothing; the at-bound file ends true with preset 1
        // restored.
        ASSERT_TRUE(readyWithin(result));
        ASSERT_TRUE(bench.transferEnds());
        if (c.refusal.empty())
        {
            EXPECT_TRUE(result.get());
            EXPECT_EQ(bench.sim.snapshot().presets.names[1], "One");
            continue;
        }
        EXPECT_FALSE(result.get());
        EXPECT_EQ(log.count(levelError, {"RestorePresets: ", c.path, c.refusal, "nothing was sent"}), 1u);
        EXPECT_EQ(bench.settledRequestCount(), 0u);
    }
}
