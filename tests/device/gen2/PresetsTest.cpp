/*
 * Exercises the preset, scene and save/restore calls of SysEx2Device against the simulated
 * interface held by a Bench, checking both the values the returned futures carry and the exact
 * request bodies sent. Each test builds a fresh Bench, sets the simulator's state or queues a
 * behaviour, calls the device, then inspects the recorded requests, the simulator snapshot or the
 * captured error log. The preset-number tests also follow notifiedPresetNumber, the number the
 * device caches from program notifications, through subscribing and
 * SetProgramNotifications(false). A refusal made by the device and one made by the interface are
 * told apart by whether a request was counted.
 */
#include "FeatureBench.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Gen2Test;

namespace
{

// Parameter ids as they appear in the id list of a GetParmVal request; a read's body ends with the
// id, so the preset-number read below ends in 01.
constexpr uint8_t presetNumber = 1;
constexpr uint8_t presetName = 2;

// Changes the preset inside the simulator only, as a switch on the panel would, so the device can
// learn of it only through a notification and never as the answer to its own request.
void panelSwitchesTo(Bench& bench, int preset)
{
    bench.sim.withState([preset](auto& s) { Corvane::Sim::switchPreset(s, preset); });
}

} // namespace

TEST(Presets, PresetNumberAsksUntilProgramNotificationsAreOnThenAnswersWhatTheyTell)
{
    Bench bench;
    bench.sim.withState([](auto& s) { s.presets.current = 3; });
    // Notifications are off, so the call must go to the interface; the same holds for the second
    // call, which is why two reads are counted.
    EXPECT_EQ(valueOf(bench.device->PresetNumber()), 3);
    EXPECT_EQ(hexText(bench.body(0)), "03 03 01 04 01 01 01");
    // Kept, though notifications are off; but not used while they are.
    EXPECT_EQ(bench.device->notifiedPresetNumber.load(), 3);
    EXPECT_EQ(valueOf(bench.device->PresetNumber()), 3);
    EXPECT_EQ(requestsOf(bench, Corvane::GetParmVal).size(), 2u);

    // The request count is taken after subscribing, so the later comparison proves that the cached
    // answers cost no request.
    subscribe(bench, true, false);
    const size_t before = bench.sim.requestCount();
    // A wait of 0ms requires the future to be ready at once, so the 3 comes from the cache rather
    // than from a round trip.
    EXPECT_EQ(valueOf(bench.device->PresetNumber(), 0ms), 3);
    panelSwitchesTo(bench, 7);
    // The notification is handled asynchronously, so the test polls until the cache holds 7 before
    // relying on it.
    ASSERT_TRUE(eventually([&] { return bench.device->notifiedPresetNumber.load() == 7; }));
    EXPECT_EQ(valueOf(bench.device->PresetNumber(), 0ms), 7);
    EXPECT_EQ(bench.settledRequestCount(), before);

    // Unsubscribed: the number is forgotten and asked for again.
    bench.device->SetProgramNotifications(false);
    // -1 marks that no number is known, which sends the next call back to the interface.
    EXPECT_EQ(bench.device->notifiedPresetNumber.load(), -1);
    EXPECT_EQ(valueOf(bench.device->PresetNumber()), 7);
}

TEST(Presets, WithNotificationsOnButNothingKnownPresetNumberAsks)
{
    Bench bench;
    subscribe(bench, true, false);
    const size_t before = bench.sim.requestCount();
    // Subscribed but nothing notified yet: the cache is still -1, so exactly one read for id 1 is
    // sent and its answer, 0 on a fresh simulator, is returned.
    EXPECT_EQ(valueOf(bench.device->PresetNumber()), 0);
    EXPECT_EQ(bench.sim.requestCount(), before + 1);
    EXPECT_EQ(listedOf(requestsOf(bench, Corvane::GetParmVal).back()), std::vector<uint8_t>{presetNumber});
}

