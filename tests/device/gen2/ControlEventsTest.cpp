/*
 * Tests SysEx2Device's control-event calls against a simulated interface. SetControlEvent writes a
 * SystemEventBlock for a port as one record per scene (A, then B). ControlEvent reads the scenes
 * back and merges them into one block. SetControlEventHelper writes a single scene. Each test
 * builds a fresh Bench, drives the device, then checks the stored records, the requests the bench
 * recorded, captured stdout or captured log lines. The model answer is read once per bench and
 * chooses between the two-scene request and record form and the shorter single-scene one.
 */
#include "FeatureBench.h"

#include "device/gen2/ControlEventRecord.h"

#include <gtest/gtest.h>

#include <string>

using namespace Gen2Test;
using Block = CorvaneDevice::SystemEventBlock;
using Corvane::decodeSystemEventBlock;
using Corvane::defaultSystemEventBlock;

namespace
{

// Starts from the default block and applies only the caller's edits, so an expected block differs
// from the default exactly where a case sets fields, and any other changed field makes the
// comparison fail.
Block blockWith(std::function<void(Block&)> change)
{
    Block b = defaultSystemEventBlock();
    change(b);
    return b;
}

// Request arguments keyed by tag, with tag 2 for the scene and tag 4 for the port; portScene(3, 1)
// gives {{2, 1}, {4, 3}}, which is what a two-scene model's request for port 3, scene A carries.
std::map<int, uint8_t> portScene(int port, int scene)
{
    return {{2, static_cast<uint8_t>(scene)}, {4, static_cast<uint8_t>(port)}};
}

// The scene item (tag 8) of a stored two-scene record: mode, n, 0, 1.
std::string sceneItem(const std::vector<uint8_t>& record)
{
    // Takes bytes 18 to 21 as hex text, so the record must be at least 22 bytes long; the caller
    // asserts the 45-byte size first.
    return hexText(std::vector<uint8_t>(record.begin() + 18, record.begin() + 22));
}

size_t modelReads(const Bench& bench)
{
    // Counts the GetParmVal requests for DeviceInfo, which is how these tests see how often the
    // device asked for its model.
    return requestsOf(bench, Corvane::GetParmVal, Corvane::DeviceInfo).size();
}

} // namespace

// Each case writes a block to one port and reads it back; where the read-back differs, the device
// derived the field from the stored scenes. For example, a default midiGobNumber comes back equal
// to the port (3, 1, 2), a set one (11, 2) comes back unchanged, and "always B" gains
// sceneChangeNumber 2.
TEST(ControlEvents, AWrittenControlEventReadsBack)
{
    // Sets nearly every non-scene field at once, so a single round trip shows they all survive
    // unchanged while the scene mode stays at its default.
    const Block everything = blockWith([](Block& b) {
        b.port1 = 1, b.port3 = 2, b.failoverAlarmClear = true, b.presetLoadMode = 2, b.presetLoadNumber = 12;
        b.keyboardReportNumber = 4, b.mixerChangeMode = 1, b.mixerChangeNumber = 3, b.midiPanic = true;
        b.automation1Mode = 2, b.automation1Number = 5, b.automation4Mode = 1, b.automation4Number = 9;
        b.midiGobNumber = 2, b.failoverArm = 1;
    });
    const struct
    {
        const char* why;
        int port;
        // The block handed to SetControlEvent; readBack is the merged block ControlEvent is
        // expected to return.
        Block written;
        Block readBack;
    } cases[] = {
        {"toggle with arm-and-watch", 3,
         blockWith([](Block& b) { b.failoverArm = 3, b.sceneChangeMode = 1; }),
         blockWith([](Block& b) { b.failoverArm = 3, b.sceneChangeMode = 1, b.midiGobNumber = 3; })},
        {"always A", 1, blockWith([](Block& b) { b.sceneChangeMode = 2, b.sceneChangeNumber = 1; }),
         blockWith([](Block& b) { b.sceneChangeMode = 2, b.midiGobNumber = 1; })},
        {"always B", 2, blockWith([](Block& b) { b.sceneChangeMode = 3; }),
         blockWith([](Block& b) { b.sceneChangeMode = 3, b.sceneChangeNumber = 2, b.midiGobNumber = 2; })},
        {"every other action", 4, everything, everything},
        {"a panel button", 6, blockWith([](Block& b) { b.presetLoadMode = 1, b.presetLoadNumber = 7, b.midiGobNumber = 11; }),
         blockWith([](Block& b) { b.presetLoadMode = 1, b.presetLoadNumber = 7, b.midiGobNumber = 11; })},
    };
    // A new Bench per case keeps a cached model answer or stored record from leaking into the next
    // case.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        Bench bench;
        // The 0ms deadline requires the write's future to be complete by the time SetControlEvent
        // returns.
        EXPECT_TRUE(valueOf(bench.device->SetControlEvent(c.port, c.written), 0ms));
        EXPECT_EQ(valueOf(bench.device->ControlEvent(c.port)), c.readBack);
    }
}

