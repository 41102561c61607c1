/*
 * Tests SysExMessageTransceiver, which numbers outgoing requests from a transaction counter and
 * writes them in order on a background send thread. It matches incoming replies to one-shot
 * callbacks and to persistent notification handlers, and bounds how many unanswered callbacks it
 * keeps. ProbeMessage writes its own transaction id into its wire bytes, so the ids and order that
 * reached an in-memory port or sender can be read back. Every failure path is checked twice: the
 * request's promise must end broken, meaning its callback was destroyed without being called, and
 * the expected log line must appear. Transceiver only exposes the uploader-mode switch to the
 * tests.
 */
#include "device/sysex/InMemoryMidiMessageSender.h"
#include "device/sysex/LogLevel.h"
#include "device/sysex/MidiPorts.h"
#include "device/sysex/SysExMessageTransceiver.h"

#include "support/BrokenPromise.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Corvane;
using namespace std::chrono_literals;

namespace
{

// Upper bound for every wait on a future or a condition variable, so a failing test ends instead
// of hanging.
constexpr auto waitDeadline = 2000ms;

// A request whose wire form carries its own transaction id (F0 7F hi lo F7),
// so the order and ids of what left the device can be read back; or a
// message the writer refuses.
class ProbeMessage : public SysExMessage
{
public:
    // valid is set so the transceiver treats the probe as a real message. refuse makes
    // toMidiMessage throw, standing for a message that cannot be encoded.
    explicit ProbeMessage(int protocolValue = 2, uint16_t commandValue = 0, bool refuse = false) : refuse(refuse)
    {
        protocol = protocolValue;
        command = commandValue;
        valid = true;
    }

    juce::MidiMessage toMidiMessage() const override
    {
        if (refuse)
            throw std::length_error("block content longer than 125 bytes");
        // The id is split into two 7-bit bytes so both stay below 0x80. For example, id 0x3EFF
        // goes out as F0 7F 7D 7F F7.
        const uint8_t body[] = {0x7F, static_cast<uint8_t>(transactionId >> 7 & 0x7F),
                                static_cast<uint8_t>(transactionId & 0x7F)};
        return juce::MidiMessage::createSysExMessage(body, sizeof(body));
    }

    const bool refuse;
};

uint32_t idOnWire(const std::vector<uint8_t>& bytes)
{
    // Reverses the split done by ProbeMessage: byte 0 is F0, byte 1 is 7F, and bytes 2 and 3 hold
    // the high and low 7 bits of the id. at() throws on a frame that is too short.
    return static_cast<uint32_t>(bytes.at(2)) << 7 | bytes.at(3);
}

// A valid protocol-2 message carrying only a transaction id, which is all handleSysExMessage needs
// to route it.
SysExMessage reply(uint32_t transactionId)
{
    SysExMessage message;
    message.transactionId = transactionId;
    message.protocol = 2;
    message.valid = true;
    return message;
}

// Exposes the uploader switch that the firmware upload uses.
class Transceiver : public SysExMessageTransceiver
{
public:
    using SysExMessageTransceiver::SysExMessageTransceiver;
    using SysExMessageTransceiver::enterFirmwareUploaderMode;
};

struct UsbFixture
{
    std::shared_ptr<InMemoryMidiOutputPort> port = std::make_shared<InMemoryMidiOutputPort>();
    // The last constructor argument is the first transaction id, so the ids from this fixture
    // start at 1.
    std::unique_ptr<Transceiver> transceiver =
        std::make_unique<Transceiver>(std::make_shared<InMemoryMidiInputPort>(), port, 7, 1);

    std::vector<uint32_t> idsSent() const
    {
        std::vector<uint32_t> ids;
        for (const auto& bytes : port->sentMessages())
            ids.push_back(idOnWire(bytes));
        return ids;
    }
};

// A callback that settles a promise with the received transaction id.
ResponseCallback settle(std::shared_ptr<std::promise<uint32_t>> promise)
{
    // Callers move their only promise pointer into the lambda, making the callback its sole owner.
    // If the transceiver destroys the callback without calling it, the promise is destroyed unset
    // and its future reports a broken promise.
    return [promise](std::shared_ptr<SysExMessage> message) { promise->set_value(message->transactionId); };
}

// Waits at most waitDeadline for the future to end in a broken promise.
bool isBroken(std::future<uint32_t>& future)
{
    return TestSupport::endsInBrokenPromise(future, waitDeadline);
}

} // namespace