TEST(Presets, NamesOfTheCurrentAndOfANumberedPreset)
{
    Bench bench;
    bench.sim.withState([](auto& s) { s.presets.current = 2; });
    // The current preset and a numbered one are read with the same name id but different
    // arguments, {1:0} for the current preset and {9:7} for preset 7.
    EXPECT_EQ(valueOf(bench.device->PresetName()), "Preset 2");
    EXPECT_EQ(valueOf(bench.device->PresetName(7)), "Preset 7");
    const auto reads = requestsOf(bench, Corvane::GetParmVal);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(argsOf(reads[0]), (std::map<int, uint8_t>{{1, 0}}));
    EXPECT_EQ(argsOf(reads[1]), (std::map<int, uint8_t>{{9, 7}}));
    EXPECT_EQ(listedOf(reads[0]), std::vector<uint8_t>{presetName});
    EXPECT_EQ(listedOf(reads[1]), std::vector<uint8_t>{presetName});
    // A preset past 127 makes the call itself throw, before any future is returned.
    EXPECT_THROW(bench.device->PresetName(128), std::out_of_range);
}

TEST(Presets, RenamingTheCurrentPresetRoundTrips)
{
    Bench bench;
    // The new name travels at the end of a single write; it then reads back both as the current
    // preset and as preset 0, the current preset of a fresh simulator.
    EXPECT_TRUE(valueOf(bench.device->SetPresetName("Drum")));
    EXPECT_EQ(hexText(bench.body(0)), "10 03 01 09 03 01 06 02 44 72 75 6D");
    EXPECT_EQ(valueOf(bench.device->PresetName()), "Drum");
    EXPECT_EQ(valueOf(bench.device->PresetName(0)), "Drum");
}

// The interface knows how long its names may be; the name goes out whole and
// its answer decides. Only what no message can carry is refused here.
TEST(Presets, PresetNamesGoOutWholeAndTheInterfaceDecides)
{
    // Twenty characters are more than the default simulator keeps but fewer than the device's own
    // limit, so only the interface can refuse them.
    const std::string twenty(20, 'n');
    {
        Bench bench; // the simulated interface keeps 16 characters
        CapturedLog log;
        EXPECT_FALSE(valueOf(bench.device->SetPresetName(twenty)));
        // 8 fixed bytes plus all 20 characters: the name is not cut to the interface's length
        // before sending.
        EXPECT_EQ(bench.requests()[0].serializeBody().size(), 8u + 20u);
        EXPECT_EQ(log.count(levelError, {"SysEx2Device::SetPresetName was refused by the interface", "error code=3"}),
                  1u);
    }
    {
        Bench bench;
        // After this change to the simulator's state it accepts the 20 characters and returns them
        // whole.
        bench.sim.withState([](auto& s) { s.setGen2(2, {}, 21, {0x7F}); });
        EXPECT_TRUE(valueOf(bench.device->SetPresetName(twenty)));
        EXPECT_EQ(valueOf(bench.device->PresetName()), twenty);
        // 122 bytes is the longest name accepted; the 123-byte case in the table below is refused
        // without sending.
        EXPECT_TRUE(valueOf(bench.device->SetPresetName(std::string(122, 'x'))));
    }
    const struct
    {
        const char* why;
        std::string name;
    } refused[] = {{"123 bytes", std::string(123, 'x')}, {"a byte of 0x80", "Caf\xC3\xA9"}};
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.why);
        Bench bench;
        CapturedLog log;
        // Each refusal is decided locally, so the false is ready at once and no request is
        // counted.
        EXPECT_FALSE(valueOf(bench.device->SetPresetName(c.name), 0ms));
        EXPECT_EQ(log.count(levelError, {"SysEx2Device::SetPresetName refused", "nothing was sent"}), 1u);
        EXPECT_EQ(bench.settledRequestCount(), 0u);
    }
}