// Toggle with failoverArm 3 on a two-scene model is stored as a main record (tag 32) and a
// companion record (tag 33) for each scene, four records in all. Only two SetParmVal requests are
// sent, one per scene.
TEST(ControlEvents, ToggleWithArmAndWatchStoresFourRecords)
{
    Bench bench;
    // The device prints the scene mode once per scene it writes, so two "Toggle" lines are
    // expected.
    testing::internal::CaptureStdout();
    const bool written = valueOf(bench.device->SetControlEvent(3, blockWith([](Block& b) {
                                     b.failoverArm = 3, b.sceneChangeMode = 1;
                                 })),
                                 0ms);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(written);
    EXPECT_EQ(printed, "Scene mode: Toggle\nScene mode: Toggle\n");

    const auto mainA = featureValue(bench, 32, portScene(3, 1));
    const auto companionA = featureValue(bench, 33, portScene(3, 1));
    const auto mainB = featureValue(bench, 32, portScene(3, 2));
    const auto companionB = featureValue(bench, 33, portScene(3, 2));
    // Asserting the 45-byte length first stops the test before sceneItem could read past a short
    // record.
    ASSERT_EQ(mainA.size(), 45u);
    // Each main record's toggle names the other scene (A holds 02, B holds 01); each companion has
    // mode 00 and its own scene number.
    EXPECT_EQ(sceneItem(mainA), "01 02 00 01");
    EXPECT_EQ(sceneItem(companionA), "00 01 00 01");
    EXPECT_EQ(sceneItem(mainB), "01 01 00 01");
    EXPECT_EQ(sceneItem(companionB), "00 02 00 01");
    // The written failoverArm 3 is split across the pair, 1 in the main record and 2 in the
    // companion, and the two records also carry different midiGobNumber values.
    EXPECT_EQ(decodeSystemEventBlock(mainA).failoverArm, 1);
    EXPECT_EQ(decodeSystemEventBlock(companionA).failoverArm, 2);
    EXPECT_EQ(decodeSystemEventBlock(mainA).midiGobNumber, 3);
    EXPECT_EQ(decodeSystemEventBlock(companionA).midiGobNumber, 7);

    const auto writes = requestsOf(bench, Corvane::SetParmVal);
    ASSERT_EQ(writes.size(), 2u);
    // Scene A is written before scene B, and each request carries only the port and scene
    // arguments.
    EXPECT_EQ(argsOf(writes[0]), portScene(3, 1));
    EXPECT_EQ(argsOf(writes[1]), portScene(3, 2));
}

// Reading two ports sends two GetParmVal requests each, one per scene, in scene order. Port 2 uses
// the port/scene arguments and lists items 32 then 33. Port 6, printed as a button, carries tag 14
// with value 2 in place of tag 4 and lists items 41 then 40, in that order.
TEST(ControlEvents, ReadRequestsOfBothScenes)
{
    Bench bench;
    testing::internal::CaptureStdout();
    valueOf(bench.device->ControlEvent(2));
    valueOf(bench.device->ControlEvent(6));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Getting control event for port 2 (external)\nGetting control event for port 6 (button)\n");
    const auto reads = requestsOf(bench, Corvane::GetParmVal);
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(argsOf(reads[0]), portScene(2, 1));
    EXPECT_EQ(argsOf(reads[1]), portScene(2, 2));
    EXPECT_EQ(listedOf(reads[1]), (std::vector<uint8_t>{32, 33}));
    EXPECT_EQ(argsOf(reads[2]), (std::map<int, uint8_t>{{2, 1}, {14, 2}}));
    EXPECT_EQ(listedOf(reads[3]), (std::vector<uint8_t>{41, 40}));
    EXPECT_EQ(modelReads(bench), 1u); // the model is asked once, then kept
    // A negative port throws std::out_of_range from the call itself instead of giving a failed
    // future.
    EXPECT_THROW(bench.device->ControlEvent(-1), std::out_of_range);
}

