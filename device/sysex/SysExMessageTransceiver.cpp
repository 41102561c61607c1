/*
 * Runs one device's request queue and reply dispatch. sendMessage numbers a request and queues it;
 * a thread of the transceiver's own takes requests in order, encodes each one, registers its reply
 * callback, and only then hands the bytes to the USB output or, when there is none, to the network
 * sender. handleSysExMessage takes the one-shot callback and copies the notification handler
 * registered for the message's id, then calls both outside the lock. queueMutex guards the queue,
 * handlerMutex the callback tables and transportMutex the ports; a callback or port removed under
 * a lock is held in a local and destroyed only after that lock is let go.
 */
#include "device/sysex/SysExMessageTransceiver.h"

#include "device/sysex/CaughtException.h"
#include "device/sysex/Logger.h"

#include <exception>
#include <string>
#include <utility>

namespace Corvane
{
namespace
{

// Value of SysExProtocol1; only messages of this protocol are filtered in firmware uploader mode.
constexpr int firstGenerationProtocol = 1;
// The Reset command, the one first-generation message still sent in firmware uploader mode.
constexpr uint16_t resetCommand = 0x4010;

// A first id outside the counter's range would hand out notification ids or
// ids the 14-bit header cannot carry; such a start begins at 1 instead.
uint32_t counterStart(int firstTransactionId)
{
    // Example: 0 or 0x3F00 gives 1, while 0x3EFF, the last counter id, is kept.
    if (firstTransactionId < 1 || static_cast<uint32_t>(firstTransactionId) > SysExMessageTransceiver::lastCounterTransactionId)
        return 1;
    return static_cast<uint32_t>(firstTransactionId);
}

} // namespace

SysExMessageTransceiver::SysExMessageTransceiver(std::shared_ptr<MidiMessageSender> sender, int sessionId,
                                                 int firstTransactionId)
    : sender(std::move(sender)), hostSessionId(sessionId), nextTransactionId(counterStart(firstTransactionId))
{
    startThread();
}

SysExMessageTransceiver::SysExMessageTransceiver(std::shared_ptr<MidiInputPort> input,
                                                 std::shared_ptr<MidiOutputPort> output, int sessionId,
                                                 int firstTransactionId)
    : input(std::move(input)), output(std::move(output)), hostSessionId(sessionId),
      nextTransactionId(counterStart(firstTransactionId))
{
    startThread();
}

void SysExMessageTransceiver::startThread()
{
    (void)hostSessionId; // kept for the device's lifetime; no operation reads it
    // The thread captures this, so it must be stopped before any member it reads is destroyed.
    sendThread = std::thread([this] { sendLoop(); });
}

SysExMessageTransceiver::~SysExMessageTransceiver()
{
    stopSending();
    // The members go now: queued requests unsent, every callback uncalled, so
    // a caller still waiting on a future sees a broken promise.
}

void SysExMessageTransceiver::stopSending()
{
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        // Set under queueMutex so the send thread cannot test its wait predicate, miss this store,
        // and then sleep through the notify until idleWakeInterval runs out.
        running.store(false);
    }
    queueCondition.notify_all();
    // A thread cannot join itself, so a call from the send thread detaches it instead; a second
    // call finds it not joinable and does nothing.
    if (sendThread.joinable() && sendThread.get_id() != std::this_thread::get_id())
        sendThread.join();
    else if (sendThread.joinable())
        sendThread.detach(); // the last owner let go from the send thread itself
}

uint32_t SysExMessageTransceiver::takeNextTransactionId()
{
    uint32_t id = nextTransactionId.load();
    uint32_t next = 0;
    // On a lost race, compare_exchange_weak reloads id and the next id is recomputed. Example:
    // 0x3EFF is returned and the counter moves to 1, skipping 0 and the notification ids.
    do
    {
        next = id < lastCounterTransactionId ? id + 1 : 1;
    } while (!nextTransactionId.compare_exchange_weak(id, next));
    return id;
}

