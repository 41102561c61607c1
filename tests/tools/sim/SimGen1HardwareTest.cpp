// The simulated first-generation interface's hardware block and failover
// state, spoken to with raw requests.

#include "device/sysex/SysEx1Message.h"
#include "tools/sim/SimulatedInterface.h"

#include "support/Hex.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace Corvane;
using namespace std::chrono_literals;

namespace
{
constexpr auto replyDeadline = 2000ms;
constexpr auto silenceDeadline = 300ms; // how long an unanswered read is given

// Joins a TestDevice to the simulator through the simulator's own ports, so ask() goes through the
// device's send path and its reply comes back through the request callback.
struct HardwareRig
{
    HardwareRig()
    {
        device = std::make_shared<TestDevice>(sim.makeInputPort(), sim.makeOutputPort(), "port", 0, 1);
        sim.attach(device);
    }

    std::shared_ptr<SysEx1Message> ask(uint16_t command, const std::string& payload,
                                       std::chrono::milliseconds deadline = replyDeadline)
    {
        auto message = std::make_shared<SysEx1Message>();
        message->command = command;
        message->data = hex(payload);
        auto future = device->request(message);
        auto reply = within(future, deadline);
        // The reply is rebuilt as a SysEx1Message so its command can be read; nullptr means no
        // reply was ready before the deadline.
        return reply ? std::make_shared<SysEx1Message>(**reply) : nullptr;
    }

    Sim::SimulatedInterface sim;
    std::shared_ptr<TestDevice> device;
};
} // namespace

TEST(SimGen1Hardware, AnswersTheBlockAndTakesWholeWrites)
{
    HardwareRig rig;
    auto block = rig.ask(0x4102, "03 00");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->command, 0x83);
    EXPECT_EQ(hexText(block->data), "01 03 00 24 34 0A 67 11 03 22 33 01 02 01 02 2C 01 0A 04 58 01 "
                                    "05 03 7F 7F 0C 05 00 00 00 00 00 00 00 00 00 00 00");

    const std::string write = "01 03 00 00 01 00 02 03 1C 04 05 02 03 0E 7F 6B 03 10 00 05 00 "
                              "00 00 00 00 0C 00 00 00 00 00 00 00 00 00 00 00 08";
    // The acknowledgement echoes the request command as two bytes, then a status byte: 00 here,
    // and 01 for the refused writes below.
    auto ack = rig.ask(0x4103, write);
    ASSERT_NE(ack, nullptr);
    EXPECT_EQ(ack->command, 0x0F);
    EXPECT_EQ(hexText(ack->data), "41 03 00");
    // Recovery is off now: the block ends at its mode byte.
    EXPECT_EQ(hexText(rig.ask(0x4102, "03 00")->data), write.substr(0, 3 * 21 - 1));
    // Each hex byte takes three characters of text, so the 3 * 21 - 1 = 62 characters compared
    // above are the first 21 bytes of the write with no trailing space; the last byte written
    // still reaches the port map.
    EXPECT_EQ(rig.sim.snapshot().gen1Hardware.portMap.back(), 0x08);

    // Cut or padded writes are refused and change nothing.
    EXPECT_EQ(hexText(rig.ask(0x4103, write.substr(0, write.size() - 3))->data), "41 03 01");
    EXPECT_EQ(hexText(rig.ask(0x4103, write + " 00")->data), "41 03 01");
    // Only the first, whole write was counted.
    EXPECT_EQ(rig.sim.snapshot().gen1Hardware.blockWrites, 1);

    // A read with 01 in place of 00 gets no reply, so ask() returns nullptr once the short
    // deadline passes.
    EXPECT_EQ(rig.ask(0x4102, "03 01", silenceDeadline), nullptr);
}

TEST(SimGen1Hardware, HostWritesClearTheAlarmButNeverRaiseIt)
{
    HardwareRig rig;
    rig.sim.withState([](Sim::SimState& s) { s.gen1Hardware.failoverAlarm = true; });
    auto value = rig.ask(0x4104, "03 00");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->command, 0x85);
    EXPECT_EQ(hexText(value->data), "01 03 00 03 02");

    // With the alarm set, the value read ends in 02. Traced: writing 03 reads back 03, writing 01
    // reads 01 and drops the 02 bit, and writing 02 then reads 00. The low bit follows each write,
    // while the 02 bit can only be cleared.
    EXPECT_EQ(hexText(rig.ask(0x4105, "01 03 00 03 03")->data), "41 05 00");
    EXPECT_EQ(hexText(rig.ask(0x4104, "03 00")->data), "01 03 00 03 03");
    EXPECT_EQ(hexText(rig.ask(0x4105, "01 03 00 03 01")->data), "41 05 00");
    EXPECT_EQ(hexText(rig.ask(0x4104, "03 00")->data), "01 03 00 03 01");
    EXPECT_EQ(hexText(rig.ask(0x4105, "01 03 00 03 02")->data), "41 05 00");
    EXPECT_EQ(hexText(rig.ask(0x4104, "03 00")->data), "01 03 00 03 00");

    // A last byte of 04, or a payload missing its last byte, is refused with status 01.
    EXPECT_EQ(hexText(rig.ask(0x4105, "01 03 00 03 04")->data), "41 05 01");
    EXPECT_EQ(hexText(rig.ask(0x4105, "01 03 00 03")->data), "41 05 01");
}