TEST(SysExMessageTransceiver, SendsRequestsInOrderUnderCounterIds)
{
    UsbFixture fixture;
    std::vector<std::shared_ptr<ProbeMessage>> messages;
    for (int i = 0; i < 5; ++i)
    {
        messages.push_back(std::make_shared<ProbeMessage>());
        fixture.transceiver->sendMessage(messages.back(), {});
    }
    // The id is assigned synchronously, even though the write happens later on the send thread.
    EXPECT_EQ(messages[0]->transactionId, 1u); // written before sendMessage returns
    // Sending happens on the send thread, so the count is polled rather than read at once.
    ASSERT_TRUE(eventually([&] { return fixture.port->sentCount() == 5; }));
    EXPECT_EQ(fixture.idsSent(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));

    // An explicit id is used as given and leaves the counter alone.
    auto explicitZero = std::make_shared<ProbeMessage>();
    // Even id 0, which the counter itself skips, is used as given.
    fixture.transceiver->sendMessage(explicitZero, {}, 0u);
    auto next = std::make_shared<ProbeMessage>();
    fixture.transceiver->sendMessage(next, {});
    EXPECT_EQ(explicitZero->transactionId, 0u);
    EXPECT_EQ(next->transactionId, 6u);
}

TEST(SysExMessageTransceiver, CounterWrapsBeforeTheNotificationRange)
{
    struct Case
    {
        int first;
        std::vector<uint32_t> expected;
    };
    // The counter runs up to 0x3EFF and then wraps to 1, leaving 0x3F00 and above for
    // notifications. A first id of 0, 0x3F00 or 0x4000 starts the sequence at 1 instead.
    const Case cases[] = {
        {0x3EFE, {0x3EFE, 0x3EFF, 1, 2}},
        {0x3F00, {1, 2, 3, 4}}, // a start inside the notification range begins at 1
        {0, {1, 2, 3, 4}},
        {0x4000, {1, 2, 3, 4}},
    };
    for (const auto& testCase : cases)
    {
        Transceiver transceiver(std::make_shared<InMemoryMidiMessageSender>(), 0, testCase.first);
        std::vector<uint32_t> ids;
        for (int i = 0; i < 4; ++i)
        {
            auto message = std::make_shared<ProbeMessage>();
            transceiver.sendMessage(message, {});
            ids.push_back(message->transactionId);
        }
        EXPECT_EQ(ids, testCase.expected) << "first id " << testCase.first;
    }
}

TEST(SysExMessageTransceiver, MatchesRepliesAndDeliversNotifications)
{
    UsbFixture fixture;
    std::vector<std::string> calls;
    std::mutex callsMutex;
    auto record = [&](std::string what) {
        // The label is captured by value. calls and callsMutex are captured by reference, because
        // callbacks may run on another thread.
        return [&, what](std::shared_ptr<SysExMessage> message) {
            std::lock_guard<std::mutex> guard(callsMutex);
            calls.push_back(what + ":" + std::to_string(message->transactionId));
        };
    };

    fixture.transceiver->sendMessage(std::make_shared<ProbeMessage>(), record("first"));
    fixture.transceiver->sendMessage(std::make_shared<ProbeMessage>(), record("second"));
    // Both callbacks must be registered before any reply arrives, or the replies would find
    // nothing to match.
    ASSERT_TRUE(eventually([&] { return fixture.transceiver->outstandingReplyCount() == 2; }));
    fixture.transceiver->setNotificationHandler(2, record("handler"));
    fixture.transceiver->setNotificationHandler(0x3F05, record("notification"));

    fixture.transceiver->handleSysExMessage(reply(2));      // callback first, then handler
    fixture.transceiver->handleSysExMessage(reply(2));      // callback consumed: handler only
    fixture.transceiver->handleSysExMessage(reply(1));
    fixture.transceiver->handleSysExMessage(reply(0x3F05)); // persistent
    fixture.transceiver->handleSysExMessage(reply(0x3F05));
    fixture.transceiver->handleSysExMessage(reply(99));     // nobody: dropped
    fixture.transceiver->removeNotificationHandler(0x3F05);
    fixture.transceiver->handleSysExMessage(reply(0x3F05));

    // 0x3F05 appears as 16133 in decimal. After the handler is removed, the third 0x3F05 reply
    // records nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"second:2", "handler:2", "handler:2", "first:1", "notification:16133",
                                               "notification:16133"}));
    // Every registered callback has been consumed by its reply, so none is left waiting.
    EXPECT_EQ(fixture.transceiver->outstandingReplyCount(), 0u);
}

