/*
 * Tests the simulated interface end to end through a TestDevice that talks to it either over input
 * and output ports or over a network sender. Helpers build second-generation requests from an
 * opcode, a data type and numbered blocks (3 for parameter ids or values, 4 for arguments, 6 for
 * commands), and first-generation requests from a command word and a payload. The Rig attaches the
 * device to the simulator and waits a bounded time for each reply, giving null when none arrives.
 * The tests cover the parameter and command tables, writes and their error codes, port-name
 * limits, new table rows, queued reply behaviours, unsolicited messages and raw request bytes.
 */
#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockCmdVal.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/SysEx1Message.h"
#include "device/sysex/SysEx2Message.h"
#include "tools/sim/SimulatedInterface.h"

#include "support/Hex.h"
#include "support/LogCapture.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace Corvane;
using namespace std::chrono_literals;

namespace
{

// Default wait for every reply; the silent case passes 200ms so that it does not wait the full two
// seconds.
constexpr auto replyDeadline = 2000ms;

// Arguments go into block 4 only when some are given, so requests without arguments carry no empty
// block.
std::shared_ptr<SysEx2Message> gen2Request(int opcode, int dataType, std::map<int, uint8_t> args = {})
{
    auto message = std::make_shared<SysEx2Message>();
    message->opcode = opcode;
    message->dataType = dataType;
    if (!args.empty())
    {
        auto block = std::make_shared<DataBlockArgVal>();
        block->args = std::move(args);
        message->blocks[4] = block;
    }
    return message;
}

// Opcode 0x03 with the wanted ids in block 3; a normal answer comes back as opcode 0x43.
std::shared_ptr<SysEx2Message> getParameters(int dataType, std::vector<uint8_t> ids, std::map<int, uint8_t> args = {})
{
    auto message = gen2Request(0x03, dataType, std::move(args));
    auto list = std::make_shared<DataBlockParmList>();
    list->parmIds = std::move(ids);
    message->blocks[3] = list;
    return message;
}

// Opcode 0x10 with one id and its value in block 3; the answer is an acknowledgement, opcode 0x40,
// with an error code.
std::shared_ptr<SysEx2Message> setParameter(int dataType, uint8_t id, std::vector<uint8_t> value)
{
    auto message = gen2Request(0x10, dataType);
    auto values = std::make_shared<DataBlockParmVal>();
    values->values[id] = std::move(value);
    message->blocks[3] = values;
    return message;
}

// Opcode 0x11 with data type 0, and the command id with no arguments as entry 0 of block 6.
std::shared_ptr<SysEx2Message> command(uint16_t id)
{
    auto message = gen2Request(0x11, 0);
    auto block = std::make_shared<DataBlockCmdVal>();
    block->cmdVals[0] = CmdValEntry{id, {}};
    message->blocks[6] = block;
    return message;
}

// commandBytes is the whole two-byte command word, such as 0x4007 for 40 07.
std::shared_ptr<SysEx1Message> gen1Request(uint16_t commandBytes, std::vector<uint8_t> payload)
{
    auto message = std::make_shared<SysEx1Message>();
    message->command = commandBytes;
    message->data = std::move(payload);
    return message;
}

std::vector<uint8_t> textBytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Chooses which TestDevice constructor the Rig uses, so the same tests run over both paths.
enum class Transport
{
    Usb,
    Network
};

struct Rig
{
    // Usb hands the device the simulator's input and output ports, Network its sender; attach then
    // ties the simulator to that device.
    explicit Rig(Transport transport = Transport::Usb)
    {
        if (transport == Transport::Usb)
            device = std::make_shared<TestDevice>(sim.makeInputPort(), sim.makeOutputPort(), "port", 0, 1);
        else
            device = std::make_shared<TestDevice>(sim.makeSender(), "session", 0, 1);
        sim.attach(device);
    }

    std::shared_ptr<SysExMessage> ask(std::shared_ptr<SysExMessage> message,
                                      std::chrono::milliseconds deadline = replyDeadline)
    {
        // The future is waited on for at most deadline; a timeout leaves reply empty and ask
        // returns null.
        auto future = device->request(std::move(message));
        auto reply = within(future, deadline);
        return reply ? *reply : nullptr;
    }