void SysExMessageTransceiver::sendMessage(const std::shared_ptr<SysExMessage>& message,
                                          const ResponseCallback& callback, std::optional<uint32_t> transactionId)
{
    if (message == nullptr)
        throw std::invalid_argument("sendMessage needs a message");

    // Second-generation and firmware messages pass even in this mode; only first-generation
    // non-Reset requests stop here.
    if (firmwareUploaderMode.load() && message->protocol == firstGenerationProtocol &&
        message->command != resetCommand)
    {
        logLine(LogLevel::WARN,
                "A device in firmware uploader mode tried to send a non-Reset message.  Message sent to the black hole");
        ResponseCallback released;
        {
            std::lock_guard<std::mutex> guard(handlerMutex);
            // The callback is parked, neither called nor destroyed, so its caller keeps waiting.
            // Past the bound, the oldest is moved into released and destroyed on return, after
            // handlerMutex is free.
            droppedCallbacks.push_back(callback);
            if (droppedCallbacks.size() > maxDroppedCallbacks)
            {
                released = std::move(droppedCallbacks.front());
                droppedCallbacks.pop_front();
            }
        }
        if (released)
            logf(LogLevel::WARN, "More than {} requests refused in firmware uploader mode; the oldest is released",
                 maxDroppedCallbacks);
        return;
    }

    PendingRequest pending{message, callback};
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        // The id is taken under queueMutex together with the push, so counter ids enter the queue
        // in order; an explicit transactionId is written as given.
        message->transactionId = transactionId ? *transactionId : takeNextTransactionId();
        pendingRequests.push_back(std::move(pending));
    }
    queueCondition.notify_one();
}

void SysExMessageTransceiver::sendLoop()
{
    while (running.load())
    {
        std::unique_lock<std::mutex> lock(queueMutex);
        // Wakes on a new request, on stop, or after idleWakeInterval; the predicate absorbs
        // spurious wake-ups and the outer loop re-checks running.
        queueCondition.wait_for(lock, idleWakeInterval,
                                [this] { return !running.load() || !pendingRequests.empty(); });
        if (!running.load())
            return; // what is still queued is never sent
        if (pendingRequests.empty())
            continue;
        PendingRequest pending = std::move(pendingRequests.front());
        pendingRequests.pop_front();
        // Unlocked before encoding and sending, so sendMessage can queue more while this request
        // goes out.
        lock.unlock();
        // A failure while handing one request over (a log line whose
        // callback throws, say) costs that request only: it was not sent, so
        // its callback is released now and the next request goes out as usual.
        const std::string id = std::to_string(pending.request->transactionId);
        // When runCaught returns false, releaseUnsent takes out whatever callback is registered
        // under this id.
        if (!runCaught({"The send thread dropped the SysEx message of transaction ", id, ": "}, "; its request fails",
                       [&] { dispatch(pending); }))
            releaseUnsent(pending.request->transactionId);
    }
}

void SysExMessageTransceiver::releaseUnsent(uint32_t transactionId)
{
    ResponseCallback unanswerable;
    // unanswerable outlives the guard, so the callback is destroyed after handlerMutex is let go;
    // an id with nothing registered gives an empty callback.
    std::lock_guard<std::mutex> guard(handlerMutex);
    unanswerable = takeReplyLocked(transactionId);
}

void SysExMessageTransceiver::dispatch(PendingRequest& pending)
{
    const uint32_t id = pending.request->transactionId;

    // The writer may refuse a message it cannot encode; that costs this
    // request only, never the send thread.
    juce::MidiMessage midi;
    try
    {
        // On failure the callback was never registered; it stays in pending and is destroyed along
        // with it in sendLoop.
        midi = pending.request->toMidiMessage();
    }
    catch (const std::exception& error)
    {
        logf(LogLevel::ERROR, "SysEx message for transaction {} could not be encoded and was not sent: {}", id,
             error.what());
        return;
    }
    catch (...)
    {
        logf(LogLevel::ERROR, "SysEx message for transaction {} could not be encoded and was not sent", id);
        return;
    }

    // Registered before the message leaves, so a reply cannot overtake it.
    std::vector<ResponseCallback> released;
    {
        std::lock_guard<std::mutex> guard(handlerMutex);
        released = registerReplyLocked(id, std::move(pending.callback));
    }
    // Destroys, outside handlerMutex, any callback replaced under the same id or evicted past
    // maxOutstandingReplies.
    released.clear();

    if (!sendToTransport(midi, id))
        releaseUnsent(id);
    pending.request.reset();
}

