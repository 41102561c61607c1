/*
 * Tests the control-event record codec. It encodes a SystemEventBlock into the byte layout for a
 * model and decodes records back into blocks. It also splits a one-scene block into main and
 * companion records, reports fields a write cannot carry, and builds read requests. Decoding
 * starts from defaultSystemEventBlock, so an empty or cut-off record leaves untouched fields at
 * their defaults.
 */
#include "device/gen2/ControlEventRecord.h"
#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockParmList.h"
#include "support/Hex.h"

#include <gtest/gtest.h>

#include <sstream>

using Block = CorvaneDevice::SystemEventBlock;
using namespace Corvane;

namespace
{

// Narrows each int to one byte so records can be written as plain numbers.
std::vector<uint8_t> bytes(std::initializer_list<int> values)
{
    return {values.begin(), values.end()};
}

// Expected encodings of the default block, in the full layout and in the shorter single-scene one.
const auto defaultRecord = bytes({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 1, 0, 0, 8, 0, 1, 0, 1, 9, 0, 1, 0, 0,
                                  10, 0, 11, 0, 12, 0, 1, 13, 0, 1, 14, 0, 1, 15, 0, 1, 16, 0});
const auto defaultSingleSceneRecord = bytes({1, 0, 2, 0, 3, 0, 4, 0, 7, 0, 1, 0, 0, 10, 0, 11, 0, 16, 0});

} // namespace

TEST(ControlEventRecord, EncodesTheDefaultBlockInBothLayouts)
{
    // The model text picks the layout: only exactly unit-kf gets the single-scene record, and any
    // other text, upper-case spelling included, gets the full one.
    EXPECT_EQ(encodeSystemEventBlock(1, "Sim Interface", defaultSystemEventBlock()), defaultRecord);
    EXPECT_EQ(encodeSystemEventBlock(1, "unit-kf", defaultSystemEventBlock()), defaultSingleSceneRecord);
    // Only the exact model text has one scene.
    EXPECT_EQ(encodeSystemEventBlock(1, "UNIT-KF", defaultSystemEventBlock()), defaultRecord);
}

