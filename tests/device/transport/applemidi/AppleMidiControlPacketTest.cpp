/*
 * Checks the control-packet codec of the session protocol. It covers the exact bytes written for
 * invitation, accept, reject, end-of-session, sync and receiver-feedback packets, the parser
 * reading back what was written, how it bounds and cleans peer names, and which inputs it reports
 * as truncated or invalid.
 */
#include "device/transport/applemidi/AppleMidiControlPacket.h"

#include "support/AppleMidiFakes.h"

#include <gtest/gtest.h>

using namespace appleMidi;
using appleMidiTest::hex;
using appleMidiTest::toHex;

TEST(AppleMidiControlPacketTest, WritesEveryPacketAsOnTheWire)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> written;
        std::string expected;
    };
    std::vector<Case> cases;
    // Runs each writer into a fresh buffer and keeps the bytes with their expected hex. Both sides
    // are compared as hex text, which gives readable diffs.
    auto add = [&](const char* what, auto write, const std::string& expected) {
        std::vector<uint8_t> out;
        write(out);
        cases.push_back({what, out, expected});
    };
    // IN, OK and NO share one layout: signature and command, version 2, token, SSRC, then the name
    // and a NUL. An empty name leaves only the NUL.
    add("IN", [](auto& out) { appendInvitationPacket(out, ControlCommand::Invitation, 0x01020304, 11, "Desk"); },
        "FFFF494E 00000002 01020304 0000000B 4465736B 00");
    add("OK", [](auto& out) { appendInvitationPacket(out, ControlCommand::Accept, 0xA0B0C0D0, 12, "x"); },
        "FFFF4F4B 00000002 A0B0C0D0 0000000C 78 00");
    add("NO", [](auto& out) { appendInvitationPacket(out, ControlCommand::Reject, 2, 11, ""); },
        "FFFF4E4F 00000002 00000002 0000000B 00");
    add("IN with a name of 30 characters keeps 24",
        [](auto& out) { appendInvitationPacket(out, ControlCommand::Invitation, 2, 11, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"); },
        "FFFF494E 00000002 00000002 0000000B 4142434445464748494A4B4C4D4E4F505152535455565758 00");
    // BY carries version 2, a zero token and the SSRC, with no name.
    add("BY", [](auto& out) { appendEndSessionPacket(out, 0x0000000B); }, "FFFF4259 00000002 00000000 0000000B");
    // CK holds the SSRC, a count, three padding bytes and three 64-bit timestamps. RS holds the
    // SSRC, a 16-bit sequence and two zero bytes.
    add("CK", [](auto& out) { appendSyncPacket(out, 11, 1, {0x1122334455667788ull, 2, 0}); },
        "FFFF434B 0000000B 01 000000 1122334455667788 0000000000000002 0000000000000000");
    add("RS", [](auto& out) { appendReceiverFeedbackPacket(out, 11, 0xFFFE); }, "FFFF5253 0000000B FFFE 0000");
    for (const auto& c : cases)
        EXPECT_EQ(toHex(c.written), toHex(hex(c.expected))) << c.what;
}

TEST(AppleMidiControlPacketTest, ReadsWhatItWrites)
{
    std::vector<uint8_t> bytes;
    appendSyncPacket(bytes, 0xCAFEF00D, 2, {1, 2, 3});
    auto r = parseControlPacket(bytes);
    ASSERT_EQ(r.status, ControlParseStatus::Ok);
    // A sync packet is consumed whole: 4 + 4 + 1 + 3 + 3 × 8 = 36 bytes.
    EXPECT_EQ(r.consumed, 36u);
    EXPECT_EQ(r.packet.command, ControlCommand::Sync);
    EXPECT_EQ(r.packet.ssrc, 0xCAFEF00Du);
    EXPECT_EQ(r.packet.count, 2);
    EXPECT_EQ(r.packet.timestamps, (std::array<uint64_t, 3>{1, 2, 3}));

    bytes.clear();
    appendInvitationPacket(bytes, ControlCommand::Accept, 0x10, 0x20, "Studio Rack");
    r = parseControlPacket(bytes);
    ASSERT_EQ(r.status, ControlParseStatus::Ok);
    EXPECT_EQ(r.packet.command, ControlCommand::Accept);
    EXPECT_EQ(r.packet.token, 0x10u);
    EXPECT_EQ(r.packet.ssrc, 0x20u);
    EXPECT_EQ(r.packet.name, "Studio Rack");
    EXPECT_EQ(r.consumed, bytes.size());
}

TEST(AppleMidiControlPacketTest, NamesAreBoundedAndSafeToLog)
{
    // 30 name bytes without NUL, then a name with a line feed and a NUL
    // followed by more bytes.
    auto r = parseControlPacket(hex("FFFF494E 00000002 00000002 0000000B" + std::string(60, '4')));
    ASSERT_EQ(r.status, ControlParseStatus::Ok);
    EXPECT_EQ(r.packet.name, std::string(24, 'D'));
    r = parseControlPacket(hex("FFFF494E 00000002 00000002 0000000B 41 0A 42 00 43 44"));
    ASSERT_EQ(r.status, ControlParseStatus::Ok);
    // The line feed becomes '?' and the name ends at the NUL, yet the IN still consumes all 22
    // bytes.
    EXPECT_EQ(r.packet.name, "A?B");
    EXPECT_EQ(r.consumed, 22u) << "IN and OK take the whole datagram";
    r = parseControlPacket(hex("FFFF4E4F 00000002 00000002 0000000B 41 00 FFFF4259"));
    ASSERT_EQ(r.status, ControlParseStatus::Ok);
    // A NO stops after its NUL, 16 + 2 = 18 bytes, leaving the trailing bytes unconsumed.
    EXPECT_EQ(r.consumed, 18u) << "NO ends at its NUL";
}

TEST(AppleMidiControlPacketTest, RefusesWhatIsNoControlPacket)
{
    struct Case
    {
        const char* bytes;
        ControlParseStatus status;
    };
    // Prefixes of a real signature are Truncated, but 0000 is Invalid at only two bytes, so a
    // signature mismatch is reported before any length shortfall. An unknown command, a version
    // other than 2 and a CK count of 3 are Invalid. A header or body cut short is Truncated.
    const Case cases[] = {
        {"", ControlParseStatus::Truncated},
        {"FF", ControlParseStatus::Truncated},
        {"FFFF49", ControlParseStatus::Truncated},
        {"FFFE494E 00000002 00000002 0000000B 00", ControlParseStatus::Invalid},
        {"0000", ControlParseStatus::Invalid},
        {"FFFF5858 00000002 00000002 0000000B", ControlParseStatus::Invalid},
        {"FFFF494E 00000003 00000002 0000000B 00", ControlParseStatus::Invalid},
        {"FFFF4259 00000001 00000000 0000000B", ControlParseStatus::Invalid},
        {"FFFF494E 00000002 00000002 0000", ControlParseStatus::Truncated},
        {"FFFF434B 0000000B 03 000000 0000000000000001 0000000000000002 0000000000000003",
         ControlParseStatus::Invalid},
        {"FFFF434B 0000000B 00 000000 00000000000000", ControlParseStatus::Truncated},
        {"FFFF5253 0000000B 0001", ControlParseStatus::Truncated},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseControlPacket(hex(c.bytes)).status, c.status) << c.bytes;
}