TEST(SysExMessageTransceiver, ReusedIdReleasesTheUnansweredCallback)
{
    UsbFixture fixture;
    auto old = std::make_shared<std::promise<uint32_t>>();
    auto oldFuture = old->get_future();
    fixture.transceiver->sendMessage(std::make_shared<ProbeMessage>(), settle(std::move(old)), 42u);
    auto fresh = std::make_shared<std::promise<uint32_t>>();
    auto freshFuture = fresh->get_future();
    // Registering id 42 a second time replaces the first callback, which is destroyed without
    // being called.
    fixture.transceiver->sendMessage(std::make_shared<ProbeMessage>(), settle(std::move(fresh)), 42u);

    EXPECT_TRUE(isBroken(oldFuture));
    fixture.transceiver->handleSysExMessage(reply(42));
    ASSERT_EQ(freshFuture.wait_for(waitDeadline), std::future_status::ready);
    EXPECT_EQ(freshFuture.get(), 42u);
}

TEST(SysExMessageTransceiver, CallbackExceptionsAreLoggedAndHandlersStillRun)
{
    LogCapture log;
    UsbFixture fixture;
    std::atomic<int> handlerCalls{0};
    // setTransactionHandler registers a one-shot callback for id 7 directly, without sending
    // anything.
    fixture.transceiver->setTransactionHandler([](auto) { throw std::runtime_error("x"); }, 7);
    fixture.transceiver->setNotificationHandler(7, [&](auto) { ++handlerCalls; });
    fixture.transceiver->handleSysExMessage(reply(7));
    EXPECT_EQ(log.count(static_cast<int>(LogLevel::ERROR),
                        "Exception in SysEx response callback (transaction 7): x -- the pending request for this "
                        "transaction will fail"),
              1);
    // The throwing callback does not stop the notification handler for the same id from running.
    EXPECT_EQ(handlerCalls.load(), 1);

    // A thrown int, which is not a std::exception, is logged as an unknown exception.
    fixture.transceiver->setNotificationHandler(8, [](auto) { throw 5; });
    fixture.transceiver->handleSysExMessage(reply(8));
    EXPECT_TRUE(log.contains(static_cast<int>(LogLevel::ERROR), "Unknown exception in SysEx notification handler (transaction 8)"));
}

