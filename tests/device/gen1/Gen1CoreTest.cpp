#include "Gen1Fixture.h"

using namespace Corvane;

namespace
{
// A received first-generation message: header of product 1, serial 2,
// transaction 3, then the given command bytes and payload.
std::shared_ptr<SysExMessage> received(const std::string& commandBytes, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes{0xF0, LUMARET_MANUFACTURER_ID_0, LUMARET_MANUFACTURER_ID_1, LUMARET_MANUFACTURER_ID_2,
                               0x7E};
    for (uint8_t b : hex("00 01 00 00 00 00 02 00 03"))
        bytes.push_back(b);
    for (uint8_t b : hex(commandBytes))
        bytes.push_back(b);
    bytes.push_back(static_cast<uint8_t>(payload.size() >> 7));
    bytes.push_back(static_cast<uint8_t>(payload.size() & 0x7F));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    bytes.push_back(0x00); // checksum, not verified
    bytes.push_back(0xF7);
    return std::make_shared<SysExMessage>(juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size())));
}
} // namespace

TEST(SysEx1Core, CastReplyLogsAWrongReplyNumberAndKeepsTheMessage)
{
    LogCapture logs;
    auto reply = SysEx1Device::castReply(received("40 08", hex("05 31 2E 32")), 8);
    EXPECT_EQ(reply->command, 0x2008);
    EXPECT_EQ(hexText(reply->data), "05 31 2E 32");
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Unexpected return command: 8200"));

    logs.clear();
    auto right = SysEx1Device::castReply(received("00 08", hex("05")), 8);
    EXPECT_EQ(right->command, 8);
    EXPECT_EQ(right->transactionId, 3u);
    EXPECT_FALSE(logs.hasFragment(LogLevel::ERROR, "Unexpected"));
}

TEST_F(Gen1Test, GetReplyWithAnotherNumberIsDecodedAllTheSame)
{
    // An acknowledgement with error code 0 where the MIDI information was
    // expected: logged, then decoded, and too short for the record.
    next(SimBehaviour::error(0));
    auto future = device().GetMIDIInfo();
    ASSERT_EQ(future.wait_for(testDeadline), std::future_status::ready);
    EXPECT_THROW(future.get(), ShortReplyError);
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Unexpected return command: 15"));

    // A reply of the right layout under another number is taken.
    set([](SimState& s) { s.gen1Commands[0x4022].replyCommand = 0x30; });
    EXPECT_EQ(wait(device().GetMIDIPortInfo(2)).name, "Port 2");
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Unexpected return command: 48"));
}

TEST_F(Gen1Test, RequestsGoOutWithTheirCommandBytesAndConsecutiveIds)
{
    wait(device().GetMIDIInfo());
    wait(device().GetMIDIPortInfo(3));
    const auto frames = sentFrames();
    ASSERT_EQ(frames.size(), 2u);
    // After F0, the maker's id and 7E: product 00 00, serial 00 00 00 00 00,
    // transaction id, command 40 nn, length, payload; then checksum and F7.
    EXPECT_EQ(hexText(std::vector<uint8_t>(frames[0].begin() + 5, frames[0].end() - 2)),
              "00 00 00 00 00 00 00 00 01 40 20 00 00");
    EXPECT_EQ(hexText(std::vector<uint8_t>(frames[1].begin() + 5, frames[1].end() - 2)),
              "00 00 00 00 00 00 00 00 02 40 22 00 02 00 03");
}

TEST_F(Gen1Test, WaitingOperationsGiveUpAfterHalfASecond)
{
    next(SimBehaviour::late(std::chrono::milliseconds(700)));
    const auto start = std::chrono::steady_clock::now();
    auto future = api().PortCount();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(future.get(), 0);
    EXPECT_GE(took, std::chrono::milliseconds(480));
    EXPECT_LT(took, std::chrono::milliseconds(690));
    EXPECT_EQ(logs.count(LogLevel::TRACE, "Entering"), 1);
    EXPECT_EQ(logs.count(LogLevel::TRACE, "Returning"), 1);
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout waiting for GetMIDIInfo"));
    // The late reply still comes; the next read is answered normally.
    EXPECT_EQ(wait(api().PortCount()), 8);
}

TEST_F(Gen1Test, SetRepliesOfAnyKindButAnErrorAreSuccess)
{
    const struct
    {
        SimBehaviour behaviour;
        bool result;
    } cases[] = {
        {SimBehaviour::answer(), true},
        {SimBehaviour::malformed(), true}, // a torn acknowledgement still answers the request
        {SimBehaviour::error(0), true},
        {SimBehaviour::error(7), false},
    };
    SysEx1Device::MidiPortDetail detail;
    detail.portId = 1;
    detail.detailType = 2;
    for (const auto& c : cases)
    {
        next(c.behaviour);
        EXPECT_EQ(wait(device().SetMIDIPortDetail(detail)), c.result) << int(c.behaviour.kind);
    }
    // A reply of another kind altogether, empty, is success as well.
    answerWith(0x2B, {});
    EXPECT_TRUE(wait(device().SetMIDIPortDetail(detail)));
}

TEST(SysEx1Core, CacheLookupOfAnotherAlternativeFindsNothing)
{
    ParameterCache cache;
    cache.store(0x00CF, 0, 3, 7);
    EXPECT_FALSE(cache.getString(0x00CF, 0, 3));
    cache.store(0x00CF, 0, 3, std::string("unit-hi"));
    EXPECT_EQ(cache.getString(0x00CF, 0, 3), "unit-hi");
    EXPECT_FALSE(cache.getString(0x00CF, 0, 4));
}

namespace
{
// A device whose transceiver has been switched to firmware-uploader mode, as
// a firmware upload does.
class UploadingDevice : public SysEx1Device
{
public:
    using SysEx1Device::SysEx1Device;
    void startUploading() { enterFirmwareUploaderMode(); }
};
} // namespace

TEST(SysEx1Core, RequestsHeldBackDuringAFirmwareUploadTimeOut)
{
    LogCapture logs;
    Sim::SimulatedInterface sim;
    auto device = std::make_shared<UploadingDevice>(sim.makeInputPort(), sim.makeOutputPort(), "sim", 0, 1);
    sim.attach(device);
    device->startUploading();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device->PortType(1).get(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(480));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout waiting for GetMIDIPortDetail"));
    EXPECT_EQ(sim.requestCount(), 0u);
}
