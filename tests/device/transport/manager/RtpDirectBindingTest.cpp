#include "DeviceManagerHarness.h"
#include "support/HeldPort.h"
#include "support/IoThread.h"
#include "device/sysex/SXType.h"
#include "device/sysex/SysEx1Message.h"
#include "device/sysex/SysEx2Message.h"
#include "device/transport/rtpmidi/ExecutionLock.h"
#include "device/transport/rtpmidi/RtpMidiSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace Corvane;
using namespace std::chrono_literals;

namespace
{

constexpr uint16_t networkProduct = 0x0123;
constexpr uint64_t networkSerial = 4567;
constexpr DeviceId networkDeviceId = static_cast<DeviceId>(networkProduct) << 50 | networkSerial;
constexpr uint32_t discoveryId = DeviceManager::rtpDiscoveryTransactionId;
// The first-generation reply numbers used below: the operating mode reply
// (the answer to discovery), an acknowledgement, and an ordinary get reply.
constexpr uint16_t gen1OperatingModeReply = 0x02;
constexpr uint16_t gen1Acknowledgement = 0x0F;
constexpr uint16_t gen1OrdinaryReply = 0x0B;
// How long the traffic report may hold the binding's worker; only a safety
// net, the test lets go as soon as the queue is full.
constexpr auto holdDeadline = 10000ms;

std::vector<uint8_t> bytesOf(const SysExMessage& message)
{
    const auto midi = message.toMidiMessage();
    return {midi.getRawData(), midi.getRawData() + midi.getRawDataSize()};
}

std::vector<uint8_t> gen2Reply(uint32_t transactionId, int opcode, uint16_t product = networkProduct,
                               uint64_t serial = networkSerial, int ackOpcode = 0)
{
    SysEx2Message message;
    message.productId = product;
    message.serialNo = serial;
    message.transactionId = transactionId;
    message.opcode = opcode;
    message.dataType = SessionInfo;
    message.ackOpcode = ackOpcode;
    return bytesOf(message);
}

std::vector<uint8_t> gen1Reply(uint32_t transactionId, uint16_t command, uint16_t product, uint64_t serial,
                               std::vector<uint8_t> data = {})
{
    SysEx1Message message;
    message.productId = product;
    message.serialNo = serial;
    message.transactionId = transactionId;
    message.command = command;
    message.data = std::move(data);
    return bytesOf(message);
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t to)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

// A configuration session as the RTP-MIDI manager hands it to the device
// manager's hooks: real sockets on loopback, a remote end that never
// answers, and the hooks called the way the manager calls them.
class HookedSession
{
public:
    explicit HookedSession(DeviceManager& manager)
        : session(io.io, lock, 0, "127.0.0.1", remote.port(), [] {}, [] {}, "127.0.0.1"), manager(manager)
    {
        std::lock_guard<ExecutionLock<std::recursive_mutex>> guard(lock);
        router = manager.onConfigSessionActive(&session);
    }
    ~HookedSession() { manager.onConfigSessionGone(&session); }

    HookedSession(const HookedSession&) = delete;
    HookedSession& operator=(const HookedSession&) = delete;

    // What the interface sends, as the session's receiving thread hands it on.
    void deliver(std::vector<uint8_t> chunk)
    {
        std::lock_guard<ExecutionLock<std::recursive_mutex>> guard(lock);
        router->send(std::move(chunk));
    }

private:
    IoThread io;
    ExecutionLock<std::recursive_mutex> lock = ExecutionLock<std::recursive_mutex>::create();
    HeldPort remote;
    RtpMidiSession session;
    DeviceManager& manager;
    MidiMessageSender* router = nullptr;
};

class RtpDirectBindingTest : public DeviceManagerTest
{
protected:
    // Transaction ids of what the device was handed, from index from on.
    static std::vector<uint32_t> idsHandled(StandInDevice& device, std::size_t from = 0)
    {
        std::vector<uint32_t> ids;
        const auto handled = device.handledMessages();
        for (std::size_t i = from; i < handled.size(); ++i)
            ids.push_back(handled[i].transactionId);
        return ids;
    }