TEST(SysExMessageTransceiver, UploaderModeRefusesFirstGenerationRequestsButReset)
{
    LogCapture log;
    UsbFixture fixture;
    fixture.transceiver->enterFirmwareUploaderMode();

    auto refused = std::make_shared<std::promise<uint32_t>>();
    auto refusedFuture = refused->get_future();
    // In uploader mode, protocol-1 requests are refused unless their command is Reset (0x4010).
    // Protocol 2 and 3 messages still pass.
    auto refusedMessage = std::make_shared<ProbeMessage>(1, 0x4001);
    fixture.transceiver->sendMessage(refusedMessage, settle(refused));
    // Drops the test's own copy of the promise pointer, so only the transceiver's kept callback
    // still holds the promise.
    refused.reset();
    fixture.transceiver->sendMessage(std::make_shared<ProbeMessage>(1, 0x4010), {}); // Reset
    fixture.transceiver->sendMessage(std::make_shared<ProbeMessage>(2), {});
    fixture.transceiver->sendMessage(std::make_shared<ProbeMessage>(3), {}); // firmware event

    ASSERT_TRUE(eventually([&] { return fixture.port->sentCount() == 3; }));
    // The refused request took no id, so the three messages that were sent got 1, 2 and 3.
    EXPECT_EQ(fixture.idsSent(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(refusedMessage->transactionId, 0u); // never numbered
    EXPECT_EQ(log.count(static_cast<int>(LogLevel::WARN),
                        "A device in firmware uploader mode tried to send a non-Reset message.  Message sent to the "
                        "black hole"),
              1);
    // The refused request's callback is kept, neither called nor destroyed, so its future stays
    // pending.
    EXPECT_EQ(refusedFuture.wait_for(50ms), std::future_status::timeout); // kept, not called

    // The kept callbacks are bounded: past the bound the oldest is released.
    for (std::size_t i = 0; i < SysExMessageTransceiver::maxDroppedCallbacks; ++i)
        fixture.transceiver->sendMessage(std::make_shared<ProbeMessage>(1, 0x4007), [](auto) {});
    // The count stays at the bound; adding one more callback released the oldest, the refused one.
    EXPECT_EQ(fixture.transceiver->droppedCallbackCount(), SysExMessageTransceiver::maxDroppedCallbacks);
    EXPECT_TRUE(isBroken(refusedFuture));
}

TEST(SysExMessageTransceiver, UnansweredCallbacksAreBounded)
{
    auto sender = std::make_shared<InMemoryMidiMessageSender>();
    Transceiver transceiver(sender, 0, 1);
    auto first = std::make_shared<std::promise<uint32_t>>();
    auto firstFuture = first->get_future();
    transceiver.sendMessage(std::make_shared<ProbeMessage>(), settle(std::move(first)));
    // Ten more than the bound, so the very first callback is among the oldest released.
    const std::size_t total = SysExMessageTransceiver::maxOutstandingReplies + 10;
    for (std::size_t i = 1; i < total; ++i)
        transceiver.sendMessage(std::make_shared<ProbeMessage>(), [](auto) {});
    // The longer wait covers writing several hundred messages through the send thread.
    ASSERT_TRUE(eventually([&] { return sender->sentCount() == total; }, 5000ms));
    EXPECT_EQ(transceiver.outstandingReplyCount(), SysExMessageTransceiver::maxOutstandingReplies);
    EXPECT_TRUE(isBroken(firstFuture));
}

TEST(SysExMessageTransceiver, MessageWithoutTransportIsLoggedAndItsCallbackReleased)
{
    LogCapture log;
    // A null sender means the device has no transport at all.
    Transceiver transceiver(std::shared_ptr<MidiMessageSender>(), 0, 1);
    auto promise = std::make_shared<std::promise<uint32_t>>();
    auto future = promise->get_future();
    transceiver.sendMessage(std::make_shared<ProbeMessage>(), settle(std::move(promise)));
    EXPECT_TRUE(isBroken(future));
    EXPECT_TRUE(log.contains(static_cast<int>(LogLevel::ERROR),
                             "No MIDI output or network sender for this device: SysEx message of transaction 1 not sent"));
    // The failed request leaves no outstanding reply behind.
    EXPECT_EQ(transceiver.outstandingReplyCount(), 0u);
}

TEST(SysExMessageTransceiver, RefusedMessageCostsOnlyItsOwnRequest)
{
    LogCapture log;
    UsbFixture fixture;
    auto promise = std::make_shared<std::promise<uint32_t>>();
    auto future = promise->get_future();
    // The refused message still consumes id 1, so the next message goes out as 2.
    fixture.transceiver->sendMessage(std::make_shared<ProbeMessage>(2, 0, true), settle(std::move(promise)));
    fixture.transceiver->sendMessage(std::make_shared<ProbeMessage>(), {});
    EXPECT_TRUE(isBroken(future));
    ASSERT_TRUE(eventually([&] { return fixture.port->sentCount() == 1; }));
    EXPECT_EQ(fixture.idsSent(), (std::vector<uint32_t>{2}));
    EXPECT_TRUE(log.contains(static_cast<int>(LogLevel::ERROR),
                             "SysEx message for transaction 1 could not be encoded and was not sent: block content"));
}

TEST(SysExMessageTransceiver, SenderGetsWholeMessagesAndUsbOutputWinsOnceAttached)
{
    auto sender = std::make_shared<InMemoryMidiMessageSender>();
    auto port = std::make_shared<InMemoryMidiOutputPort>();
    Transceiver transceiver(sender, 0, 1);
    transceiver.sendMessage(std::make_shared<ProbeMessage>(), {});
    ASSERT_TRUE(eventually([&] { return sender->sentCount() == 1; }));
    // The sender receives the whole frame, F0 and F7 included: id 1 is 00 01.
    EXPECT_EQ(sender->sentMessages().front(), (std::vector<uint8_t>{0xF0, 0x7F, 0x00, 0x01, 0xF7}));

    transceiver.attachMidiOutput(port);
    transceiver.sendMessage(std::make_shared<ProbeMessage>(), {});
    ASSERT_TRUE(eventually([&] { return port->sentCount() == 1; }));
    // Once an output port is attached, it takes every later message, and the sender gets nothing
    // more.
    EXPECT_EQ(sender->sentCount(), 1u);
}

namespace
{

// An output that holds the send thread inside its first send until released.
class GatedOutputPort : public MidiOutputPort
{
public:
    // Counts the send and wakes waitEntered, then holds the send thread until release() or
    // waitDeadline.
    void sendMessageNow(const juce::MidiMessage&) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++sent;
        entered.notify_all();
        opened.wait_for(lock, waitDeadline, [&] { return open; });
    }
    std::string getName() const override { return "gated"; }

    void waitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns once the first send has begun, or after the deadline.
        entered.wait_for(lock, waitDeadline, [&] { return sent > 0; });
    }
    void release()
    {
        std::lock_guard<std::mutex> guard(mutex);
        open = true;
        opened.notify_all();
    }
    int sentCount()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return sent;
    }

private:
    std::mutex mutex;
    std::condition_variable entered;
    std::condition_variable opened;
    bool open = false;
    int sent = 0;
};

} // namespace