    std::shared_ptr<SysEx2Message> ask2(std::shared_ptr<SysExMessage> message)
    {
        auto reply = ask(std::move(message));
        // The generic reply is parsed again as a second-generation message by constructing one
        // from it.
        return reply ? std::make_shared<SysEx2Message>(*reply) : nullptr;
    }

    Sim::SimulatedInterface sim;
    std::shared_ptr<TestDevice> device;
};

// Null when the reply has no block 3 or its block 3 is not a value block.
std::shared_ptr<DataBlockParmVal> valuesOf(const SysEx2Message& reply)
{
    auto found = reply.blocks.find(3);
    return found == reply.blocks.end() ? nullptr : std::dynamic_pointer_cast<DataBlockParmVal>(found->second);
}

} // namespace

// Tests here are instantiated once per transport below, so the answers must not depend on the
// path.
class SimOverTransport : public ::testing::TestWithParam<Transport>
{
};

TEST_P(SimOverTransport, AnswersSecondGenerationReadsFromItsParameterTable)
{
    Rig rig(GetParam());
    // Ids 3, 4 and 5 are in the table for data type 2, and 99 is not.
    auto reply = rig.ask2(getParameters(2, {3, 4, 5, 99}));
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(reply->valid);
    EXPECT_EQ(reply->opcode, 0x43);
    EXPECT_EQ(reply->productId, 5);
    EXPECT_EQ(reply->serialNo, 0x12345u);
    auto values = valuesOf(*reply);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->getString(3), "Sim Interface");
    // The serial text is the serial number 0x12345 written as eight hex digits.
    EXPECT_EQ(values->getString(4), "00012345");
    EXPECT_EQ(values->values.at(5), (std::vector<uint8_t>{1, 4, 2, 0}));
    EXPECT_EQ(values->values.count(99), 0u); // unknown ids are left out
}

TEST_P(SimOverTransport, AnswersFirstGenerationCommandsFromItsCommandTable)
{
    Rig rig(GetParam());
    // Command 40 07 with payload 1 asks for info item 1; the reply command is one above the
    // request's, and its data starts with the id followed by the text.
    auto reply = rig.ask(gen1Request(0x4007, {1}));
    ASSERT_NE(reply, nullptr);
    const SysEx1Message info(*reply);
    EXPECT_EQ(info.command, 8);
    EXPECT_EQ(info.data, textBytes(std::string("\x01") + "Simulated Interface"));

    // The mode request takes no payload and is answered with the two bytes 0 and 1.
    auto mode = rig.ask(gen1Request(0x4001, {}));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(SysEx1Message(*mode).data, (std::vector<uint8_t>{0, 1}));
}

INSTANTIATE_TEST_SUITE_P(Transports, SimOverTransport, ::testing::Values(Transport::Usb, Transport::Network));

TEST(SimulatedInterface, WritesParametersAndRunsCommands)
{
    Rig rig;
    struct Case
    {
        std::shared_ptr<SysExMessage> request;
        uint8_t expectedError;
    };
    // Each write or command must get opcode 0x40 with the expected error code, where 0 means it
    // took effect.
    const Case cases[] = {
        {setParameter(2, 64, textBytes("Stage Left")), 0},
        {setParameter(2, 3, textBytes("renamed")), 2}, // model text is read-only
        {setParameter(2, 90, {1}), 1},                 // no such parameter
        {command(0x0201), 0},                          // restart into the boot loader
        {command(0x7F7F), 1},                          // no such command
    };
    for (const auto& testCase : cases)
    {
        auto reply = rig.ask2(testCase.request);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->opcode, 0x40);
        EXPECT_EQ(reply->errorCode, testCase.expectedError);
    }
    // The snapshot reads back the state: only the accepted writes changed it, and the accepted
    // command left the device in boot-loader mode with one restart recorded.
    const auto state = rig.sim.snapshot();
    EXPECT_EQ(state.deviceName, "Stage Left");
    EXPECT_EQ(state.modelText, "Sim Interface");
    EXPECT_EQ(state.mode, CorvaneDevice::DeviceMode::Bootloader);
    EXPECT_EQ(state.restarts, (std::vector<std::string>{"bootloader"}));
}