    // Delivers the chunks, then a marker message, and waits until the marker
    // has reached the device: everything before it has been handled by then.
    static bool deliverAndSettle(HookedSession& session, StandInDevice& device,
                                 const std::vector<std::vector<uint8_t>>& chunks, const std::vector<uint8_t>& marker,
                                 uint32_t markerId)
    {
        for (const auto& chunk : chunks)
            session.deliver(chunk);
        session.deliver(marker);
        return eventually(
            [&] {
                const auto ids = idsHandled(device);
                return !ids.empty() && ids.back() == markerId;
            },
            roundTrip);
    }
};

} // namespace

TEST_F(RtpDirectBindingTest, ChunksAreJoinedIntoWholeMessagesAndWhatCannotBeJoinedIsDropped)
{
    startManager();
    HookedSession session(*manager);
    session.deliver(gen2Reply(discoveryId, DevSesnVal));
    ASSERT_TRUE(waitForDevice(networkDeviceId)) << logText(log);
    auto device = this->device(networkDeviceId);
    // The reply that created the device is not handed to it, and the device
    // counts its own requests after the discovery id.
    EXPECT_EQ(device->handledCount(), 0u);
    EXPECT_EQ(device->firstTransactionId, DeviceManager::firstNetworkTransactionId);

    const auto first = gen2Reply(5, RetParmVal);
    const auto second = gen2Reply(6, RetParmVal);
    const std::size_t cut = first.size() / 2;
    struct Case
    {
        const char* name;
        std::vector<std::vector<uint8_t>> chunks;
        std::vector<uint32_t> handled;
    };
    const Case cases[] = {
        {"one message split over two chunks", {slice(first, 0, cut), slice(first, cut, first.size())}, {5}},
        {"two messages back to back in one chunk", {concat({first, second})}, {5, 6}},
        {"a new start before the end discards the unfinished part", {slice(first, 0, cut), second}, {6}},
        {"a byte after an end that starts nothing drops the rest", {concat({first, {0x01}, second})}, {5}},
        {"a continuation with nothing to continue is dropped", {slice(first, cut, first.size())}, {}},
        {"an end byte alone is dropped", {{0xF7}}, {}},
    };
    uint32_t marker = 100;
    for (const auto& testCase : cases)
    {
        const std::size_t before = device->handledCount();
        ASSERT_TRUE(deliverAndSettle(session, *device, testCase.chunks, gen2Reply(marker, RetParmVal), marker))
            << testCase.name;
        auto expected = testCase.handled;
        expected.push_back(marker++);
        EXPECT_EQ(idsHandled(*device, before), expected) << testCase.name;
    }

    // Whatever was joined is exactly what the interface sent.
    const auto handled = device->handledMessages();
    const SysExMessage original(juce::MidiMessage(first.data(), static_cast<int>(first.size())));
    ASSERT_FALSE(handled.empty());
    EXPECT_TRUE(handled.front().valid);
    EXPECT_EQ(handled.front().data, original.data);
}