TEST(SysExMessageTransceiver, DestructionSendsNothingQueuedAndBreaksWaitingFutures)
{
    auto port = std::make_shared<GatedOutputPort>();
    auto transceiver = std::make_unique<Transceiver>(std::make_shared<InMemoryMidiInputPort>(), port, 0, 1);
    // This first message holds the send thread inside the gated port, so the next three stay
    // queued.
    transceiver->sendMessage(std::make_shared<ProbeMessage>(), {});
    port->waitEntered();

    std::vector<std::future<uint32_t>> futures;
    for (int i = 0; i < 3; ++i)
    {
        auto promise = std::make_shared<std::promise<uint32_t>>();
        futures.push_back(promise->get_future());
        transceiver->sendMessage(std::make_shared<ProbeMessage>(), settle(std::move(promise)));
    }
    // Releases the gate 50 ms later, letting the held send finish while the transceiver is being
    // destroyed.
    std::thread opener([&] {
        std::this_thread::sleep_for(50ms);
        port->release();
    });
    transceiver.reset();
    opener.join();

    // Only the message already in progress reached the port; the queued ones were dropped, and
    // their callbacks released.
    EXPECT_EQ(port->sentCount(), 1);
    for (auto& future : futures)
        EXPECT_TRUE(isBroken(future));
}

// Destroying a transceiver whose send thread is idle must not wait out the thread's idle interval.
TEST(SysExMessageTransceiver, IdleTransceiverStopsPromptly)
{
    auto transceiver = std::make_unique<Transceiver>(std::make_shared<InMemoryMidiMessageSender>(), 0, 1);
    std::this_thread::sleep_for(20ms); // let the send thread go to sleep
    const auto start = std::chrono::steady_clock::now();
    transceiver.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms); // far below the idle interval of 1 s
}