TEST(SimulatedInterface, RefusesPortNamesBeyondItsStatedLimitAndKeepsOtherTextsWhole)
{
    Rig rig;
    // Builds a write for data type 6 with argument 5 set to 1, giving id a text of length bytes of
    // 'n'.
    auto portText = [](uint8_t id, size_t length) {
        auto message = gen2Request(0x10, 6, {{5, 1}});
        auto values = std::make_shared<DataBlockParmVal>();
        values->values[id] = std::vector<uint8_t>(length, 'n');
        message->blocks[3] = values;
        return message;
    };
    struct Case
    {
        uint8_t id;
        size_t length;
        uint8_t expectedError;
    };
    const Case cases[] = {
        {10, 24, 0}, {10, 25, 3}, {11, 40, 3}, {30, 25, 3}, {31, 25, 3}, // port names: up to 24
        {50, 40, 0}, {57, 60, 0}, {46, 32, 0},                             // session names, USB serial
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.length));
        auto reply = rig.ask2(portText(c.id, c.length));
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->opcode, 0x40);
        EXPECT_EQ(reply->errorCode, c.expectedError);
    }
    // The limit is the one the interface states.
    rig.sim.withState([](Sim::SimState& s) { s.setGen2(5, {}, 7, {0x40}); });
    auto reply = rig.ask2(portText(11, 40));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->errorCode, 0);
}