TEST_F(RtpDirectBindingTest, RepeatedDiscoveryRepliesNeverReachADeviceFirstMetOverUsb)
{
    // Devices met over USB count their requests from the discovery id, so a
    // late answer to the network discovery must not settle their first one.
    SimOnPort gen1(*backend, "Gen1 Port", "gen1", 1, 0x0041, 777);
    SimOnPort gen2(*backend, "Gen2 Port", "gen2", 2, 0x0042, 888);
    startManager();
    refreshAfterScan();
    ASSERT_TRUE(waitForDevice(gen1.deviceId())) << logText(log);
    ASSERT_TRUE(waitForDevice(gen2.deviceId())) << logText(log);

    struct Case
    {
        const char* name;
        SimOnPort& sim;
        std::vector<std::vector<uint8_t>> discoveryAnswers; // the first one binds the session
        std::vector<uint8_t> ordinaryAnswer;                // under the same transaction id
    };
    const auto product = [](SimOnPort& sim) { return sim.sim.snapshot().productId; };
    const auto serial = [](SimOnPort& sim) { return sim.sim.snapshot().serialNo; };
    const Case cases[] = {
        {"first generation",
         gen1,
         {gen1Reply(discoveryId, gen1OperatingModeReply, product(gen1), serial(gen1), {0x01}),
          gen1Reply(discoveryId, gen1OperatingModeReply, product(gen1), serial(gen1), {0x01}),
          gen1Reply(discoveryId, gen1Acknowledgement, product(gen1), serial(gen1), {0x40, 0x01, 0x05})},
         gen1Reply(discoveryId, gen1OrdinaryReply, product(gen1), serial(gen1), {0x03})},
        {"second generation",
         gen2,
         {gen2Reply(discoveryId, DevSesnVal, product(gen2), serial(gen2)),
          gen2Reply(discoveryId, DevSesnVal, product(gen2), serial(gen2)),
          gen2Reply(discoveryId, Ack, product(gen2), serial(gen2), HstSesnVal)},
         gen2Reply(discoveryId, RetParmVal, product(gen2), serial(gen2))},
    };
    for (const auto& testCase : cases)
    {
        auto device = this->device(testCase.sim.deviceId());
        ASSERT_NE(device, nullptr) << testCase.name;
        EXPECT_EQ(device->firstTransactionId, 1) << testCase.name;
        const std::size_t before = device->handledCount();

        HookedSession session(*manager);
        for (const auto& answer : testCase.discoveryAnswers)
            session.deliver(answer);
        session.deliver(testCase.ordinaryAnswer);
        ASSERT_TRUE(eventually([&] { return device->handledCount() > before; }, roundTrip))
            << testCase.name << "\n"
            << logText(log);
        EXPECT_TRUE(log.contains(static_cast<int>(LogLevel::INFO),
                                 "attached RTP fallback transport to existing device " +
                                     std::to_string(testCase.sim.deviceId())));

        // Only the ordinary answer was handed over.
        const auto handled = device->handledMessages();
        ASSERT_EQ(handled.size(), before + 1) << testCase.name;
        const auto& expected = testCase.ordinaryAnswer;
        const SysExMessage ordinary(juce::MidiMessage(expected.data(), static_cast<int>(expected.size())));
        EXPECT_EQ(handled.back().command, ordinary.command) << testCase.name;
        EXPECT_EQ(handled.back().data, ordinary.data) << testCase.name;
    }
}

TEST_F(RtpDirectBindingTest, AFullQueueDropsItsOldestChunk)
{
    startManager();

    // The worker reports each chunk as traffic before it joins it; holding
    // the first report keeps the worker busy while the queue fills.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = true;
    std::vector<int> reported;
    manager->setMidiTrafficCallback([&](const MidiTrafficEvent& event) {
        if (event.portName != "rtp-direct" || event.size != 2)
            return;
        std::unique_lock<std::mutex> lock(mutex);
        reported.push_back(event.data[0] << 7 | event.data[1]);
        changed.notify_all();
        changed.wait_for(lock, holdDeadline, [&] { return !holding; });
    });

    const auto chunk = [](int number) {
        return std::vector<uint8_t>{static_cast<uint8_t>(number >> 7), static_cast<uint8_t>(number & 0x7F)};
    };
    constexpr int limit = static_cast<int>(DeviceManager::bindingQueueLimit);
    {
        HookedSession session(*manager);
        session.deliver(chunk(0));
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, roundTrip, [&] { return !reported.empty(); }));
        }
        for (int number = 1; number <= limit + 1; ++number)
            session.deliver(chunk(number));
        {
            std::lock_guard<std::mutex> lock(mutex);
            holding = false;
        }
        changed.notify_all();
        // The session going away lets its worker finish what is queued first.
    }
    manager->setMidiTrafficCallback(nullptr);

    std::vector<int> expected{0};
    for (int number = 2; number <= limit + 1; ++number)
        expected.push_back(number);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(reported, expected);
}

TEST_F(RtpDirectBindingTest, ATrafficReportThatThrowsDropsItsChunkAndTheWorkerGoesOn)
{
    startManager();
    auto reports = std::make_shared<std::atomic<int>>(0);
    manager->setMidiTrafficCallback([reports](const MidiTrafficEvent& event) {
        if (event.portName == "rtp-direct" && ++*reports == 1)
            throw std::runtime_error("the traffic view failed");
    });

    HookedSession session(*manager);
    session.deliver(gen2Reply(discoveryId, DevSesnVal));
    ASSERT_TRUE(log.waitFor(static_cast<int>(LogLevel::ERROR),
                            "RTP-direct: dropped inbound SysEx: the traffic view failed", roundTrip));
    EXPECT_EQ(device(networkDeviceId), nullptr) << "the chunk whose report failed is not joined";

    session.deliver(gen2Reply(discoveryId, DevSesnVal));
    EXPECT_TRUE(waitForDevice(networkDeviceId)) << logText(log);
}
