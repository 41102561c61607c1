/*
 * Runs firmware uploads on a SysEx transceiver. startFirmwareUpload registers one FirmwareUpload
 * as current and hands it to a detached thread, which loads the SysEx events of a one-track MIDI
 * file, enters uploader mode and sends the first event. Each acknowledgement sends the next event,
 * and after the last one a reboot to application mode is requested and the upload succeeds. The
 * thread stops the upload when no acknowledgement arrives within the deadline. finishUpload then
 * drops the reply handler if needed, clears the current upload and fulfils the shared future.
 */
#include "device/sysex/Device.h"

#include "device/sysex/CaughtException.h"
#include "device/sysex/FirmwareUpdateSysExMessage.h"
#include "device/sysex/Logger.h"
#include "device/sysex/SysEx1Message.h"
#include "device/sysex/SXSessionInfo.h"
#include "device/sysex/SysEx2Message.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <condition_variable>
#include <exception>
#include <thread>
#include <utility>

namespace Corvane
{
namespace
{

// Every firmware message is sent under this one transaction id, and finishUpload removes the
// handler by the same id.
constexpr uint32_t firmwareTransactionId = 0;
constexpr int firstGenerationProtocol = 1;
constexpr uint16_t firstGenerationAck = 15;
constexpr int secondGenerationAckOpcode = 0x40;
constexpr uint8_t manufacturerId[3] = {LUMARET_MANUFACTURER_ID_0, LUMARET_MANUFACTURER_ID_1,
                                       LUMARET_MANUFACTURER_ID_2};

// Accepts only SysEx events whose first three data bytes equal the maker id bytes; shorter events
// are rejected before any byte is read.
bool isOurMakersEvent(const juce::MidiMessage& event)
{
    if (!event.isSysEx() || event.getSysExDataSize() < 3)
        return false;
    const auto* data = event.getSysExData();
    return data[0] == manufacturerId[0] && data[1] == manufacturerId[1] && data[2] == manufacturerId[2];
}

} // namespace

// One upload: its own events (so a later upload never sees an earlier one's
// leftovers), its progress, and its outcome. Guarded by its mutex; the upload
// thread watches it for the acknowledgement deadline.
struct Device::FirmwareUpload
{
    std::mutex mutex;
    std::condition_variable changed;
    juce::MidiMessageSequence firmwareEvents; // still to send, oldest first
    int total = 0;
    int sent = 0;
    uint64_t acknowledged = 0;
    bool finished = false;
    bool succeeded = false;
    std::promise<bool> result;
    std::shared_future<bool> outcome = result.get_future().share();
};

Device::Device(std::shared_ptr<MidiMessageSender> sender, std::string name, int sessionId, int firstTransactionId)
    : SysExMessageTransceiver(std::move(sender), sessionId, firstTransactionId)
{
    (void)name;
}

Device::Device(std::shared_ptr<MidiInputPort> input, std::shared_ptr<MidiOutputPort> output, std::string name,
               int sessionId, int firstTransactionId)
    : SysExMessageTransceiver(std::move(input), std::move(output), sessionId, firstTransactionId)
{
    (void)name;
}

Device::~Device()
{
    // No upload can be running: it would hold a shared owner of this device.
    stopSending();
}

void Device::takeSessionInfo(const SXSessionInfo* info)
{
    // A null info leaves the product id, serial number and session id unchanged.
    if (info == nullptr)
        return;
    productId = info->productId;
    serialNo = info->serialNo;
    sessionId = info->sessionId;
}

void Device::setFirmwareAckDeadline(std::chrono::milliseconds deadline)
{
    // The upload thread reloads this value at the start of each wait, so a change takes effect
    // from the next wait.
    firmwareAckDeadlineMs.store(deadline.count());
}

// The outcome future is discarded here.
void Device::UpdateFirmware(std::string path)
{
    (void)startFirmwareUpload(std::move(path));
}

std::shared_future<bool> Device::startFirmwareUpload(std::string path)
{
    auto upload = std::make_shared<FirmwareUpload>();
    // The upload thread holds this shared owner so the device outlives the upload. A device not
    // owned by a shared_ptr has none, so its upload resolves to false at once.
    std::shared_ptr<Device> self = weak_from_this().lock();
    if (self == nullptr)
    {
        logLine(LogLevel::ERROR, "Firmware upload refused: the device is not owned by a shared pointer");
        upload->result.set_value(false);
        return upload->outcome;
    }
    {
        std::lock_guard<std::mutex> guard(uploadMutex);
        // Only one upload can run per device: a second call gets a future that already holds
        // false.
        if (currentUpload != nullptr)
        {
            logLine(LogLevel::ERROR, "Firmware upload refused: another upload is still running on this device");
            upload->result.set_value(false);
            return upload->outcome;
        }
        currentUpload = upload;
    }
    try
    {
        std::thread(runFirmwareUpload, std::move(self), upload, std::move(path)).detach();
    }
    catch (...)
    {
        // If the thread cannot be started, the registration is undone before rethrowing, so a
        // later upload is not refused.
        std::lock_guard<std::mutex> guard(uploadMutex);
        currentUpload.reset();
        throw;
    }
    return upload->outcome;
}

bool Device::loadFirmwareFile(FirmwareUpload& upload, const std::string& path)
{
    const juce::File file(juce::String::fromUTF8(path.c_str()));
    juce::FileInputStream stream(file);
    // A missing or unopenable file ends the upload as false without a log line.
    if (!file.existsAsFile() || !stream.openedOk())
        return false; // a path that leads nowhere is no upload and no log line

    juce::MidiFile midiFile;
    if (!midiFile.readFrom(stream))
    {
        logLine(LogLevel::ERROR, "Failed to open firmware midi file");
        return false;
    }
    if (midiFile.getNumTracks() != 1)
    {
        logf(LogLevel::ERROR, "Expected only 1 track for midi firmware file, found {}", midiFile.getNumTracks());
        return false;
    }

    juce::MidiMessageSequence events;
    // Only SysEx events from that single track are kept, and an empty result is refused.
    midiFile.getTrack(0)->extractSysExMessages(events);
    if (events.getNumEvents() == 0)
    {
        logLine(LogLevel::ERROR, "Firmware midi file holds no SysEx events: nothing to upload");
        return false;
    }
    // A file meant for another maker's interface must not reach ours.
    for (int i = 0; i < events.getNumEvents(); ++i)
    {
        if (!isOurMakersEvent(events.getEventPointer(i)->message))
        {
            logf(LogLevel::ERROR, "Firmware midi file refused: SysEx event {} is not addressed to this maker's interfaces",
                 i + 1);
            return false;
        }
    }
    // total is fixed here, and the timeout log reports sent of total.
    upload.firmwareEvents = std::move(events);
    upload.total = upload.firmwareEvents.getNumEvents();
    return true;
}

void Device::runFirmwareUpload(std::shared_ptr<Device> self, std::shared_ptr<FirmwareUpload> upload, std::string path)
{
    if (!runCaught({"Firmware upload stopped: "}, {}, [&] { self->uploadFirmware(upload, path); }))
    {
        // Ends like an upload the interface stopped: nothing more is sent,
        // and a late acknowledgement changes nothing.
        std::lock_guard<std::mutex> guard(upload->mutex);
        upload->finished = true;
    }
    // finishUpload runs on both paths, so the future is fulfilled and currentUpload is cleared
    // even after an exception.
    self->finishUpload(upload);
}

void Device::uploadFirmware(const std::shared_ptr<FirmwareUpload>& upload, const std::string& path)
{
    if (!loadFirmwareFile(*upload, path))
    {
        std::lock_guard<std::mutex> guard(upload->mutex);
        upload->finished = true;
        return;
    }

    enterFirmwareUploaderMode();

    // The first event is taken from the queue and counted under the lock before it is sent, so a
    // fast acknowledgement already sees sent = 1 and only the remaining events.
    juce::MidiMessage first;
    {
        std::lock_guard<std::mutex> guard(upload->mutex);
        first = upload->firmwareEvents.getEventPointer(0)->message;
        upload->firmwareEvents.deleteEvent(0, false);
        upload->sent = 1;
    }
    sendFirmwareMessage(upload, first);
    logf(LogLevel::INFO, "Began the firmware upload process with transaction id {}", firmwareTransactionId);

    // Watch for acknowledgements: each one restarts the deadline. The device
    // stays alive (the caller's owner) until the upload has ended one way or
    // the other.
    std::unique_lock<std::mutex> lock(upload->mutex);
    while (!upload->finished)
    {
        // seen records the acknowledgement count, and wait_for returns true as soon as a reply
        // raises it or finishes the upload, which restarts the deadline. If a full deadline passes
        // with neither, the upload fails and the log names the unacknowledged message, for example
        // 3 of 10.
        const uint64_t seen = upload->acknowledged;
        const auto deadline = std::chrono::milliseconds(firmwareAckDeadlineMs.load());
        const bool moved = upload->changed.wait_for(
            lock, deadline, [&] { return upload->finished || upload->acknowledged != seen; });
        if (!moved)
        {
            upload->finished = true;
            logf(LogLevel::ERROR,
                 "Firmware upload stopped: no acknowledgement of firmware message {} of {} within {} ms",
                 upload->sent, upload->total, deadline.count());
        }
    }
}

void Device::finishUpload(const std::shared_ptr<FirmwareUpload>& upload)
{
    // succeeded is set only by onFirmwareReply, after the reboot request.
    bool succeeded = false;
    bool anythingSent = false;
    {
        std::lock_guard<std::mutex> guard(upload->mutex);
        succeeded = upload->succeeded;
        anythingSent = upload->sent > 0;
    }
    // A late acknowledgement must not find this upload's callback.
    if (!succeeded && anythingSent)
        removeTransactionHandler(firmwareTransactionId);
    {
        std::lock_guard<std::mutex> guard(uploadMutex);
        // The slot is cleared only while it still holds this upload.
        if (currentUpload == upload)
            currentUpload.reset();
    }
    // The future is set last, after the handler and the slot are cleared, so a caller woken by it
    // can start a new upload at once.
    upload->result.set_value(succeeded);
}

void Device::sendFirmwareMessage(const std::shared_ptr<FirmwareUpload>& upload, const juce::MidiMessage& event)
{
    std::weak_ptr<Device> weakSelf = weak_from_this();
    std::weak_ptr<FirmwareUpload> weakUpload = upload;
    // The callback owns neither the device nor the upload: it lives in this
    // device's own table.
    sendMessage(std::make_shared<FirmwareUpdateSysExMessage>(event),
                [weakSelf, weakUpload](std::shared_ptr<SysExMessage> reply) {
                    auto device = weakSelf.lock();
                    auto current = weakUpload.lock();
                    // If either the device or the upload is gone, the reply is dropped.
                    if (device && current)
                        device->onFirmwareReply(current, reply);
                },
                firmwareTransactionId);
}

// Passes a reply delivered from elsewhere to whichever upload is current; with no current upload
// or a null reply it does nothing.
void Device::sendNextFirmwareUpdateMessage(std::shared_ptr<SysExMessage> reply)
{
    std::shared_ptr<FirmwareUpload> upload;
    {
        std::lock_guard<std::mutex> guard(uploadMutex);
        upload = currentUpload;
    }
    if (upload != nullptr && reply != nullptr)
        onFirmwareReply(upload, reply);
}

void Device::onFirmwareReply(const std::shared_ptr<FirmwareUpload>& upload, const std::shared_ptr<SysExMessage>& reply)
{
    std::unique_lock<std::mutex> lock(upload->mutex);
    // Replies that arrive after the upload ended by deadline, error or success are ignored.
    if (upload->finished)
        return;

    // stop marks the upload finished and wakes the waiting thread, which then leaves its loop
    // without logging a timeout.
    auto stop = [&](const std::string& line) {
        logLine(LogLevel::ERROR, line);
        upload->finished = true;
        upload->changed.notify_all();
    };

    // A protocol 1 reply must be command 15 with three data bytes whose third, the error code, is
    // 0. Any other protocol is read as a second-generation reply that needs opcode 0x40 and error
    // code 0.
    if (reply->protocol == firstGenerationProtocol)
    {
        const SysEx1Message ack(*reply);
        if (ack.command != firstGenerationAck)
            return stop("Got a SysEx1 message that wasn't an ACK");
        if (ack.data.size() != 3)
            return stop("Ack message has unknown data length of " + std::to_string(ack.data.size()) + ", expected 3");
        if (ack.data[2] != 0)
            return stop("Ack had non-zero error code: " + std::to_string(ack.data[2]));
    }
    else
    {
        const SysEx2Message ack(*reply);
        if (ack.opcode != secondGenerationAckOpcode)
            return stop("Got a SysEx2 message that wasn't an ACK");
        if (ack.errorCode != 0)
            return stop("SysEx2 Ack had non-zero error code: " + std::to_string(ack.errorCode));
    }

    // Each accepted acknowledgement raises the counter the waiting thread watches.
    ++upload->acknowledged;
    if (upload->firmwareEvents.getNumEvents() > 0)
    {
        const juce::MidiMessage next = upload->firmwareEvents.getEventPointer(0)->message;
        upload->firmwareEvents.deleteEvent(0, false);
        ++upload->sent;
        upload->changed.notify_all();
        // The lock is released before sending, so a reply that arrives on another thread during
        // the send can take it.
        lock.unlock();
        sendFirmwareMessage(upload, next);
        return;
    }

    // With no events left, the last message has been acknowledged; the reboot is requested outside
    // the lock.
    lock.unlock();
    logLine(LogLevel::INFO, "Last firmware message reached, rebooting to application mode.");
    RebootApp();
    // Finished only now, so whoever waits for the outcome finds the restart
    // request already queued.
    lock.lock();
    // If the deadline expired while RebootApp ran, the upload stays failed.
    if (!upload->finished)
    {
        upload->finished = true;
        upload->succeeded = true;
    }
    upload->changed.notify_all();
}

} // namespace Corvane
