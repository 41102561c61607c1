#pragma once

#include "device/sysex/MidiMessageSender.h"
#include "device/sysex/MidiPorts.h"
#include "device/sysex/SysExMessage.h"
#include "device/sysex/SysExMessageHandler.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Corvane
{

// Receives the reply to one request (one-shot) or every message of one
// notification registration (persistent).
using ResponseCallback = std::function<void(std::shared_ptr<SysExMessage>)>;

// One queued request: the message (its transactionId already set) and the
// callback for its reply, possibly empty.
struct PendingRequest
{
    std::shared_ptr<SysExMessage> request;
    ResponseCallback callback;
};

// The request queue of one device. Requests are numbered, sent strictly in
// queue order from a thread of our own through the device's transport (a USB
// output port or a MidiMessageSender), and every received message is handed
// to the callback registered under its transaction id. The transceiver keeps
// no time-out for replies: callers bound their waits on their own futures.
class SysExMessageTransceiver : public SysExMessageHandler
{
public:
    // Ids the counter hands out: 1 .. lastCounterTransactionId, then 1 again.
    // The ids from firstNotificationTransactionId up belong to notification
    // registrations, so the counter wraps before them: a reply to an ordinary
    // request can never reach a notification handler.
    static constexpr uint32_t firstNotificationTransactionId = 0x3F00;
    static constexpr uint32_t lastNotificationTransactionId = 0x3FFF;
    static constexpr uint32_t lastCounterTransactionId = firstNotificationTransactionId - 1;

    // Callbacks of requests that can never be answered are kept, not called,
    // so that their callers' futures stay pending; these bounds keep them
    // from piling up. Past a bound the oldest is released (its promise
    // breaks) with a WARN line.
    static constexpr std::size_t maxDroppedCallbacks = 64;
    static constexpr std::size_t maxOutstandingReplies = 1024;

    // The send thread sleeps at most this long when idle; queuing a request
    // or destroying the transceiver wakes it at once.
    static constexpr std::chrono::milliseconds idleWakeInterval{1000};

    // Network transport.
    SysExMessageTransceiver(std::shared_ptr<MidiMessageSender> sender, int sessionId, int firstTransactionId);
    // USB transport. The input is only held open for the device's lifetime.
    SysExMessageTransceiver(std::shared_ptr<MidiInputPort> input, std::shared_ptr<MidiOutputPort> output,
                            int sessionId, int firstTransactionId);
    ~SysExMessageTransceiver() override;

    SysExMessageTransceiver(const SysExMessageTransceiver&) = delete;
    SysExMessageTransceiver& operator=(const SysExMessageTransceiver&) = delete;

    void handleSysExMessage(const SysExMessage& message) override;

    // Queues message and returns at once. Without a transactionId the next
    // id of the counter is used. The id is written into message->transactionId
    // before the call returns.
    void sendMessage(const std::shared_ptr<SysExMessage>& message, const ResponseCallback& callback = {},
                     std::optional<uint32_t> transactionId = std::nullopt);

    // One-shot callback for the next message with transactionId, replacing
    // (uncalled) one that is already there.
    void setTransactionHandler(const ResponseCallback& handler, uint32_t transactionId);
    // Releases the one-shot callback of transactionId uncalled, if any.
    void removeTransactionHandler(uint32_t transactionId);
    void setNotificationHandler(uint32_t transactionId, const ResponseCallback& handler);
    void removeNotificationHandler(uint32_t transactionId);

    // Switches the device to a USB output; from then on it is preferred over
    // the network sender.
    void attachMidiOutput(std::shared_ptr<MidiOutputPort> output);
    // Gives the device a network sender (used while it has no USB output),
    // or takes it away with null.
    void setMidiMessageSender(std::shared_ptr<MidiMessageSender> sender);
    // Takes the network sender away only when it is expected; true when it was.
    bool clearMidiMessageSender(const MidiMessageSender* expected);

    // Which transports the device has right now (read under the transport
    // lock): the device manager decides by them whether a device survives the
    // loss of one of its ports and whether it can take a firmware update.
    bool hasMidiOutput() const;
    bool hasMidiMessageSender() const;

    // Introspection, for tests and diagnostics.
    std::size_t outstandingReplyCount() const;
    std::size_t droppedCallbackCount() const;
    bool inFirmwareUploaderMode() const { return firmwareUploaderMode.load(); }

protected:
    // From now on first-generation messages other than Reset are refused.
    void enterFirmwareUploaderMode() { firmwareUploaderMode.store(true); }

    // Sends midi at once on the USB output, outside the request queue and
    // without a reply callback; false when there is no USB output or the
    // port refused it (logged).
    bool sendOnUsbNow(const juce::MidiMessage& midi);

    // Stops and joins the send thread; requests still queued are never sent.
    // Idempotent. Derived classes call it first in their destructors so the
    // thread is gone before their own members are.
    void stopSending();

private:
    struct RegisteredCallback
    {
        ResponseCallback callback;
        uint64_t order = 0;
    };

    void startThread();
    uint32_t takeNextTransactionId();
    void sendLoop();
    void dispatch(PendingRequest& pending);
    // Returns false when the message could not be handed to any transport.
    bool sendToTransport(const juce::MidiMessage& midi, uint32_t transactionId);
    // A request that was never sent is never answered: its callback is
    // released now instead of leaving its caller to wait for a reply that
    // cannot come.
    void releaseUnsent(uint32_t transactionId);
    // Under handlerMutex. Returns what the caller must destroy after unlocking.
    std::vector<ResponseCallback> registerReplyLocked(uint32_t transactionId, ResponseCallback callback);
    ResponseCallback takeReplyLocked(uint32_t transactionId);

    std::shared_ptr<MidiInputPort> input;
    mutable std::mutex transportMutex;
    std::shared_ptr<MidiOutputPort> output;
    std::shared_ptr<MidiMessageSender> sender;
    int hostSessionId;
    std::atomic<uint32_t> nextTransactionId;
    std::atomic<bool> running{true};
    std::atomic<bool> firmwareUploaderMode{false};

    mutable std::mutex handlerMutex;
    std::list<ResponseCallback> droppedCallbacks;
    std::map<uint32_t, RegisteredCallback> responseCallbacks;
    std::map<uint64_t, uint32_t> replyOrder; // registration order -> id, oldest first
    uint64_t nextReplyOrder = 0;
    std::map<uint32_t, ResponseCallback> notificationHandlers;

    std::list<PendingRequest> pendingRequests;
    std::mutex queueMutex;
    std::condition_variable queueCondition;
    std::thread sendThread;
};

} // namespace Corvane
