/*
 * Checks that SysExMessage reads the header fields of both protocol generations from a framed MIDI
 * message, and that SysEx1Message and SysEx2Message accept only a valid base message of their own
 * generation. The support fixtures build frames from hex text, turn bytes into MIDI messages and
 * back, and render bytes as hex so wire forms can be compared as strings. Malformed, truncated and
 * foreign frames must come out not valid, with empty data. Neither generation class may then
 * accept them.
 */
#include "device/sysex/SysEx1Message.h"
#include "device/sysex/SysEx2Message.h"
#include "device/sysex/SysExMessage.h"

#include "support/SysExFixtures.h"

#include <gtest/gtest.h>

using namespace Corvane;

namespace
{

// Product 5, serial 1, transaction 3, command 40 10, data 01 02.
constexpr const char* resetRequest = "00 05 00 00 00 00 01 00 03 40 10 00 02 01 02 22";
// The same with the reply command 00 02.
constexpr const char* reply = "00 05 00 00 00 00 01 00 03 00 02 00 02 01 02 70";
// Second generation: product 5, serial 1, session 0x123, transaction 7, a
// RetParmVal body with parameter 19 = 01 00 and parameter 1 = 05.
constexpr const char* retParmVal =
    "00 05 00 00 00 00 01 00 00 02 23 00 00 00 07 00 0D 43 02 01 0A 03 02 03 01 05 04 13 01 00 4B";

// The first-generation reply has no session field, so sessionId stays 0 there. Only the
// second-generation message fills it.
TEST(SysExMessage, ParsesTheHeaderOfBothGenerations)
{
    const SysExMessage first(midiOf(sysEx1Frame(reply)));
    EXPECT_TRUE(first.valid);
    EXPECT_EQ(first.protocol, SysExProtocol1);
    EXPECT_EQ(first.productId, 5);
    EXPECT_EQ(first.serialNo, 1u);
    EXPECT_EQ(first.transactionId, 3u);
    EXPECT_EQ(first.command, 2);
    EXPECT_EQ(first.sessionId, 0u);
    EXPECT_EQ(hexText(first.data), "01 02");
    // deviceId puts the product id at bit 50 and above and the serial number in the low bits: 5 <<
    // 50 | 1.
    EXPECT_EQ(first.deviceId(), (uint64_t{5} << 50) | 1);

    const SysExMessage second(midiOf(sysEx2Frame(retParmVal)));
    EXPECT_TRUE(second.valid);
    EXPECT_EQ(second.protocol, SysExProtocol2);
    EXPECT_EQ(second.productId, 5);
    EXPECT_EQ(second.serialNo, 1u);
    EXPECT_EQ(second.sessionId, 0x123u);
    EXPECT_EQ(second.transactionId, 7u);
    EXPECT_EQ(second.command, 0);
    // The 0D before the body counts its 13 bytes, and the data holds exactly those bytes, without
    // the trailing checksum.
    EXPECT_EQ(hexText(second.data), "43 02 01 0A 03 02 03 01 05 04 13 01 00");
}

// The command is written as two raw bytes but read back as two 7-bit halves. For example, 0x4010
// goes out as 40 10, and parsing gives 0x40 << 7 | 0x10 = 0x2000 | 0x10 = 0x2010. So a command
// with a high byte of 0x40 or more does not survive a write and read unchanged.
TEST(SysExMessage, FirstGenerationCommandIsWrittenRawAndReadAsFourteenBits)
{
    SysEx1Message request;
    request.productId = 5;
    request.serialNo = 1;
    request.transactionId = 3;
    request.command = 0x4010;
    request.data = {0x01, 0x02};
    EXPECT_EQ(hexText(bytesOf(request.toMidiMessage())), hexText(sysEx1Frame(resetRequest)));

    const SysEx1Message parsed(SysExMessage(midiOf(sysEx1Frame(resetRequest))));
    EXPECT_TRUE(parsed.valid);
    EXPECT_EQ(parsed.command, 0x2010);
}

TEST(SysExMessage, FirstGenerationReplyRoundTripsByteForByte)
{
    const auto wire = sysEx1Frame(reply);
    const SysEx1Message parsed(SysExMessage(midiOf(wire)));
    ASSERT_TRUE(parsed.valid);
    EXPECT_EQ(parsed.protocol, SysExProtocol1);
    // A parsed reply must encode back to exactly the bytes it came from, checksum included.
    EXPECT_EQ(hexText(bytesOf(parsed.toMidiMessage())), hexText(wire));
}

TEST(SysExMessage, MalformedInputIsNotValidAndNeverReadOutside)
{
    // Builds F0, the given prefix bytes, the hex tail and F7, so the manufacturer id and the
    // protocol byte can be varied freely.
    auto withPrefix = [](std::initializer_list<uint8_t> prefix, const char* rest) {
        std::vector<uint8_t> frame{0xF0};
        frame.insert(frame.end(), prefix);
        const auto tail = hex(rest);
        frame.insert(frame.end(), tail.begin(), tail.end());
        frame.push_back(0xF7);
        return frame;
    };
    const auto id = manufacturerId;
    // Flipping the low bit guarantees a first id byte that differs from manufacturerId.
    const uint8_t otherId0 = static_cast<uint8_t>(id[0] ^ 0x01);

    // protocol is the generation still expected to be reported when the prefix was recognised. A
    // frame cut after the header, or one whose length byte (7F 7F or 7F) points past the data,
    // keeps its generation but is not valid.
    const struct
    {
        const char* what;
        std::vector<uint8_t> raw;
        int protocol;
    } cases[] = {
        {"empty SysEx", {}, SysExProtocolNone},
        {"a lone F0", {0xF0}, SysExProtocolNone},
        {"not SysEx", {0x90, 0x3C, 0x40}, SysExProtocolNone},
        {"another maker", withPrefix({otherId0, id[1], id[2], 0x7D}, retParmVal), SysExProtocolNone},
        {"unknown protocol byte", withPrefix({id[0], id[1], id[2], 0x7C}, retParmVal), SysExProtocolNone},
        // Exactly 11 bytes between F0 and F7: the header stops after the serial number.
        {"header cut after serial", sysEx2Frame("00 05 00 00 00 00 01"), SysExProtocol2},
        {"header cut after serial", sysEx1Frame("00 05 00 00 00 00 01"), SysExProtocol1},
        {"fewer than 11 bytes", sysEx2Frame("00 05 00 00 00 00"), SysExProtocolNone},
        {"length beyond the data", sysEx2Frame("00 05 00 00 00 00 01 00 00 02 23 00 00 00 07 00 7F 43 02 4B"),
         SysExProtocol2},
        {"length beyond the data", sysEx1Frame("00 05 00 00 00 00 01 00 03 00 02 7F 7F 01 02 70"), SysExProtocol1},
    };
    for (const auto& c : cases)
    {
        const SysExMessage message(midiOf(c.raw));
        EXPECT_FALSE(message.valid) << c.what;
        EXPECT_EQ(message.protocol, c.protocol) << c.what;
        EXPECT_TRUE(message.data.empty()) << c.what;
        // Each generation class must reject an invalid base message, whichever generation it
        // claims.
        EXPECT_FALSE(SysEx1Message(message).valid) << c.what;
        EXPECT_FALSE(SysEx2Message(message).valid) << c.what;
    }

    // A header that stops right after the serial number still yields the product id and serial
    // number, even though the message is not valid.
    const SysExMessage header(midiOf(sysEx2Frame("00 05 00 00 00 00 01")));
    EXPECT_EQ(header.productId, 5);
    EXPECT_EQ(header.serialNo, 1u);
}

TEST(SysExMessage, EveryTruncationIntoTheDataIsNotValid)
{
    for (const auto* afterPrefix : {reply, retParmVal})
    {
        // The pointer comparison picks the frame builder that matches each message's generation.
        const auto frame = afterPrefix == reply ? sysEx1Frame(afterPrefix) : sysEx2Frame(afterPrefix);
        // Dropping F7 alone leaves the checksum in its place: the data is whole.
        const std::vector<uint8_t> noF7(frame.begin(), frame.end() - 1);
        EXPECT_TRUE(SysExMessage(midiOf(noF7)).valid);
        // With N bytes in the frame, cuts run from 1 to N - 3 bytes. Each cut therefore loses at
        // least F7, the checksum and one data byte.
        for (size_t size = 1; size + 2 < frame.size(); ++size)
        {
            // Cut without F7, and cut with F7 put back, are both incomplete.
            std::vector<uint8_t> cut(frame.begin(), frame.begin() + static_cast<long>(size));
            EXPECT_FALSE(SysExMessage(midiOf(cut)).valid) << "cut to " << size;
            cut.push_back(0xF7);
            EXPECT_FALSE(SysExMessage(midiOf(cut)).valid) << "cut to " << size << " plus F7";
        }
    }
}

// Each generation class accepts its own generation's message and rejects the other one, so a
// message cannot be misread across generations.
TEST(SysExMessage, AMessageReadAsTheOtherGenerationIsNotValid)
{
    const SysExMessage first(midiOf(sysEx1Frame(reply)));
    const SysExMessage second(midiOf(sysEx2Frame(retParmVal)));
    ASSERT_TRUE(first.valid);
    ASSERT_TRUE(second.valid);
    EXPECT_FALSE(SysEx2Message(first).valid);
    EXPECT_FALSE(SysEx1Message(second).valid);
    EXPECT_TRUE(SysEx1Message(first).valid);
    EXPECT_TRUE(SysEx2Message(second).valid);
}

TEST(SysExMessage, BaseMessageHasAnEmptyWireForm)
{
    const SysExMessage empty;
    EXPECT_FALSE(empty.valid);
    EXPECT_EQ(empty.protocol, SysExProtocolNone);
    // A message with no content still encodes as a bare SysEx frame of F0 F7.
    EXPECT_EQ(hexText(bytesOf(empty.toMidiMessage())), "F0 F7");
    EXPECT_EQ(SysExMessage().deviceId(), 0u);
}

} // namespace
