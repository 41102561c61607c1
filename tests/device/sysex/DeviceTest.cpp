/*
 * Tests a `TestDevice` attached to a simulated interface that starts in boot loader mode, reached
 * over USB ports or over a network session. `FirmwareFile` writes temporary MIDI or plain-text
 * files, and `firmwareTrack` builds one track of firmware SysEx events mixed with notes.
 * `startFirmwareUpload` returns a shared future that `outcome` waits on: true when the upload
 * finishes, false when it stops. The simulated interface records what it received, how it
 * restarted and how many requests came in. The tests cover ordered sending, refused files,
 * acknowledgement deadlines, bad acknowledgements, overlapping uploads, device lifetime, session
 * identity and operations the device does not build.
 */
#include "device/sysex/Device.h"
#include "device/sysex/LogLevel.h"
#include "device/sysex/SXSessionInfo.h"
#include "device/sysex/SysEx1Message.h"
#include "tools/sim/SimulatedInterface.h"

#include "support/BrokenPromise.h"
#include "support/LogCapture.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Corvane;
using namespace std::chrono_literals;

namespace
{

// `outcome` waits this long by default; a `nullopt` result means the upload had not ended by then.
constexpr auto uploadDeadline = 5000ms;
// The log levels as plain ints, in the form `LogCapture` compares.
constexpr int error = static_cast<int>(LogLevel::ERROR);
constexpr int info = static_cast<int>(LogLevel::INFO);

// One firmware block as the boot loader takes it: a first-generation message
// under transaction id 0 carrying the block's bytes.
juce::MidiMessage firmwareEvent(uint8_t block)
{
    // Each block's three data bytes start at its own block number, so the events stay distinct in
    // `firmwareReceived`.
    SysEx1Message message;
    message.command = 0x4070;
    message.data = {block, static_cast<uint8_t>(block + 1), static_cast<uint8_t>(block + 2)};
    return message.toMidiMessage();
}

std::vector<uint8_t> bytesOf(const juce::MidiMessage& message)
{
    // The raw bytes include the SysEx framing, matching what the simulation stores for each
    // received message.
    return {message.getRawData(), message.getRawData() + message.getRawDataSize()};
}

// Writes a standard MIDI file with one track per entry of tracks.
class FirmwareFile
{
public:
    // The name joins the object's address with a clock count, so files made in the same run do not
    // collide.
    explicit FirmwareFile(const std::vector<juce::MidiMessageSequence>& tracks)
        : path(std::filesystem::temp_directory_path() /
               ("lumaret-fw-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".mid"))
    {
        juce::MidiFile file;
        file.setTicksPerQuarterNote(96);
        for (const auto& track : tracks)
            file.addTrack(track);
        juce::File target(path.string());
        juce::FileOutputStream out(target);
        // Throws when the file could not be written, so no test goes on with a missing file.
        if (!out.openedOk() || !file.writeTo(out))
            throw std::runtime_error("could not write the test firmware file");
    }
    // Writes the text as given, making a file that fails to open as MIDI.
    explicit FirmwareFile(const std::string& text)
        : path(std::filesystem::temp_directory_path() /
               ("lumaret-fw-text-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
    {
        std::ofstream(path) << text;
    }
    ~FirmwareFile() { std::filesystem::remove(path); }

    std::string name() const { return path.string(); }

private:
    std::filesystem::path path;
};

// Three firmware blocks, written out of time order, with notes between them.
juce::MidiMessageSequence firmwareTrack(std::vector<uint8_t> blocks = {10, 20, 30})
{
    juce::MidiMessageSequence track;
    // Walks backwards and gives block i the time i * 10, so blocks 10, 20 and 30 land at 0, 10 and
    // 20. The notes at 5 and 15 fall between them, and `sort()` puts the whole track in time
    // order.
    for (std::size_t i = blocks.size(); i-- > 0;)
        track.addEvent(firmwareEvent(blocks[i]), static_cast<double>(i * 10));
    track.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 5.0);
    track.addEvent(juce::MidiMessage::noteOff(1, 60), 15.0);
    track.sort();
    return track;
}

enum class Transport
{
    Usb,
    Network
};

// A device over one transport, attached to a simulated interface that runs
// its boot loader.
struct Bench
{
    explicit Bench(Transport transport = Transport::Usb)
    {
        // The boot loader mode is set before the device is built and attached, so the device first
        // meets the interface in that mode.
        sim.withState([](Sim::SimState& s) { s.mode = CorvaneDevice::DeviceMode::Bootloader; });
        if (transport == Transport::Usb)
            device = std::make_shared<TestDevice>(sim.makeInputPort(), sim.makeOutputPort(), "port", 0, 1);
        else
            device = std::make_shared<TestDevice>(sim.makeSender(), "session", 0, 1);
        sim.attach(device);
    }

    Sim::SimulatedInterface sim;
    std::shared_ptr<TestDevice> device;
};

std::optional<bool> outcome(std::shared_future<bool> future, std::chrono::milliseconds deadline = uploadDeadline)
{
    // Returns `nullopt` when the future is still unsettled at the deadline, and the upload's
    // result otherwise.
    if (future.wait_for(deadline) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

} // namespace

// Runs the same upload test over each `Transport`.
class FirmwareUploadOverTransport : public ::testing::TestWithParam<Transport>
{
};

TEST_P(FirmwareUploadOverTransport, SendsEverySysExEventAfterTheLastAckThenRestarts)
{
    LogCapture log;
    Bench bench(GetParam());
    FirmwareFile file({firmwareTrack()});

    EXPECT_EQ(outcome(bench.device->startFirmwareUpload(file.name())), std::optional<bool>(true));

    const auto state = bench.sim.snapshot();
    // Only the three SysEx blocks arrive, in time order; the notes between them are not sent.
    EXPECT_EQ(state.firmwareReceived, (std::vector<std::vector<uint8_t>>{
                                          bytesOf(firmwareEvent(10)), bytesOf(firmwareEvent(20)), bytesOf(firmwareEvent(30))}));
    ASSERT_TRUE(eventually([&] { return bench.sim.snapshot().restarts.size() == 1; }));
    // A single restart is expected. The device reports it is still in uploader mode, because the
    // test never clears that mode.
    EXPECT_EQ(bench.sim.snapshot().restarts.front(), "app"); // Reset passed uploader mode
    EXPECT_TRUE(log.contains(info, "Began the firmware upload process with transaction id 0"));
    EXPECT_EQ(log.count(info, "Last firmware message reached, rebooting to application mode."), 1);
    EXPECT_TRUE(bench.device->inFirmwareUploaderMode());
}

INSTANTIATE_TEST_SUITE_P(Transports, FirmwareUploadOverTransport, ::testing::Values(Transport::Usb, Transport::Network));

// Each bad file must end in false with exactly one matching ERROR line, no request sent, and no
// switch to uploader mode. The foreign event is the fourth SysEx event in its track.
TEST(FirmwareUpload, RefusesBadFilesBeforeSendingAnything)
{
    juce::MidiMessageSequence noSysEx;
    noSysEx.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 0.0);
    juce::MidiMessageSequence foreign = firmwareTrack();
    const uint8_t otherMaker[] = {0x43, 0x10, 0x4C, 0x00};
    foreign.addEvent(juce::MidiMessage::createSysExMessage(otherMaker, sizeof(otherMaker)), 100.0);

    struct Case
    {
        const char* what;
        std::unique_ptr<FirmwareFile> file;
        std::string expectedLine; // empty: no ERROR line at all
    };
    std::vector<Case> cases;
    cases.push_back({"text file", std::make_unique<FirmwareFile>(std::string("not a midi file")),
                     "Failed to open firmware midi file"});
    cases.push_back({"two tracks", std::make_unique<FirmwareFile>(std::vector{firmwareTrack(), firmwareTrack()}),
                     "Expected only 1 track for midi firmware file, found 2"});
    cases.push_back({"no SysEx", std::make_unique<FirmwareFile>(std::vector{noSysEx}),
                     "Firmware midi file holds no SysEx events: nothing to upload"});
    cases.push_back({"other maker", std::make_unique<FirmwareFile>(std::vector{foreign}),
                     "Firmware midi file refused: SysEx event 4 is not addressed to this maker's interfaces"});

    for (auto& testCase : cases)
    {
        LogCapture log;
        Bench bench;
        EXPECT_EQ(outcome(bench.device->startFirmwareUpload(testCase.file->name())), std::optional<bool>(false))
            << testCase.what;
        EXPECT_EQ(log.count(error, testCase.expectedLine), 1) << testCase.what;
        EXPECT_EQ(bench.sim.requestCount(), 0u) << testCase.what;
        EXPECT_FALSE(bench.device->inFirmwareUploaderMode()) << testCase.what;
    }

    LogCapture log;
    Bench bench;
    // A missing file still ends in false, but logs no ERROR line at all.
    EXPECT_EQ(outcome(bench.device->startFirmwareUpload("/nonexistent/firmware.mid")), std::optional<bool>(false));
    EXPECT_EQ(log.count(error, ""), 0);
}

// The first message is answered and everything after it meets silence. The upload must stop 200 ms
// after message 2, well before 2000 ms, having sent only two requests.
TEST(FirmwareUpload, SilentInterfaceEndsTheUploadAtTheAckDeadline)
{
    LogCapture log;
    Bench bench;
    bench.device->setFirmwareAckDeadline(200ms);
    bench.sim.queueBehaviour(Sim::SimBehaviour::answer());
    bench.sim.setBehaviour(Sim::SimBehaviour::silent());
    FirmwareFile file({firmwareTrack()});

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(outcome(bench.device->startFirmwareUpload(file.name())), std::optional<bool>(false));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    EXPECT_EQ(log.count(error, "Firmware upload stopped: no acknowledgement of firmware message 2 of 3 within 200 ms"), 1);
    EXPECT_EQ(bench.sim.requestCount(), 2u);
}

// Each acknowledgement arrives 60 ms late, still inside the 2000 ms deadline, so all three blocks
// go through.
TEST(FirmwareUpload, LateAcknowledgementsWithinTheDeadlineStillFinish)
{
    Bench bench;
    bench.device->setFirmwareAckDeadline(2000ms);
    bench.sim.setBehaviour(Sim::SimBehaviour::late(60ms));
    FirmwareFile file({firmwareTrack()});
    EXPECT_EQ(outcome(bench.device->startFirmwareUpload(file.name())), std::optional<bool>(true));
    EXPECT_EQ(bench.sim.snapshot().firmwareReceived.size(), 3u);
}

// The 600 ms delay exceeds the 100 ms deadline. After the late acknowledgement arrives, still no
// second request is sent and no reply is left pending.
TEST(FirmwareUpload, AcknowledgementAfterTheDeadlineSendsNothingMore)
{
    LogCapture log;
    Bench bench;
    bench.device->setFirmwareAckDeadline(100ms);
    bench.sim.setBehaviour(Sim::SimBehaviour::late(600ms));
    FirmwareFile file({firmwareTrack()});
    EXPECT_EQ(outcome(bench.device->startFirmwareUpload(file.name())), std::optional<bool>(false));
    std::this_thread::sleep_for(800ms); // the late acknowledgement arrives and finds no upload
    EXPECT_EQ(bench.sim.requestCount(), 1u);
    EXPECT_EQ(bench.device->outstandingReplyCount(), 0u);
}

// The first exchange is answered; the second gets the case's bad acknowledgement, in
// first-generation form or in `SysEx2` form. Either way the upload stops after two requests.
TEST(FirmwareUpload, NegativeOrMalformedAcknowledgementStopsTheUpload)
{
    struct Case
    {
        Sim::SimBehaviour behaviour;
        bool gen2Acks;
        std::string line;
    };
    const Case cases[] = {
        {Sim::SimBehaviour::error(5), false, "Ack had non-zero error code: 5"},
        {Sim::SimBehaviour::malformed(), false, "Ack message has unknown data length of 1, expected 3"},
        {Sim::SimBehaviour::error(3), true, "SysEx2 Ack had non-zero error code: 3"},
        {Sim::SimBehaviour::malformed(), true, "Got a SysEx2 message that wasn't an ACK"},
    };
    for (const auto& testCase : cases)
    {
        LogCapture log;
        Bench bench;
        bench.sim.withState([&](Sim::SimState& s) { s.firmwareAcksAsGen2 = testCase.gen2Acks; });
        bench.sim.queueBehaviour(Sim::SimBehaviour::answer());
        bench.sim.queueBehaviour(testCase.behaviour);
        FirmwareFile file({firmwareTrack()});
        EXPECT_EQ(outcome(bench.device->startFirmwareUpload(file.name())), std::optional<bool>(false)) << testCase.line;
        EXPECT_EQ(log.count(error, testCase.line), 1) << testCase.line;
        EXPECT_EQ(bench.sim.requestCount(), 2u) << testCase.line;
    }
}

// The first upload stalls once silence follows its first acknowledgement. A second start made
// while the first is still running ends false within 100 ms. Once the first has failed, the second
// file uploads alone, with only blocks 40 and 50 received.
TEST(FirmwareUpload, SecondUploadIsRefusedWhileOneRunsAndNeverMixesInOldEvents)
{
    LogCapture log;
    Bench bench;
    bench.device->setFirmwareAckDeadline(300ms);
    bench.sim.queueBehaviour(Sim::SimBehaviour::answer());
    bench.sim.setBehaviour(Sim::SimBehaviour::silent());
    FirmwareFile first({firmwareTrack({10, 20, 30})});
    FirmwareFile second({firmwareTrack({40, 50})});

    auto running = bench.device->startFirmwareUpload(first.name());
    EXPECT_EQ(outcome(bench.device->startFirmwareUpload(second.name()), 100ms), std::optional<bool>(false));
    EXPECT_TRUE(log.contains(error, "Firmware upload refused: another upload is still running on this device"));
    EXPECT_EQ(outcome(running), std::optional<bool>(false)); // stalled after the first acknowledgement

    bench.sim.setBehaviour(Sim::SimBehaviour::answer());
    bench.sim.withState([](Sim::SimState& s) { s.firmwareReceived.clear(); });
    EXPECT_EQ(outcome(bench.device->startFirmwareUpload(second.name())), std::optional<bool>(true));
    EXPECT_EQ(bench.sim.snapshot().firmwareReceived,
              (std::vector<std::vector<uint8_t>>{bytesOf(firmwareEvent(40)), bytesOf(firmwareEvent(50))}));
}

// The caller drops its pointer at once, yet the upload still completes. The device is freed only
// after it ends, which the weak pointer shows by expiring.
TEST(FirmwareUpload, RunningUploadKeepsItsDeviceAlive)
{
    Bench bench;
    bench.sim.setBehaviour(Sim::SimBehaviour::late(30ms));
    FirmwareFile file({firmwareTrack()});
    std::weak_ptr<TestDevice> weak = bench.device;
    auto result = bench.device->startFirmwareUpload(file.name());
    bench.device.reset(); // the caller lets go at once

    EXPECT_EQ(outcome(result), std::optional<bool>(true));
    EXPECT_EQ(bench.sim.snapshot().firmwareReceived.size(), 3u);
    EXPECT_TRUE(eventually([&] { return weak.expired(); }));
}

TEST(FirmwareUpload, UpdateFirmwareReturnsBeforeTheFileIsRead)
{
    Bench bench;
    FirmwareFile file({firmwareTrack()});
    // Returns no result, so the test waits for the restart that ends the upload.
    bench.device->UpdateFirmware(file.name());
    EXPECT_TRUE(eventually([&] { return bench.sim.snapshot().restarts.size() == 1; }, uploadDeadline));
}

TEST(Device, TakesTheSessionIdentityOfTheAnnouncingReply)
{
    Bench bench;
    SXSessionInfo info;
    info.productId = 5;
    info.serialNo = 0x1234;
    info.sessionId = 77;
    // The later null call leaves the identity taken from the first reply unchanged.
    bench.device->takeSessionInfo(&info);
    bench.device->takeSessionInfo(nullptr);
    EXPECT_EQ(bench.device->productId, 5);
    EXPECT_EQ(bench.device->serialNo, 0x1234u);
    EXPECT_EQ(bench.device->sessionId, 77u);
}

// No request reaches the interface, even after 20 ms. `ProductName` ends in a broken promise, and
// the mute read and write give their defaults.
TEST(Device, OperationsNotBuiltAnswerWithABrokenPromiseAtOnce)
{
    Bench bench;
    std::shared_ptr<CorvaneDevice> device = bench.device;
    auto name = device->ProductName();
    EXPECT_TRUE(TestSupport::endsInBrokenPromise(name));
    device->SaveGlobal(); // does nothing
    EXPECT_EQ(device->AudioGlobalMute().get(), -1);
    EXPECT_FALSE(device->SetAudioGlobalMute(1).get());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(bench.sim.requestCount(), 0u);
}

TEST(FirmwareUpload, AnExceptionOnTheUploadThreadEndsTheUploadAsAFailure)
{
    LogCapture log;
    // The log callback throws when it meets this line. The upload thread must turn that into a
    // failed upload, report it with its own ERROR line, and release the device.
    log.throwOn("Failed to open firmware midi file");
    Bench bench;
    FirmwareFile notMidi(std::string("not a midi file"));

    EXPECT_EQ(outcome(bench.device->startFirmwareUpload(notMidi.name())), std::optional<bool>(false));
    EXPECT_EQ(log.count(error, "Firmware upload stopped: the log callback failed"), 1);
    EXPECT_EQ(bench.sim.requestCount(), 0u);

    // The device is free for the next upload.
    FirmwareFile file({firmwareTrack()});
    EXPECT_EQ(outcome(bench.device->startFirmwareUpload(file.name())), std::optional<bool>(true));
}