// With model text "unit-kf" a write sends only the port argument and stores one 19-byte record
// under tag 32. failoverArm does not survive, so the read-back holds just the preset action and
// midiGobNumber equal to the port (2).
TEST(ControlEvents, TheSingleSceneModelHasNoSceneArgumentAndShortRecords)
{
    Bench bench;
    bench.sim.withState([](auto& s) { s.modelText = "unit-kf"; });
    const Block written = blockWith([](Block& b) { b.presetLoadMode = 1, b.presetLoadNumber = 4, b.failoverArm = 1; });
    EXPECT_TRUE(valueOf(bench.device->SetControlEvent(2, written), 0ms));
    const auto stored = featureValue(bench, 32, {{4, 2}});
    EXPECT_EQ(hexText(stored), "01 00 02 00 03 00 04 00 07 01 04 00 00 0A 00 0B 02 10 00");
    // Failover is not part of its records.
    EXPECT_EQ(valueOf(bench.device->ControlEvent(2)),
              blockWith([](Block& b) { b.presetLoadMode = 1, b.presetLoadNumber = 4, b.midiGobNumber = 2; }));
    const auto reads = requestsOf(bench, Corvane::GetParmVal);
    // Both counted reads carry only the port argument, and the two request bodies are
    // byte-for-byte identical.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(argsOf(reads[0]), (std::map<int, uint8_t>{{4, 2}}));
    EXPECT_EQ(reads[0].serializeBody(), reads[1].serializeBody());
}

// Port 1 is written with "always B"; the next read then gets a normal answer for scene A and an
// Ack with error 0 for scene B. The result keeps scene A's fields (sceneChangeNumber 2,
// failoverArm 3, port2 5) but resets sceneChangeMode to 0, and one info line names the response
// type. When scene A itself is acked, the read gives the default block and logs an error instead.
TEST(ControlEvents, ASceneBThatCannotBeReadLeavesSceneAWithoutSceneMode)
{
    Bench bench;
    CapturedLog log;
    ASSERT_TRUE(valueOf(bench.device->SetControlEvent(1, blockWith([](Block& b) {
                            b.sceneChangeMode = 3, b.failoverArm = 3, b.port2 = 5;
                        })),
                        0ms));
    // Queued behaviours apply to the next requests in order; the model is already cached from the
    // write, so these two hit scene A and scene B.
    bench.sim.queueBehaviour(SimBehaviour::answer());
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    const Block read = valueOf(bench.device->ControlEvent(1));
    EXPECT_EQ(read, blockWith([](Block& b) {
                  b.sceneChangeMode = 0, b.sceneChangeNumber = 2, b.failoverArm = 3, b.port2 = 5, b.midiGobNumber = 1;
              }));
    EXPECT_EQ(log.count(levelInfo, {"SysEx2Device::ControlEvent: Scene B unavailable, using Scene A only",
                                    "response type=64"}),
              1u);

    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_EQ(valueOf(bench.device->ControlEvent(1)), defaultSystemEventBlock());
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::ControlEvent received response with wrong type for Scene A"}), 1u);
}

// A two-scene write reads the model once and reuses that answer for both scenes. If the model
// request gets no answer, the write returns false and no scene request follows.
TEST(ControlEvents, BothScenesUseOneModelAnswerAndWithoutOneNothingIsSent)
{
    {
        Bench bench;
        EXPECT_TRUE(valueOf(bench.device->SetControlEvent(2, defaultSystemEventBlock()), 0ms));
        EXPECT_EQ(modelReads(bench), 1u);
        EXPECT_EQ(requestsOf(bench, Corvane::SetParmVal).size(), 2u);
    }
    {
        Bench bench;
        CapturedLog log;
        bench.sim.queueBehaviour(SimBehaviour::silent());
        EXPECT_FALSE(valueOf(bench.device->SetControlEvent(2, defaultSystemEventBlock()), 0ms));
        EXPECT_EQ(log.count(levelError, {"SysEx2Device::SetControlEvent refused", "model"}), 1u);
        EXPECT_EQ(bench.settledRequestCount(), 1u); // the model request alone
    }
}

