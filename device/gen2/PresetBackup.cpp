// Preset backup and restore. A backup asks the interface for a dump, takes
// its bulk messages one at a time (each acknowledged before the next comes)
// and replaces the backup file only once the last one is in; a restore sends
// a backup file's messages back, one per answer. Each transfer has a watcher
// thread that ends it when the interface falls silent and writes the file,
// so that no file is written on the thread that delivers messages.
#include "device/gen2/FeatureRequest.h"
#include "device/gen2/SysEx2Device.h"

#include "device/sysex/CaughtException.h"
#include "device/sysex/DataBlockBulkHeader.h"
#include "device/sysex/Logger.h"
#include "device/sysex/SysExBackup.h"

#include <exception>
#include <utility>

namespace Corvane
{
namespace
{

// The all-presets command carries one data byte; the single-preset command adds the preset number
// as a second.
constexpr uint16_t dumpAllPresetsCommand = 260;
constexpr uint16_t dumpOnePresetCommand = 1028;
// Preset 0 stands for all presets, so the accepted range is 0 to 127.
constexpr int maxPresetNumber = 127;
// The status of the last message of a dump.
constexpr int32_t lastBulkMessageStatus = 2;

// Sets present when the message has a bulk header block at all, and returns the block only when it
// really is a DataBlockBulkHeader; present true with a null result means a block of another type
// under that key.
std::shared_ptr<DataBlockBulkHeader> bulkHeaderOf(const SysEx2Message& message, bool& present)
{
    auto found = message.blocks.find(DataBlockBulkHeader::blockType);
    present = found != message.blocks.end();
    return present ? std::dynamic_pointer_cast<DataBlockBulkHeader>(found->second) : nullptr;
}

// The line a transfer that did not complete ends with.
void logUnfinishedTransfer(PresetTransfer::Kind kind, const std::string& path, const std::string& failure,
                           std::size_t sent, std::size_t total)
{
    if (kind == PresetTransfer::Kind::Backup)
        logLine(LogLevel::ERROR, "Preset backup to " + path + " failed: " + failure + "; the previous backup is kept");
    else
        logLine(LogLevel::ERROR, "RestorePresets from " + path + " ended after " + std::to_string(sent) + " of " +
                                     std::to_string(total) + " messages: " + failure);
}

// Only kind and path are set here; a restore fills in its messages, count and transaction id
// afterwards.
std::shared_ptr<PresetTransfer> makePresetTransfer(PresetTransfer::Kind kind, const std::string& path)
{
    auto transfer = std::make_shared<PresetTransfer>();
    transfer->kind = kind;
    transfer->path = path;
    return transfer;
}

} // namespace

// Empty file operations or an empty watcher starter fall back to those of a default
// PresetTransferSettings; every other field is taken as passed. Held under transferMutex because
// running transfers read these settings under it.
void SysEx2Device::setPresetTransferSettings(PresetTransferSettings settings)
{
    std::lock_guard<std::mutex> guard(transferMutex);
    const PresetTransferSettings defaults;
    if (!settings.fileOps)
        settings.fileOps = defaults.fileOps;
    if (!settings.startWatcher)
        settings.startWatcher = defaults.startWatcher;
    transferSettings = std::move(settings);
}

// The route is read under the same mutex and used outside it, so a replacement takes effect from
// the next dump reply or restore.
void SysEx2Device::setBulkRoute(std::shared_ptr<BulkRoute> route)
{
    std::lock_guard<std::mutex> guard(transferMutex);
    bulkRoute = std::move(route);
}

bool SysEx2Device::presetTransferRunning()
{
    std::lock_guard<std::mutex> guard(transferMutex);
    return transferActive;
}

// Returns false when a transfer is active or the device is stopping, and true once the transfer is
// registered and result holds its future, even when its watcher then failed to start; callers
// check the phase for that case. transferStartMutex keeps two starts from both passing the active
// check and joining the same watcher.
bool SysEx2Device::startPresetTransfer(const std::shared_ptr<PresetTransfer>& transfer, std::future<bool>& result)
{
    std::lock_guard<std::mutex> start(transferStartMutex);
    {
        std::lock_guard<std::mutex> guard(transferMutex);
        if (transferActive)
            return false;
    }
    // The previous watcher has ended its transfer; only its last steps remain.
    if (transferWatcher.joinable())
        transferWatcher.join();

    PresetTransferSettings::WatcherStart startWatcher;
    {
        std::lock_guard<std::mutex> guard(transferMutex);
        // Checked after the join and under the lock, so no transfer is registered once stopping
        // has begun.
        if (transfersStopping)
            return false;
        // The first silence deadline runs from now; each later message pushes it forward.
        transfer->deadline = std::chrono::steady_clock::now() + transferSettings.silenceLimit;
        // Taken before the watcher runs: it lets the promise go when the
        // transfer ends, which may be at once.
        result = transfer->result->get_future();
        presetTransfer = transfer;
        transferActive = true;
        // Copied so the watcher is started outside the lock, since the watcher takes transferMutex
        // itself.
        startWatcher = transferSettings.startWatcher;
    }
    try
    {
        transferWatcher = startWatcher([this, transfer] { watchPresetTransfer(transfer); });
    }
    catch (const std::exception& error)
    {
        // Nothing was sent yet, so nothing is left to undo: it fails as a
        // transfer its watcher ends would, and the device is free again.
        const std::string failure = std::string("its watcher thread could not be started: ") + error.what();
        std::size_t total = 0;
        {
            std::lock_guard<std::mutex> guard(transferMutex);
            finishPresetTransfer(transfer, PresetTransfer::Phase::Failed, failure);
            total = transfer->total;
            // Dropping the promise and clearing transferActive are what the watcher would do last;
            // without them no later transfer could start.
            transfer->result.reset();
            transferActive = false;
        }
        logUnfinishedTransfer(transfer->kind, transfer->path, failure, 0, total);
    }
    return true;
}

void SysEx2Device::finishPresetTransfer(const std::shared_ptr<PresetTransfer>& transfer, PresetTransfer::Phase phase,
                                        std::string failure)
{
    // Under transferMutex.
    transfer->phase = phase;
    transfer->failure = std::move(failure);
    // Wakes the watcher waiting in concludePresetTransfer, so it sees the new phase at once
    // instead of at the deadline.
    transferWake.notify_all();
}

// Runs on the watcher thread for the whole transfer. Whatever concludePresetTransfer does or
// throws, the last step drops the promise and clears transferActive under the lock, which is what
// lets startPresetTransfer accept the next transfer and join this thread.
void SysEx2Device::watchPresetTransfer(std::shared_ptr<PresetTransfer> transfer)
{
    bool fileReplaced = false;
    try
    {
        concludePresetTransfer(transfer, fileReplaced);
    }
    catch (...)
    {
        // Ended like any failed transfer: its handler goes, later messages
        // change nothing, and the device can start the next transfer.
        uint32_t transactionId = 0;
        bool completed = false;
        {
            std::lock_guard<std::mutex> guard(transferMutex);
            if (transfer->phase == PresetTransfer::Phase::Running)
                transfer->phase = PresetTransfer::Phase::Failed;
            completed = transfer->phase == PresetTransfer::Phase::Complete;
            transactionId = transfer->transactionId;
        }
        // Only a transfer that did not complete has its handler removed, as concludePresetTransfer
        // does on its normal path.
        if (!completed)
            removeTransactionHandler(transactionId);
        // fileReplaced separates a backup that failed after its file was written from one that
        // left the old file in place.
        if (transfer->kind == PresetTransfer::Kind::Restore)
            logCaughtException({"RestorePresets from ", transfer->path, " stopped: "});
        else if (fileReplaced)
            logCaughtException({"Preset backup to ", transfer->path, " was saved, but then failed: "});
        else
            logCaughtException({"Preset backup to ", transfer->path, " failed: "}, "; the previous backup is kept");
    }

    std::lock_guard<std::mutex> guard(transferMutex);
    transfer->result.reset();
    transferActive = false;
}

// Waits until the phase leaves Running, then copies what it needs and unlocks before removing the
// handler, logging and writing the file, so the message thread never waits on file work.
// fileReplaced reports a written file to the caller even if a later step throws.
void SysEx2Device::concludePresetTransfer(const std::shared_ptr<PresetTransfer>& transfer, bool& fileReplaced)
{
    std::unique_lock<std::mutex> lock(transferMutex);
    // Each pass re-reads the deadline, which every message moves forward, so a transfer only
    // stalls after a full silenceLimit without messages; a notify from finishPresetTransfer ends
    // the loop at once.
    while (transfer->phase == PresetTransfer::Phase::Running)
    {
        if (transfersStopping)
            finishPresetTransfer(transfer, PresetTransfer::Phase::Stopped, "the device was closed");
        else if (std::chrono::steady_clock::now() >= transfer->deadline)
            finishPresetTransfer(transfer, PresetTransfer::Phase::Stalled,
                                 "no message from the interface for " +
                                     std::to_string(transferSettings.silenceLimit.count()) + " ms");
        else
            transferWake.wait_until(lock, transfer->deadline);
    }
    const auto phase = transfer->phase;
    const uint32_t transactionId = transfer->transactionId;
    const std::string path = transfer->path;
    const std::string failure = transfer->failure;
    const auto ops = transferSettings.fileOps;
    // Messages are copied only for a completed backup; a restore's list holds only what was not
    // yet sent.
    std::vector<juce::MidiMessage> received;
    if (transfer->kind == PresetTransfer::Kind::Backup && phase == PresetTransfer::Phase::Complete)
        received.assign(transfer->messages.begin(), transfer->messages.end());
    const std::size_t sent = transfer->sent;
    const std::size_t total = transfer->total;
    lock.unlock();

    // A transfer that did not complete leaves no handler behind, so a late
    // or stray message cannot start it again.
    if (phase != PresetTransfer::Phase::Complete)
        removeTransactionHandler(transactionId);

    if (transfer->kind == PresetTransfer::Kind::Backup)
    {
        if (phase == PresetTransfer::Phase::Complete)
        {
            logLine(LogLevel::INFO, "Bulk transfer done, writing " + std::to_string(received.size()) +
                                        " midi messages to file " + path);
            // The file is replaced only here, after the last bulk message, so a failed or stalled
            // dump leaves the previous backup in place; an empty returned string means success.
            const std::string writeFailure = replaceFileAtomically(path, concatenateMessages(received), *ops);
            fileReplaced = writeFailure.empty();
            if (fileReplaced)
                logLine(LogLevel::INFO, "Preset backup saved: " + std::to_string(received.size()) +
                                            " midi messages in " + path);
            else
                logLine(LogLevel::ERROR, "Failed to write to the output file " + path + ": " + writeFailure +
                                             "; the previous backup is kept");
        }
        else
        {
            logUnfinishedTransfer(transfer->kind, path, failure, sent, total);
        }
    }
    else if (phase == PresetTransfer::Phase::Complete)
    {
        logLine(LogLevel::INFO, "RestorePresets: sent all " + std::to_string(total) + " messages of " + path);
    }
    else
    {
        logUnfinishedTransfer(transfer->kind, path, failure, sent, total);
    }
}

// Refuses a preset number outside 0 to 127 before anything starts; after startPresetTransfer the
// dump request is sent only while the transfer is still Running.
std::future<bool> SysEx2Device::BackupPresets(int preset, std::string path)
{
    if (preset < 0 || preset > maxPresetNumber)
    {
        logLine(LogLevel::ERROR, "BackupPresets: preset number " + std::to_string(preset) +
                                     " is outside 0 to 127; nothing was sent");
        return makeReadyFuture(false);
    }
    std::future<bool> future;
    auto transfer = makePresetTransfer(PresetTransfer::Kind::Backup, path);
    if (!startPresetTransfer(transfer, future))
    {
        logLine(LogLevel::ERROR, "BackupPresets: a preset backup or restore of this device is still running; " +
                                     path + " was not started");
        return makeReadyFuture(false);
    }
    {
        // Ended already (no watcher could start for it): the interface is
        // not asked for a dump no one would take in.
        std::lock_guard<std::mutex> guard(transferMutex);
        if (transfer->phase != PresetTransfer::Phase::Running)
            return future;
    }

    // Preset 0 asks for every preset; 1 to 127 ask for that one preset, with its number as the
    // second data byte.
    auto request = preset == 0
                       ? makeCommand(dumpAllPresetsCommand, {0x00})
                       : makeCommand(dumpOnePresetCommand, {0x00, static_cast<uint8_t>(preset)});
    sendRequest(request, [this, transfer](const std::shared_ptr<SysEx2Message>& reply) {
        onDumpRequestReply(transfer, reply);
    });
    {
        std::lock_guard<std::mutex> guard(transferMutex);
        // The reply handler may already have stored the reply's transaction id; only when it has
        // not, and the transfer still runs, is the request's id kept, so that the watcher removes
        // the right handler.
        if (transfer->phase == PresetTransfer::Phase::Running && transfer->transactionId == 0)
            transfer->transactionId = request->transactionId;
    }
    return future;
}

// Ignored once the transfer has ended. An accepted request moves the transfer to its reply's
// transaction id, restarts the silence deadline and arms the handler for bulk message 1; the bulk
// route is opened only after the lock is released.
void SysEx2Device::onDumpRequestReply(const std::shared_ptr<PresetTransfer>& transfer,
                                      const std::shared_ptr<SysEx2Message>& reply)
{
    std::shared_ptr<BulkRoute> route;
    {
        std::lock_guard<std::mutex> guard(transferMutex);
        if (transfer->phase != PresetTransfer::Phase::Running)
            return;
        if (!isAccepted(*reply))
        {
            logLine(LogLevel::ERROR, "Got back ACK for Dump Request");
            transfer->settle(false);
            finishPresetTransfer(transfer, PresetTransfer::Phase::Failed,
                                 "the interface refused the dump request (error code " +
                                     std::to_string(reply->errorCode) + ")");
            return;
        }
        transfer->transactionId = reply->transactionId;
        transfer->deadline = std::chrono::steady_clock::now() + transferSettings.silenceLimit;
        route = bulkRoute;
        setTransactionHandler(
            [this, transfer](std::shared_ptr<SysExMessage> message) { onBulkMessage(transfer, 1, message); },
            transfer->transactionId);
        transfer->settle(true);
    }
    if (route)
        route->openBulkRoute(reply->deviceId());
}

// Handles bulk message number sequence: each stored message is acknowledged, and that
// acknowledgement arms the handler for the next one. Every failure returns before the
// acknowledgement, so the interface sends nothing more and the watcher reports the failure.
void SysEx2Device::onBulkMessage(const std::shared_ptr<PresetTransfer>& transfer, int sequence,
                                 const std::shared_ptr<SysExMessage>& message)
{
    bool final = false;
    {
        std::lock_guard<std::mutex> guard(transferMutex);
        if (transfer->phase != PresetTransfer::Phase::Running || message == nullptr)
            return;
        transfer->deadline = std::chrono::steady_clock::now() + transferSettings.silenceLimit;

        // Only a valid bulk message is kept: the file must restore.
        const SysEx2Message bulk(*message);
        bool present = false;
        const auto header = bulkHeaderOf(bulk, present);
        if (!bulk.valid || !present)
        {
            logLine(LogLevel::WARN, "Bulk transfer: dropping response with no valid BulkHeader block");
            finishPresetTransfer(transfer, PresetTransfer::Phase::Failed,
                                 "bulk message " + std::to_string(sequence) +
                                     (bulk.valid ? " has no valid bulk header" : " does not parse"));
            return;
        }
        if (!header)
        {
            logLine(LogLevel::WARN, "Bulk transfer: BulkHeader block had unexpected type");
            finishPresetTransfer(transfer, PresetTransfer::Phase::Failed,
                                 "bulk message " + std::to_string(sequence) + " has an unreadable bulk header");
            return;
        }
        // A checksum mismatch is only logged; the message is still stored and acknowledged.
        if (message->checksumMismatch)
            logLine(LogLevel::WARN, "Bulk transfer: checksum of bulk message " + std::to_string(sequence) +
                                        " does not match; the message is kept");
        juce::MidiMessage stored;
        try
        {
            stored = toBackupMidiMessage(*message);
        }
        catch (const std::exception& error)
        {
            finishPresetTransfer(transfer, PresetTransfer::Phase::Failed,
                                 "bulk message " + std::to_string(sequence) + " cannot be stored: " + error.what());
            return;
        }
        // An interface that keeps sending would otherwise fill the memory;
        // it gets no acknowledgement, so it stops.
        const auto size = static_cast<std::size_t>(stored.getRawDataSize());
        // With 1000 bytes kept, a cap of 1100 and a 200-byte message, 1200 exceeds the cap and the
        // dump fails; bytes and messages change only after this check passes.
        if (transfer->bytes + size > transferSettings.maxDumpBytes)
        {
            finishPresetTransfer(transfer, PresetTransfer::Phase::Failed,
                                 "bulk message " + std::to_string(sequence) + " takes the dump past the " +
                                     std::to_string(transferSettings.maxDumpBytes) +
                                     " bytes a full preset dump can take");
            return;
        }
        transfer->bytes += size;
        transfer->messages.push_back(std::move(stored));
        // Even a dump of one message ends with its status.
        final = header->status == lastBulkMessageStatus;
        if (final)
            finishPresetTransfer(transfer, PresetTransfer::Phase::Complete, {});
    }
    // Sent outside the lock; the final acknowledgement still goes, so the interface sees its last
    // message taken.
    sendBulkTransferAck(transfer, sequence, final);
}

// The acknowledgement repeats the sequence number in its bulk header and goes under the transfer's
// transaction id. Its response callback is the next step of the chain: after message 3 it hands
// the following message to onBulkMessage as number 4.
void SysEx2Device::sendBulkTransferAck(const std::shared_ptr<PresetTransfer>& transfer, int sequence, bool final)
{
    auto ack = std::make_shared<SysEx2Message>();
    ack->opcode = SXType::BulkTransfer;
    ack->dataType = DataType::BulkData;
    auto header = std::make_shared<DataBlockBulkHeader>();
    header->number = sequence;
    ack->blocks[DataBlockBulkHeader::blockType] = header;

    uint32_t transactionId = 0;
    {
        std::lock_guard<std::mutex> guard(transferMutex);
        transactionId = transfer->transactionId;
    }
    // Whatever follows the last acknowledgement is not part of the dump.
    ResponseCallback next = [](std::shared_ptr<SysExMessage>) {};
    if (!final)
        next = [this, transfer, sequence](std::shared_ptr<SysExMessage> message) {
            onBulkMessage(transfer, sequence + 1, message);
        };
    sendMessage(ack, next, transactionId);
}

// Checks every run before anything is sent and returns the first problem, naming the message
// counted from 1. A productId of 0 refuses every file.
std::optional<std::string> SysEx2Device::checkRestoreRuns(const std::vector<std::vector<uint8_t>>& runs)
{
    for (std::size_t index = 0; index < runs.size(); ++index)
    {
        const auto& run = runs[index];
        const std::string where = "message " + std::to_string(index + 1);
        const SysExMessage parsed(juce::MidiMessage(run.data(), static_cast<int>(run.size())));
        if (!parsed.valid || parsed.protocol != SysExProtocol2)
            return where + " is not a second-generation message of this maker";
        if (productId == 0 || parsed.productId != productId)
            return where + " is for product id " + std::to_string(parsed.productId) + ", this interface is " +
                   std::to_string(productId);
        const SysEx2Message bulk(parsed);
        bool present = false;
        if (!bulk.valid || !bulkHeaderOf(bulk, present) || !present)
            return where + " does not parse as a bulk message";
    }
    return std::nullopt;
}

// Checks run in order: read the file within maxDumpBytes, split it into SysEx runs, check each
// run, require a MIDI output, then open the bulk route; each refusal returns before anything is
// sent.
std::future<bool> SysEx2Device::RestorePresets(std::string path)
{
    std::size_t maxBytes = 0;
    {
        std::lock_guard<std::mutex> guard(transferMutex);
        maxBytes = transferSettings.maxDumpBytes;
    }
    const auto file = readBackupFile(path, maxBytes);
    if (!file.refusal.empty())
    {
        logLine(LogLevel::ERROR, "RestorePresets: " + path + " was not read (" + file.refusal + "); nothing was sent");
        return makeReadyFuture(false);
    }
    auto runs = splitSysExRuns(file.bytes);
    if (runs.empty())
    {
        logLine(LogLevel::ERROR, "No messages!");
        logLine(LogLevel::ERROR, "RestorePresets: no SysEx messages found in " + path);
        return makeReadyFuture(false);
    }
    if (auto refused = checkRestoreRuns(runs))
    {
        logLine(LogLevel::ERROR, "RestorePresets: " + path + " is not a preset backup of this interface (" +
                                     *refused + "); nothing was sent");
        return makeReadyFuture(false);
    }
    if (!hasMidiOutput())
    {
        logLine(LogLevel::ERROR, "RestorePresets requires a USB connection to this device.");
        return makeReadyFuture(false);
    }

    std::shared_ptr<BulkRoute> route;
    {
        std::lock_guard<std::mutex> guard(transferMutex);
        route = bulkRoute;
    }
    if (route)
    {
        const auto id = route->deviceIdOf(this);
        if (!id)
        {
            logLine(LogLevel::ERROR, "Not able to find device to restore bulk messages to.");
            return makeAbandonedFuture<bool>();
        }
        route->openBulkRoute(*id);
    }

    // Set up whole before it starts, so that a transfer that ends at once
    // tells how many messages it had.
    auto transfer = makePresetTransfer(PresetTransfer::Kind::Restore, path);
    // Every answer is expected under the first message's transaction id; the handler is re-armed
    // under that id for each message.
    transfer->transactionId =
        SysExMessage(juce::MidiMessage(runs.front().data(), static_cast<int>(runs.front().size()))).transactionId;
    transfer->total = runs.size();
    for (const auto& run : runs)
        transfer->messages.emplace_back(run.data(), static_cast<int>(run.size()));
    std::future<bool> future;
    if (!startPresetTransfer(transfer, future))
    {
        logLine(LogLevel::ERROR, "RestorePresets: a preset backup or restore of this device is still running; " +
                                     path + " was not sent");
        return makeReadyFuture(false);
    }
    // Sends nothing when the transfer has ended already.
    sendNextBulkTransferMessage(transfer, nullptr);
    return future;
}

// Called once with no answer to send the first message, then once per answer. With three messages:
// the first call sends 1, the answers to 1 and 2 send 2 and 3, and the answer to 3 finds the list
// empty and completes the transfer. Each call restarts the silence deadline.
void SysEx2Device::sendNextBulkTransferMessage(const std::shared_ptr<PresetTransfer>& transfer,
                                               const std::shared_ptr<SysExMessage>& answer)
{
    juce::MidiMessage next;
    {
        std::lock_guard<std::mutex> guard(transferMutex);
        if (transfer->phase != PresetTransfer::Phase::Running)
            return;
        transfer->deadline = std::chrono::steady_clock::now() + transferSettings.silenceLimit;
        if (answer)
        {
            // Every answer releases the next message; a refusal is reported.
            const SysEx2Message reply(*answer);
            // sent still counts the message being answered, so a refusal of the second message
            // reports 2.
            if (reply.valid && reply.opcode == SXType::Ack && reply.errorCode != 0)
                logLine(LogLevel::ERROR, "RestorePresets: the interface refused message " +
                                             std::to_string(transfer->sent) + " of " + std::to_string(transfer->total) + " from " + transfer->path +
                                             " with error code " + std::to_string(reply.errorCode));
            transfer->settle(true);
        }
        if (transfer->messages.empty())
        {
            finishPresetTransfer(transfer, PresetTransfer::Phase::Complete, {});
            return;
        }
        // Out of the list before it goes, so it cannot go twice; the handler
        // is armed before it goes, so its answer cannot come first.
        next = transfer->messages.front();
        transfer->messages.pop_front();
        ++transfer->sent;
        setTransactionHandler(
            [this, transfer](std::shared_ptr<SysExMessage> reply) { sendNextBulkTransferMessage(transfer, reply); },
            transfer->transactionId);
    }
    // A refused send ends the transfer unless it has ended meanwhile; the watcher then removes the
    // handler.
    if (!sendOnUsbNow(next))
    {
        std::lock_guard<std::mutex> guard(transferMutex);
        if (transfer->phase == PresetTransfer::Phase::Running)
            finishPresetTransfer(transfer, PresetTransfer::Phase::Failed, "the USB output refused a message");
    }
}

} // namespace Corvane