TEST(Presets, WrongAndIncompleteAnswersToPresetQueries)
{
    {
        Bench bench;
        CapturedLog log;
        // error(0) makes the simulator answer with an Ack, logged as response type 64; each queued
        // behaviour is used up by one request, hence one per call.
        bench.sim.queueBehaviour(SimBehaviour::error(0));
        EXPECT_TRUE(endsBroken(bench.device->PresetNumber()));
        bench.sim.queueBehaviour(SimBehaviour::error(0));
        EXPECT_TRUE(endsBroken(bench.device->PresetName(3)));
        EXPECT_EQ(log.count(levelError, {"SysEx2Device::PresetNumber get a response with wrong response type",
                                         "response type=64"}),
                  1u);
        EXPECT_EQ(log.count(levelError, {"SysEx2Device::PresetName get a response with wrong response type"}), 1u);
        // A broken read leaves the cached number unset.
        EXPECT_EQ(bench.device->notifiedPresetNumber.load(), -1);
    }
    {
        Bench bench;
        // Seeds the cache with 9 so the test can see an answer overwrite it.
        bench.device->notifiedPresetNumber.store(9);
        // An answer with no value for the id yields 0, and that 0 also replaces the cached 9.
        overrideReply(bench, deviceFeature, presetNumber, std::map<uint8_t, std::vector<uint8_t>>{});
        EXPECT_EQ(valueOf(bench.device->PresetNumber()), 0);
        EXPECT_EQ(bench.device->notifiedPresetNumber.load(), 0);
        // With the name parameter missing from the answer the result is an empty string, not a
        // broken future.
        overrideReply(bench, deviceFeature, presetName, std::nullopt);
        EXPECT_EQ(valueOf(bench.device->PresetName()), "");
    }
}

TEST(Scenes, SceneRoundTripsAndRefusalsAreFalse)
{
    Bench bench;
    // The scene read's body ends with id 04; the write below ends with the same id followed by the
    // value 2.
    EXPECT_EQ(valueOf(bench.device->GetScene()), 1);
    EXPECT_EQ(hexText(bench.body(0)), "03 03 01 04 01 01 04");
    EXPECT_TRUE(valueOf(bench.device->SetScene(2)));
    EXPECT_EQ(hexText(bench.body(1)), "10 03 01 06 03 01 03 04 02");
    EXPECT_EQ(valueOf(bench.device->GetScene()), 2);

    // A refusal by the interface (error 1) and a scene the simulator lacks both give false, and
    // the scene stays 2.
    bench.sim.queueBehaviour(SimBehaviour::error(1));
    EXPECT_FALSE(valueOf(bench.device->SetScene(1)));
    EXPECT_FALSE(valueOf(bench.device->SetScene(3))); // the interface has two scenes
    EXPECT_EQ(valueOf(bench.device->GetScene()), 2);

    const size_t before = bench.sim.requestCount();
    CapturedLog log;
    // 128 and -1 are outside one data byte, so each is refused with one log line and no request.
    EXPECT_FALSE(valueOf(bench.device->SetScene(128), 0ms));
    EXPECT_FALSE(valueOf(bench.device->SetScene(-1), 0ms));
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::SetScene refused", "outside 0 to 127"}), 2u);
    EXPECT_EQ(bench.settledRequestCount(), before);
}

TEST(Scenes, AnAckToASceneReadIsLoggedAndBreaksThePromise)
{
    Bench bench;
    CapturedLog log;
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->GetScene()));
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::GetScene", "response type=64"}), 1u);
}

TEST(Scenes, SaveCurrentSceneAnswersFalseAtOnceAndSendsNothing)
{
    Bench bench;
    testing::internal::CaptureStdout();
    // The future is ready as soon as the call returns, holds false, and the call prints exactly
    // one line to standard output.
    auto saved = bench.device->SaveCurrentScene();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(saved.wait_for(0ms), std::future_status::ready);
    EXPECT_FALSE(saved.get());
    EXPECT_EQ(printed, "SaveCurrentScene not implemented\n");
    EXPECT_EQ(bench.settledRequestCount(), 0u);
}