bool SysExMessageTransceiver::sendToTransport(const juce::MidiMessage& midi, uint32_t transactionId)
{
    std::shared_ptr<MidiOutputPort> usb;
    std::shared_ptr<MidiMessageSender> network;
    {
        // Both transports are copied under the lock and used after it, so a port swapped meanwhile
        // stays alive through this send, and a slow send does not block attachMidiOutput or
        // setMidiMessageSender.
        std::lock_guard<std::mutex> guard(transportMutex);
        usb = output;
        network = sender;
    }
    try
    {
        // USB is used whenever it is attached; the network sender is used only without it.
        if (usb)
        {
            usb->sendMessageNow(midi);
            return true;
        }
        if (network)
        {
            const auto* raw = midi.getRawData();
            network->send(std::vector<uint8_t>(raw, raw + midi.getRawDataSize()));
            return true;
        }
    }
    catch (const std::exception& error)
    {
        logf(LogLevel::ERROR, "Sending the SysEx message of transaction {} failed: {}", transactionId, error.what());
        return false;
    }
    catch (...)
    {
        logf(LogLevel::ERROR, "Sending the SysEx message of transaction {} failed", transactionId);
        return false;
    }
    logf(LogLevel::ERROR, "No MIDI output or network sender for this device: SysEx message of transaction {} not sent",
         transactionId);
    return false;
}

bool SysExMessageTransceiver::sendOnUsbNow(const juce::MidiMessage& midi)
{
    std::shared_ptr<MidiOutputPort> usb;
    {
        std::lock_guard<std::mutex> guard(transportMutex);
        usb = output;
    }
    if (!usb)
        return false;
    // Only std::exception is caught and logged here; any other exception reaches the caller.
    try
    {
        usb->sendMessageNow(midi);
        return true;
    }
    catch (const std::exception& error)
    {
        logf(LogLevel::ERROR, "Sending a SysEx message on the USB output failed: {}", error.what());
        return false;
    }
}

std::vector<ResponseCallback> SysExMessageTransceiver::registerReplyLocked(uint32_t transactionId,
                                                                           ResponseCallback callback)
{
    std::vector<ResponseCallback> released;
    // A duplicate id replaces the older callback, which is returned uncalled and loses its place
    // in replyOrder.
    if (auto existing = responseCallbacks.find(transactionId); existing != responseCallbacks.end())
    {
        released.push_back(std::move(existing->second.callback));
        replyOrder.erase(existing->second.order);
        responseCallbacks.erase(existing);
    }
    // responseCallbacks and replyOrder hold the same ids with one order number each, so the first
    // key of replyOrder is always the oldest outstanding registration.
    const uint64_t order = nextReplyOrder++;
    responseCallbacks.emplace(transactionId, RegisteredCallback{std::move(callback), order});
    replyOrder.emplace(order, transactionId);

    // Example: with 1024 outstanding, registering one more evicts the entry with the smallest
    // order number, and its callback joins released for the caller to destroy after unlocking.
    while (responseCallbacks.size() > maxOutstandingReplies)
    {
        const auto oldest = replyOrder.begin();
        const uint32_t oldestId = oldest->second;
        replyOrder.erase(oldest);
        auto entry = responseCallbacks.find(oldestId);
        released.push_back(std::move(entry->second.callback));
        responseCallbacks.erase(entry);
        logf(LogLevel::WARN, "No reply to SysEx transaction {} while {} newer requests went out; its callback is released",
             oldestId, maxOutstandingReplies);
    }
    return released;
}

ResponseCallback SysExMessageTransceiver::takeReplyLocked(uint32_t transactionId)
{
    auto entry = responseCallbacks.find(transactionId);
    // Both maps lose the entry together; an unknown id gives an empty callback, so a message
    // nobody waits for is not an error.
    if (entry == responseCallbacks.end())
        return {};
    ResponseCallback callback = std::move(entry->second.callback);
    replyOrder.erase(entry->second.order);
    responseCallbacks.erase(entry);
    return callback;
}