// The model is answered, then scenes A and B get each case's behaviour. Any failure makes the
// result false, and the log has one error line per failed scene. "scene B late" answers 400ms
// after compositeWait, so the answer arrives after the device has stopped waiting.
TEST(ControlEvents, TheResultIsFalseWhenEitherSceneFailsAndTheLogNamesIt)
{
    const struct
    {
        const char* why;
        SimBehaviour sceneA;
        SimBehaviour sceneB;
        bool failedA;
        bool failedB;
    } cases[] = {
        {"scene A refused", SimBehaviour::error(1), SimBehaviour::answer(), true, false},
        {"scene B late", SimBehaviour::answer(), SimBehaviour::late(SysEx2Device::compositeWait + 400ms), false, true},
        {"both refused", SimBehaviour::error(2), SimBehaviour::error(2), true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        Bench bench;
        CapturedLog log;
        bench.sim.queueBehaviour(SimBehaviour::answer()); // the model
        bench.sim.queueBehaviour(c.sceneA);
        bench.sim.queueBehaviour(c.sceneB);
        // The 0ms deadline shows SetControlEvent has already waited out both scenes, including the
        // late one, before returning.
        EXPECT_FALSE(valueOf(bench.device->SetControlEvent(4, defaultSystemEventBlock()), 0ms));
        EXPECT_EQ(log.count(levelError, {"SysEx2Device::SetControlEvent: scene A was not written", "port=4"}),
                  c.failedA ? 1u : 0u);
        EXPECT_EQ(log.count(levelError, {"SysEx2Device::SetControlEvent: scene B was not written"}),
                  c.failedB ? 1u : 0u);
    }
}

// Each scene's answer is logged once at info level with the port, the scene, the preset action and
// the ack result, so the pattern must match exactly one line per scene.
TEST(ControlEvents, EachSceneAnswerIsLoggedWithItsPresetAction)
{
    Bench bench;
    CapturedLog log;
    EXPECT_TRUE(valueOf(bench.device->SetControlEvent(2, blockWith([](Block& b) {
                            b.presetLoadMode = 1, b.presetLoadNumber = 6;
                        })),
                        0ms));
    for (const char* scene : {"scene=1", "scene=2"})
        EXPECT_EQ(log.count(levelInfo, {"SetControlEventHelper response", "port=2", scene, "presetMode=1", "presetNum=6",
                                        "respType=64", "ackErr=0", "ok=true"}),
                  1u);
}

// Out-of-range preset number, midiGobNumber or scene mode, and ports 200 and -3, each make
// SetControlEvent return false rather than throw. Zero settled requests shows not even the model
// is asked.
TEST(ControlEvents, FieldsOneByteCannotCarryAreRefusedBeforeAnythingIsSent)
{
    Bench bench;
    CapturedLog log;
    const struct
    {
        int port;
        Block block;
    } cases[] = {
        {2, blockWith([](Block& b) { b.presetLoadNumber = 128; })},
        {2, blockWith([](Block& b) { b.midiGobNumber = 127; })},
        {2, blockWith([](Block& b) { b.sceneChangeMode = 5; })},
        {200, defaultSystemEventBlock()},
        {-3, defaultSystemEventBlock()},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(valueOf(bench.device->SetControlEvent(c.port, c.block), 0ms));
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::SetControlEvent refused", "nothing was sent"}), 5u);
    EXPECT_EQ(bench.settledRequestCount(), 0u);
}

// The helper takes the model text as its last argument. The single settled request shows it sends
// only the scene write, with no model read. Scenes 0, 3 and 200 are refused before sending.
TEST(ControlEvents, TheHelperWritesSceneAOrBOnly)
{
    Bench bench;
    CapturedLog log;
    EXPECT_TRUE(valueOf(bench.device->SetControlEventHelper(2, 2, defaultSystemEventBlock(), "Sim Interface")));
    EXPECT_EQ(argsOf(bench.requests().back()), portScene(2, 2));
    for (int scene : {0, 3, 200})
        EXPECT_FALSE(valueOf(bench.device->SetControlEventHelper(2, scene, defaultSystemEventBlock(), "Sim Interface"), 0ms));
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::SetControlEventHelper refused", "neither 1 (A) nor 2 (B)"}), 3u);
    EXPECT_EQ(bench.settledRequestCount(), 1u);
}