TEST(SimulatedInterface, AnswersTheUserValueMostSignificantGroupFirst)
{
    Rig rig;
    // Eleven bytes are written: a leading 00 01, then nine bytes 1 to 9.
    ASSERT_NE(rig.ask2(setParameter(2, 65, {0x00, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9})), nullptr);
    auto reply = rig.ask2(getParameters(2, {65}));
    ASSERT_NE(reply, nullptr);
    ASSERT_NE(valuesOf(*reply), nullptr);
    // The first two bytes come back as written and the nine after them reversed, 9 down to 1.
    EXPECT_EQ(valuesOf(*reply)->values.at(65), (std::vector<uint8_t>{0x00, 0x01, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(SimulatedInterface, NewParametersAndCommandsAreTableRows)
{
    Rig rig;
    rig.sim.withState([](Sim::SimState& s) {
        // Adds parameter 7 of data type 6 with value 11 22, reachable only with argument 1 set to
        // 2.
        s.setGen2(6, {{1, 2}}, 7, {0x11, 0x22}, true); // port 2's parameter 7
        // A new first-generation row for 40 50 whose answer is 1 followed by the request's first
        // payload byte.
        s.gen1Commands[0x4050] = {[](Sim::SimState&, const std::vector<uint8_t>& payload) {
                                      return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{1, payload.at(0)});
                                  },
                                  std::nullopt};
    });
    auto reply = rig.ask2(getParameters(6, {7}, {{1, 2}}));
    ASSERT_NE(reply, nullptr);
    ASSERT_NE(valuesOf(*reply), nullptr);
    EXPECT_EQ(valuesOf(*reply)->values.at(7), (std::vector<uint8_t>{0x11, 0x22}));

    // With argument 1 set to 3 the row does not match, so the answer is an acknowledgement, opcode
    // 0x40, not values.
    auto other = rig.ask2(getParameters(6, {7}, {{1, 3}})); // another port has none
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->opcode, 0x40);

    auto gen1 = rig.ask(gen1Request(0x4050, {9}));
    ASSERT_NE(gen1, nullptr);
    // The reply command 0x51 is one above the request's 0x50, and the data is 1 and the sent 9.
    EXPECT_EQ(SysEx1Message(*gen1).command, 0x51);
    EXPECT_EQ(SysEx1Message(*gen1).data, (std::vector<uint8_t>{1, 9}));
}

TEST(SimulatedInterface, SilentLateErrorAndMalformedAnswers)
{
    Rig rig;

    // Each queued behaviour applies to one following request, in queue order; silent sends
    // nothing, so the 200ms wait returns null.
    rig.sim.queueBehaviour(Sim::SimBehaviour::silent());
    EXPECT_EQ(rig.ask(getParameters(2, {3}), 200ms), nullptr);

    rig.sim.queueBehaviour(Sim::SimBehaviour::late(150ms));
    const auto start = std::chrono::steady_clock::now();
    auto late = rig.ask2(getParameters(2, {3}));
    ASSERT_NE(late, nullptr);
    // The late reply must take at least its 150ms delay.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_EQ(late->opcode, 0x43);

    // The error behaviour replaces the values with an acknowledgement carrying code 6.
    rig.sim.queueBehaviour(Sim::SimBehaviour::error(6));
    auto refused = rig.ask2(getParameters(2, {3}));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->opcode, 0x40);
    EXPECT_EQ(refused->errorCode, 6);

    rig.sim.queueBehaviour(Sim::SimBehaviour::malformed());
    // The malformed second-generation reply still arrives but fails to parse.
    auto torn = rig.ask2(getParameters(2, {3}));
    ASSERT_NE(torn, nullptr);
    EXPECT_FALSE(torn->valid);

    rig.sim.queueBehaviour(Sim::SimBehaviour::malformed());
    auto shortGen1 = rig.ask(gen1Request(0x4007, {1}));
    ASSERT_NE(shortGen1, nullptr);
    // A normal answer to 40 07 with item 1 holds 20 bytes: the id and the 19 characters of the
    // name, so anything shorter shows that the reply was cut.
    EXPECT_LT(SysEx1Message(*shortGen1).data.size(), 20u);

    // After the queued behaviours the standing one (answer) applies again.
    auto normal = rig.ask2(getParameters(2, {3}));
    ASSERT_NE(normal, nullptr);
    EXPECT_TRUE(normal->valid);
}

TEST(SimulatedInterface, ParsesRequestBytesAndDeliversUnsolicitedMessages)
{
    Rig rig;
    std::promise<uint32_t> notified;
    auto notification = notified.get_future();
    // The handler is tied to transaction id 0x3F01, so it fires only for the unsolicited message
    // carrying that id.
    rig.device->setNotificationHandler(0x3F01, [&](std::shared_ptr<SysExMessage> message) {
        notified.set_value(message->transactionId);
    });
    SysEx2Message note;
    note.productId = 5;
    note.serialNo = 0x12345;
    note.transactionId = 0x3F01;
    note.opcode = 0x50;
    note.dataType = 2;
    // sendUnsolicited pushes the message to the device without any request, and the promise
    // resolves with its transaction id.
    rig.sim.sendUnsolicited(note.toMidiMessage());
    EXPECT_EQ(within(notification, replyDeadline), std::optional<uint32_t>(0x3F01));

    // A first-generation mode request given as raw bytes: the maker's prefix,
    // product id and serial number 0, transaction id 5, command 40 01, no data.
    std::vector<uint8_t> request{0xF0, LUMARET_MANUFACTURER_ID_0, LUMARET_MANUFACTURER_ID_1, LUMARET_MANUFACTURER_ID_2};
    const auto rest = hex("7E 00 00 00 00 00 00 00 00 05 40 01 00 00");
    request.insert(request.end(), rest.begin(), rest.end());
    // The checksum covers the bytes after 7E; here they sum to 0x05 + 0x40 + 0x01 = 70, so the
    // check byte is (0 - 70) & 0x7F = 58 and the total is a multiple of 128.
    unsigned sum = 0;
    for (std::size_t i = 5; i < request.size(); ++i)
        sum += request[i];
    request.push_back(static_cast<uint8_t>((0u - sum) & 0x7F));
    request.push_back(0xF7);
    std::promise<std::vector<uint8_t>> answered;
    auto answer = answered.get_future();
    // The transaction handler is registered for id 5, the id in the raw request, and captures the
    // reply data.
    rig.device->setTransactionHandler(
        [&](std::shared_ptr<SysExMessage> reply) { answered.set_value(reply->data); }, 5);
    // receive feeds the raw bytes straight into the simulator; the answer must be the same 0 1 as
    // a mode request built by the helper.
    rig.sim.receive(request);
    EXPECT_EQ(within(answer, replyDeadline), std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{0, 1}));
}