void SysExMessageTransceiver::handleSysExMessage(const SysExMessage& message)
{
    // Callbacks re-read the base part as a message of their generation.
    const auto received = std::make_shared<SysExMessage>(message);
    const uint32_t id = received->transactionId;

    ResponseCallback callback;
    ResponseCallback handler;
    {
        std::lock_guard<std::mutex> guard(handlerMutex);
        // The one-shot callback is taken out, so a second message with this id finds none; the
        // notification handler is copied and stays registered.
        callback = takeReplyLocked(id);
        if (auto found = notificationHandlers.find(id); found != notificationHandlers.end())
            handler = found->second;
    }

    // Both run outside handlerMutex, so they may call sendMessage or register handlers without
    // deadlock; for an id with both, the reply callback runs first.
    if (callback)
    {
        // Exceptions from either are logged and stop there, so the calling receive worker carries
        // on.
        try
        {
            callback(received);
        }
        catch (const std::exception& error)
        {
            logLine(LogLevel::ERROR, "Exception in SysEx response callback (transaction " + std::to_string(id) +
                                         "): " + error.what() + " -- the pending request for this transaction will fail");
        }
        catch (...)
        {
            logLine(LogLevel::ERROR, "Unknown exception in SysEx response callback (transaction " + std::to_string(id) +
                                         ") -- the pending request for this transaction will fail");
        }
    }

    if (handler)
    {
        try
        {
            handler(received);
        }
        catch (const std::exception& error)
        {
            logLine(LogLevel::ERROR, "Exception in SysEx notification handler (transaction " + std::to_string(id) +
                                         "): " + error.what());
        }
        catch (...)
        {
            logLine(LogLevel::ERROR,
                    "Unknown exception in SysEx notification handler (transaction " + std::to_string(id) + ")");
        }
    }
}

void SysExMessageTransceiver::setTransactionHandler(const ResponseCallback& handler, uint32_t transactionId)
{
    std::vector<ResponseCallback> released;
    {
        std::lock_guard<std::mutex> guard(handlerMutex);
        // Counts toward maxOutstandingReplies like a queued request, so it may evict the oldest
        // registration; released is destroyed after the block.
        released = registerReplyLocked(transactionId, handler);
    }
}

void SysExMessageTransceiver::removeTransactionHandler(uint32_t transactionId)
{
    ResponseCallback released;
    {
        std::lock_guard<std::mutex> guard(handlerMutex);
        released = takeReplyLocked(transactionId);
    }
}

void SysExMessageTransceiver::setNotificationHandler(uint32_t transactionId, const ResponseCallback& handler)
{
    ResponseCallback previous;
    // previous is declared before the guard, so the replaced handler is destroyed after
    // handlerMutex is let go.
    std::lock_guard<std::mutex> guard(handlerMutex);
    auto& slot = notificationHandlers[transactionId];
    previous = std::move(slot);
    slot = handler;
}

void SysExMessageTransceiver::removeNotificationHandler(uint32_t transactionId)
{
    ResponseCallback previous;
    std::lock_guard<std::mutex> guard(handlerMutex);
    if (auto found = notificationHandlers.find(transactionId); found != notificationHandlers.end())
    {
        previous = std::move(found->second);
        notificationHandlers.erase(found);
    }
}

void SysExMessageTransceiver::attachMidiOutput(std::shared_ptr<MidiOutputPort> newOutput)
{
    std::shared_ptr<MidiOutputPort> previous;
    // The old port is released after transportMutex is let go, and a send in progress holds its
    // own copy.
    std::lock_guard<std::mutex> guard(transportMutex);
    previous = std::move(output);
    output = std::move(newOutput);
}

void SysExMessageTransceiver::setMidiMessageSender(std::shared_ptr<MidiMessageSender> newSender)
{
    std::shared_ptr<MidiMessageSender> previous;
    std::lock_guard<std::mutex> guard(transportMutex);
    previous = std::move(sender);
    sender = std::move(newSender);
}

bool SysExMessageTransceiver::clearMidiMessageSender(const MidiMessageSender* expected)
{
    std::shared_ptr<MidiMessageSender> previous;
    std::lock_guard<std::mutex> guard(transportMutex);
    // Compared by address, so a caller whose sender was already replaced cannot take away the new
    // one.
    if (sender.get() != expected)
        return false;
    previous = std::move(sender);
    return true;
}

bool SysExMessageTransceiver::hasMidiOutput() const
{
    std::lock_guard<std::mutex> guard(transportMutex);
    return output != nullptr;
}

bool SysExMessageTransceiver::hasMidiMessageSender() const
{
    std::lock_guard<std::mutex> guard(transportMutex);
    return sender != nullptr;
}

std::size_t SysExMessageTransceiver::outstandingReplyCount() const
{
    std::lock_guard<std::mutex> guard(handlerMutex);
    return responseCallbacks.size();
}

std::size_t SysExMessageTransceiver::droppedCallbackCount() const
{
    std::lock_guard<std::mutex> guard(handlerMutex);
    return droppedCallbacks.size();
}

} // namespace Corvane