TEST(ControlEventRecord, DecodesRecords)
{
    // Each expected block is the default with only the fields its record names changed.
    Block automation = defaultSystemEventBlock();
    automation.automation2Mode = 5;
    automation.automation2Number = 7;
    Block flags = defaultSystemEventBlock();
    flags.failoverAlarmClear = true;
    flags.midiPanic = true;
    flags.port3 = 9;
    Block cut = defaultSystemEventBlock();
    cut.presetLoadMode = 4;

    const struct
    {
        const char* why;
        std::vector<uint8_t> record;
        Block expected;
    } cases[] = {
        {"the default record", defaultRecord, defaultSystemEventBlock()},
        {"no bytes", {}, defaultSystemEventBlock()},
        {"one automation item", bytes({13, 5, 7}), automation},
        {"tag 0 takes the byte after it, tag 17 stands alone", bytes({0, 13, 17, 6, 2, 10, 1, 3, 9}), flags},
        {"an item cut off by the end", bytes({7, 4}), cut},
        {"a scene item without its padding", bytes({8, 1}), [] {
             // An item missing the bytes that follow it in the default record still sets its
             // field.
             Block b = defaultSystemEventBlock();
             b.sceneChangeMode = 1;
             return b;
         }()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(decodeSystemEventBlock(c.record), c.expected);
    }
}

TEST(ControlEventRecord, RecordsOfOneSceneFollowTheSceneMode)
{
    // Differs from the default only in scene mode, failover arm and group number.
    auto blockWith = [](int sceneMode, int failoverArm, int gob) {
        Block b = defaultSystemEventBlock();
        b.sceneChangeMode = sceneMode;
        b.failoverArm = failoverArm;
        b.midiGobNumber = gob;
        return b;
    };
    const struct
    {
        const char* why;
        int port;
        int scene;
        Block block;
        int mainMode, mainN, companionN, mainArm, companionArm, mainGob, companionGob;
    } cases[] = {
        {"toggle, scene A", 3, 1, blockWith(1, 3, 0), 1, 2, 1, 1, 2, 3, 7},
        {"toggle, scene B", 3, 2, blockWith(1, 3, 0), 1, 1, 2, 1, 2, 3, 7},
        {"no action", 3, 1, blockWith(0, 0, 0), 0, 1, 1, 0, 0, 3, 7},
        {"always A, scene A", 2, 1, blockWith(2, 1, 0), 0, 1, 1, 1, 0, 2, 6},
        {"always A, scene B", 2, 2, blockWith(2, 1, 0), 1, 1, 1, 1, 0, 2, 6},
        {"always B, scene A", 1, 1, blockWith(3, 0, 0), 1, 2, 2, 0, 0, 1, 5},
        {"always B, scene B", 1, 2, blockWith(3, 0, 0), 0, 2, 2, 0, 0, 1, 5},
        {"group of another number", 3, 1, blockWith(0, 0, 9), 0, 1, 1, 0, 0, 9, 10},
        {"group of the port's own number", 3, 1, blockWith(0, 0, 3), 0, 1, 1, 0, 0, 3, 7},
        {"button without a group", 5, 1, blockWith(0, 0, 0), 0, 1, 1, 0, 0, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Toggle (1) sets main mode 1 and swaps mainN and companionN between scenes. Always A (2)
        // and always B (3) set mode 1 only on the other scene. The companion group is 7, 6 and 5
        // for ports 3, 2 and 1 when the group is 0 or the port's own; it is 10 for group 9 and 1
        // for port 5.
        const auto r = controlEventRecords(c.port, c.scene, c.block);
        EXPECT_EQ(r.main.sceneChangeMode, c.mainMode);
        EXPECT_EQ(r.mainN, c.mainN);
        EXPECT_EQ(r.companionN, c.companionN);
        EXPECT_EQ(r.main.failoverArm, c.mainArm);
        EXPECT_EQ(r.companion.failoverArm, c.companionArm);
        EXPECT_EQ(r.main.midiGobNumber, c.mainGob);
        EXPECT_EQ(r.companion.midiGobNumber, c.companionGob);
        // In every case here the companion record carries scene mode 0.
        EXPECT_EQ(r.companion.sceneChangeMode, 0);
    }
}

TEST(ControlEventRecord, FieldsOneByteCannotCarryAreProblems)
{
    auto with = [](auto change) {
        Block b = defaultSystemEventBlock();
        change(b);
        return b;
    };
    // An empty string means no problem; port 131 is accepted and 132 is not.
    EXPECT_EQ(controlEventWriteProblem(3, defaultSystemEventBlock()), "");
    EXPECT_EQ(controlEventWriteProblem(131, defaultSystemEventBlock()), "");
    const struct
    {
        const char* why;
        int port;
        Block block;
    } refused[] = {
        {"negative input", -1, defaultSystemEventBlock()},
        {"button past its argument byte", 132, defaultSystemEventBlock()},
        {"preset number 128", 3, with([](Block& b) { b.presetLoadNumber = 128; })},
        {"negative port field", 3, with([](Block& b) { b.port2 = -1; })},
        {"automation number 200", 3, with([](Block& b) { b.automation4Number = 200; })},
        {"keyboard report 128", 3, with([](Block& b) { b.keyboardReportNumber = 128; })},
        {"scene mode 4", 3, with([](Block& b) { b.sceneChangeMode = 4; })},
        {"companion group 128", 3, with([](Block& b) { b.midiGobNumber = 127; })},
        {"button companion group 128", 6, with([](Block& b) { b.midiGobNumber = 127; })},
    };
    // Each field must fit in one byte, up to 127; group 127 is refused because its companion would
    // be 128, on port 3 and on port 6 alike.
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.why);
        EXPECT_NE(controlEventWriteProblem(c.port, c.block), "");
    }
}

TEST(ControlEventRecord, ReadRequestsNameTheSceneAndTheInput)
{
    const struct
    {
        int port;
        const char* model;
        int scene;
        std::map<int, uint8_t> args;
        std::vector<uint8_t> parameters;
    } cases[] = {
        {2, "Sim Interface", 1, {{2, 1}, {4, 2}}, {32, 33}},
        {2, "Sim Interface", 2, {{2, 2}, {4, 2}}, {32, 33}},
        {6, "Sim Interface", 1, {{2, 1}, {14, 2}}, {41, 40}},
        {2, "unit-kf", 2, {{4, 2}}, {32, 33}},
        {6, "unit-kf", 1, {{14, 2}}, {41, 40}},
    };
    for (const auto& c : cases)
    {
        // A multi-scene model names the scene under argument 2, and unit-kf leaves it out. Port 2
        // goes out as 2 under argument 4 and port 6 as 2 under argument 14, each with its own
        // parameter pair.
        auto request = makeControlEventRequest(controlEventTarget(c.port, c.model), c.scene);
        EXPECT_EQ(request->opcode, GetParmVal);
        EXPECT_EQ(request->dataType, DeviceFeature);
        auto args = std::dynamic_pointer_cast<DataBlockArgVal>(request->blocks.at(DataBlockArgVal::blockType));
        ASSERT_TRUE(args);
        EXPECT_EQ(args->args, c.args);
        // Block 3 holds the parameter list.
        auto list = std::dynamic_pointer_cast<DataBlockParmList>(request->blocks.at(3));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->parmIds, c.parameters);
    }
}