namespace
{

class ThrowingSender : public MidiMessageSender
{
public:
    // Fails every send, so each request must fail on its own.
    void send(std::vector<uint8_t>) override { throw std::runtime_error("session closed"); }
};

} // namespace

// Each failed send is logged with its own transaction id, and the send thread moves on to the next
// message.
TEST(SysExMessageTransceiver, TransportFailureIsLoggedAndTheThreadGoesOn)
{
    LogCapture log;
    Transceiver transceiver(std::make_shared<ThrowingSender>(), 0, 1);
    std::vector<std::future<uint32_t>> futures;
    for (int i = 0; i < 2; ++i)
    {
        auto promise = std::make_shared<std::promise<uint32_t>>();
        futures.push_back(promise->get_future());
        transceiver.sendMessage(std::make_shared<ProbeMessage>(), settle(std::move(promise)));
    }
    for (auto& future : futures)
        EXPECT_TRUE(isBroken(future));
    EXPECT_TRUE(log.contains(static_cast<int>(LogLevel::ERROR), "Sending the SysEx message of transaction 1 failed: session closed"));
    EXPECT_TRUE(log.contains(static_cast<int>(LogLevel::ERROR), "Sending the SysEx message of transaction 2 failed: session closed"));
}

namespace
{

// A network sender whose first send fails when asked to; every later one is
// kept as usual.
class SenderThatFailsFirst : public InMemoryMidiMessageSender
{
public:
    explicit SenderThatFailsFirst(bool fail) : failNext(fail) {}

    void send(std::vector<uint8_t> bytes) override
    {
        // exchange(false) clears the flag in the same atomic step that reads it, so at most one
        // send ever fails.
        if (failNext.exchange(false))
            throw std::runtime_error("the session went away");
        InMemoryMidiMessageSender::send(std::move(bytes));
    }

private:
    std::atomic<bool> failNext;
};

} // namespace

// Each case drives one of the three failure paths on the send thread: no transport, a message that
// cannot be encoded, and a send that throws. Throwing from the logger must still fail only that
// one request.
TEST(SysExMessageTransceiver, ALogLineThatThrowsOnTheSendThreadFailsOnlyItsOwnRequest)
{
    // Each line the send thread writes about a request it cannot send; the
    // application's log callback throws on it.
    struct Case
    {
        const char* throwingLine;
        bool senderAtFirst; // otherwise the device has no output at all
        bool refused;       // the first message cannot be encoded
        bool sendFails;     // the sender throws on the first message
    };
    const Case cases[] = {
        {"No MIDI output or network sender for this device", false, false, false},
        {"could not be encoded and was not sent", true, true, false},
        {"Sending the SysEx message of transaction 1 failed: the session went away", true, false, true},
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.throwingLine);
        LogCapture log;
        // The captured log callback throws when asked to write this line.
        log.throwOn(testCase.throwingLine);
        auto sender = std::make_shared<SenderThatFailsFirst>(testCase.sendFails);
        // Passing nullptr leaves the device without any transport for the first request.
        Transceiver transceiver(testCase.senderAtFirst ? sender : nullptr, 0, 1);

        auto promise = std::make_shared<std::promise<uint32_t>>();
        auto future = promise->get_future();
        transceiver.sendMessage(std::make_shared<ProbeMessage>(2, 0, testCase.refused), settle(std::move(promise)));
        EXPECT_TRUE(isBroken(future)) << "the request fails at once, not at its caller's deadline";
        EXPECT_EQ(log.count(static_cast<int>(LogLevel::ERROR),
                            "The send thread dropped the SysEx message of transaction 1: the log callback failed; "
                            "its request fails"),
                  1);
        // The dropped request leaves no outstanding reply behind.
        EXPECT_EQ(transceiver.outstandingReplyCount(), 0u);

        // The send thread goes on with the next request.
        transceiver.setMidiMessageSender(sender);
        transceiver.sendMessage(std::make_shared<ProbeMessage>(), {});
        EXPECT_TRUE(eventually([&] { return sender->sentCount() == 1; }, waitDeadline));
    }
}