TEST(SaveRestore, EachCommandSendsItsEntryAndTheInterfaceCarriesItOut)
{
    const struct
    {
        const char* name;
        std::function<void(SysEx2Device&)> call;
        const char* body;
        uint16_t command;
        std::vector<uint8_t> data;
    } cases[] = {
        {"SaveGlobalAndPreset", [](SysEx2Device& d) { d.SaveGlobalAndPreset(6); }, "11 00 01 08 06 01 05 02 01 00 06",
         0x0102, {0, 6}},
        {"SaveGlobal", [](SysEx2Device& d) { d.SaveGlobal(); }, "11 00 01 07 06 01 04 02 02 00", 0x0202, {0}},
        {"SavePreset", [](SysEx2Device& d) { d.SavePreset(4); }, "11 00 01 08 06 01 05 02 03 00 04", 0x0302, {0, 4}},
        {"SavePreset 0", [](SysEx2Device& d) { d.SavePreset(0); }, "11 00 01 08 06 01 05 02 03 00 00", 0x0302, {0, 0}},
        {"RestoreGlobalAndPreset", [](SysEx2Device& d) { d.RestoreGlobalAndPreset(3); },
         "11 00 01 08 06 01 05 02 41 00 03", 0x4102, {0, 3}},
        {"RestoreGlobal", [](SysEx2Device& d) { d.RestoreGlobal(); }, "11 00 01 07 06 01 04 02 42 00", 0x4202, {0}},
        {"RestorePreset", [](SysEx2Device& d) { d.RestorePreset(5); }, "11 00 01 08 06 01 05 02 43 00 05", 0x4302,
         {0, 5}},
    };
    // Each command is one request whose body ends with the command code, low byte first, then its
    // data; 0x0102 with {0, 6} appears as 02 01 00 06.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        CapturedLog log;
        c.call(*bench.device);
        // The call's result is discarded, so the test waits for the simulator's reply before
        // looking at what it did.
        ASSERT_TRUE(bench.waitForReplies(1));
        EXPECT_EQ(hexText(bench.body(0)), c.body);
        // memoryCommands holds what the simulator carried out, as a command code paired with its
        // data bytes.
        const auto done = bench.sim.snapshot().presets.memoryCommands;
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].first, c.command);
        EXPECT_EQ(done[0].second, c.data);
        EXPECT_EQ(log.count(levelError), 0u);
    }
}

TEST(SaveRestore, APresetRestoredOrSavedShowsInPresetNumberAndNames)
{
    Bench bench;
    subscribe(bench, true, false);
    // The name goes to the current preset; saving to 9 stores it there, and restoring 5 switches
    // the interface, which announces the new number.
    ASSERT_TRUE(valueOf(bench.device->SetPresetName("Live")));
    bench.device->SavePreset(9);
    bench.device->RestorePreset(5);
    // The interface reports the preset it switched to.
    ASSERT_TRUE(eventually([&] { return bench.device->notifiedPresetNumber.load() == 5; }));
    EXPECT_EQ(valueOf(bench.device->PresetNumber()), 5);
    EXPECT_EQ(valueOf(bench.device->PresetName(9)), "Live");
}

TEST(SaveRestore, ARefusedCommandIsLoggedAndAPresetPast127IsNotSent)
{
    Bench bench;
    CapturedLog log;
    // The queued error(4) refuses the restore; the refusal is logged asynchronously, so the test
    // polls for it.
    bench.sim.queueBehaviour(SimBehaviour::error(4));
    bench.device->RestorePreset(5);
    ASSERT_TRUE(eventually([&] { return log.count(levelError) == 1; }));
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::RestorePreset was refused by the interface", "error code=4"}), 1u);

    // Four commands with preset numbers past 127 are each refused locally with the same message
    // and send nothing.
    for (auto call : {std::function<void()>([&] { bench.device->SavePreset(128); }),
                      std::function<void()>([&] { bench.device->SaveGlobalAndPreset(200); }),
                      std::function<void()>([&] { bench.device->RestoreGlobalAndPreset(255); }),
                      std::function<void()>([&] { bench.device->RestorePreset(128); })})
        call();
    EXPECT_EQ(log.count(levelError, {"refused: preset numbers run from 0 to 127; nothing was sent"}), 4u);
    // Only the refused restore reached the interface.
    EXPECT_EQ(bench.settledRequestCount(), 1u);
}

TEST(SaveRestore, TwoSavesInARowTravelInCallOrderUnderConsecutiveIds)
{
    Bench bench;
    bench.device->SavePreset(1);
    bench.device->SavePreset(2);
    // Calls made back to back are sent in call order, each under the next transaction id, and each
    // body ends with its preset number.
    ASSERT_TRUE(bench.waitForRequests(2));
    const auto sent = bench.requests();
    EXPECT_EQ(sent[1].transactionId, sent[0].transactionId + 1);
    EXPECT_EQ(sent[0].serializeBody().back(), 1);
    EXPECT_EQ(sent[1].serializeBody().back(), 2);
}
