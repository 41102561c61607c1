// Byte layouts of the first-generation hardware block and failover state
// byte, checked against readable fixtures without an interface.

#include "support/Hex.h"

#include "device/gen1/HardwareWire.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Corvane;
using R = SysEx1HardwareRecords;

namespace
{
// Bytes 0 to 20 of a block reply: 01 03 00, words 0x1234 and 0x0567, bytes
// 11 13 22 33, trigger mode 4, levels and channels 2 and 3 / 1 and 16,
// time-outs 300 and 16383, then the recovery mode.
const std::string blockHead = "01 03 00 24 34 0A 67 11 13 22 33 04 02 03 02 2C 01 10 7F 7F";

// The ReplyReader carries the command name used in error texts. Decoding throws ShortReplyError
// when the bytes run out, as the short-reply test shows.
R::HardwareParm decodeBlock(const std::string& fixture)
{
    const auto bytes = hex(fixture);
    ReplyReader reader(bytes, "GetHardwareParm");
    return HardwareWire::decodeHardwareParm(reader);
}

R::HardwareValue decodeValue(const std::string& fixture)
{
    const auto bytes = hex(fixture);
    ReplyReader reader(bytes, "GetHardwareValue");
    return HardwareWire::decodeHardwareValue(reader);
}

// These values match blockHead's bytes 0 to 19, and the recovery fields keep their defaults, so
// this block equals the decode of blockHead followed by mode 00.
R::HardwareParm sampleBlock()
{
    R::HardwareParm parm;
    parm.opaqueWord1 = 0x1234;
    parm.opaqueWord2 = 0x0567;
    parm.opaqueByte1 = 0x11;
    parm.failoverFlags = 0x13;
    parm.opaqueByte2 = 0x22;
    parm.opaqueByte3 = 0x33;
    parm.triggerMode = 4;
    parm.audioTriggerLevel = 2;
    parm.audioTriggerChannel = 3;
    parm.audioTimeout = 300;
    parm.midiTriggerLevel = 1;
    parm.midiTriggerChannel = 16;
    parm.midiTimeout = 16383;
    return parm;
}
} // namespace

TEST(Gen1HardwareWire, BlockRepliesDecodeEveryField)
{
    R::HardwareParm expected = sampleBlock();
    expected.midiRecoveryMode = 2;
    expected.recoveryFlags = 0x48;
    expected.recoveryChannels = 0xFFFF;
    expected.recoveryPorts = {1, 9, 10, 11, 12, 48};
    // After mode 02 come the flags 48, the channels 03 7F 7F (3 * 16384 + 127 * 128 + 127 =
    // 65535), the count 0C and the map. In the map, 01 gives port 1, 0F in byte 2 gives ports 9 to
    // 12, and 08 in byte 11 gives port 48.
    EXPECT_EQ(decodeBlock(blockHead + " 02 48 03 7F 7F 0C 01 00 0F 00 00 00 00 00 00 00 00 08"), expected);
}

TEST(Gen1HardwareWire, PortMapsTable)
{
    const struct
    {
        const char* map;
        std::vector<int32_t> ports;
    } cases[] = {
        {"00 00 0F", {9, 10, 11, 12}},
        {"70", {}},
        {"01 00 00 00 00 00 00 00 00 00 00 08", {1, 48}},
        {"", {}},
        {"7F 02", {1, 2, 3, 4, 6}},
    };
    for (const auto& c : cases)
    {
        // Only bits 0 to 3 of each map byte count, four ports per byte. 70 therefore gives no
        // ports, 7F gives ports 1 to 4, and 02 in byte 1 gives port 6.
        EXPECT_EQ(HardwareWire::portsOfMap(hex(c.map)), c.ports) << c.map;
        // The count byte is taken from the map's length, so the empty map is sent as count 00
        // followed by no map bytes.
        const auto count = hexText({static_cast<uint8_t>(hex(c.map).size())});
        EXPECT_EQ(decodeBlock(blockHead + " 01 00 00 00 00 " + count + " " + c.map).recoveryPorts, c.ports) << c.map;
    }
    // Order and repeats do not matter; the map has room for 12 bytes.
    EXPECT_EQ(hexText(HardwareWire::portMap({48, 1})), "01 00 00 00 00 00 00 00 00 00 00 08");
    EXPECT_EQ(hexText(HardwareWire::portMap({5, 1, 5})), "01 01 00 00 00 00 00 00 00 00 00 00");
}

TEST(Gen1HardwareWire, RecoveryOffEndsTheReplyAtItsModeByte)
{
    // Whatever follows byte 20 is not read: the recovery fields stay 0.
    R::HardwareParm expected = sampleBlock();
    // A mode of 00 ends decoding, so even the trailing recovery-like bytes in the next fixture
    // leave the fields at zero.
    EXPECT_EQ(decodeBlock(blockHead + " 00"), expected);
    EXPECT_EQ(decodeBlock(blockHead + " 00 48 03 7F 7F 01 0F"), expected);
}

TEST(Gen1HardwareWire, ShortRepliesFailInsteadOfReadingZeros)
{
    // Each fixture stops partway through a field the decoder needs. The last one carries eleven of
    // the twelve map bytes its count announces.
    const std::string cases[] = {
        "",
        "01 03 00",
        "01 03 00 24 34 0A 67 11 13 22 33 04 02 03 02 2C 01 10 7F", // byte 19 missing
        blockHead,                                                   // recovery mode missing
        blockHead + " 01",
        blockHead + " 01 48 03 7F",       // channels cut
        blockHead + " 01 48 03 7F 7F",    // map count missing
        blockHead + " 01 48 03 7F 7F 0C", // map announced, not carried
        blockHead + " 01 48 03 7F 7F 0C 01 00 00 00 00 00 00 00 00 00 00",
    };
    for (const auto& fixture : cases)
        EXPECT_THROW(decodeBlock(fixture), ShortReplyError) << fixture;

    // A state reply needs five bytes, so four bytes or none both fail.
    EXPECT_THROW(decodeValue("01 03 00 03"), ShortReplyError);
    EXPECT_THROW(decodeValue(""), ShortReplyError);
}

TEST(Gen1HardwareWire, StateBytesTable)
{
    const struct
    {
        const char* reply;
        bool alarm;
        bool armed;
    } replies[] = {
        {"01 03 00 03 03", true, true},
        {"01 03 00 03 02", true, false},
        {"01 03 00 03 01", false, true},
        {"01 03 00 03 00 7F", false, false},
    };
    // In byte 4, bit 0x02 is the alarm and bit 0x01 is armed. Bytes after it are ignored, as the
    // trailing 7F shows.
    for (const auto& c : replies)
        EXPECT_EQ(decodeValue(c.reply), (R::HardwareValue{c.alarm, c.armed})) << c.reply;

    EXPECT_EQ(hexText(HardwareWire::hardwareValuePayload(true, false)), "01 03 00 03 02");
    EXPECT_EQ(hexText(HardwareWire::hardwareValuePayload(false, true)), "01 03 00 03 01");
    EXPECT_EQ(hexText(HardwareWire::hardwareValuePayload(true, true)), "01 03 00 03 03");
    EXPECT_EQ(hexText(HardwareWire::hardwareValuePayload(false, false)), "01 03 00 03 00");
}

TEST(Gen1HardwareWire, BlockWritesCarryThirtyEightBytes)
{
    R::HardwareParm parm = sampleBlock();
    parm.audioTimeout = 16363;
    parm.recoveryChannels = 0xFFFF;
    parm.recoveryFlags = 0xC8; // one byte carries bits 0 to 6
    parm.recoveryPorts = {48, 1};
    const auto payload = HardwareWire::hardwareParmPayload(parm);
    // 38 bytes = 20 head bytes + the mode + the flags + 3 channel bytes + the count + 12 map
    // bytes.
    ASSERT_EQ(payload.size(), 38u);
    // The timeout 16363 goes out as 7F 6B (127 * 128 + 107). The flags 0xC8 go out as 48, with bit
    // 7 dropped.
    EXPECT_EQ(hexText(payload), "01 03 00 24 34 0A 67 11 13 22 33 04 02 03 7F 6B 01 10 7F 7F 00 48 03 7F 7F 0C "
                                "01 00 00 00 00 00 00 00 00 00 00 08");

    // Recovery off: the recovery fields still go out, as held.
    const auto off = HardwareWire::hardwareParmPayload(sampleBlock());
    // Bytes from offset 20 on are the mode, the recovery fields and the map. Here they are all
    // zero apart from the map count 0C.
    EXPECT_EQ(hexText(std::vector<uint8_t>(off.begin() + 20, off.end())),
              "00 00 00 00 00 0C 00 00 00 00 00 00 00 00 00 00 00 00");

    // A decoded block goes back byte for byte.
    const std::string reply = blockHead + " 01 05 01 00 03 0C 05 00 00 00 00 00 00 00 00 00 00 00";
    // Encoding the decoded reply reproduces the reply exactly, including the opaque bytes.
    EXPECT_EQ(hexText(HardwareWire::hardwareParmPayload(decodeBlock(reply))), reply);
}

TEST(Gen1HardwareWire, RecoveryPortsOutsideTheMapAreRefused)
{
    // Ports 0, -1, 49 and 1000 each lie outside 1 to 48. Building the payload throws
    // std::invalid_argument, and isRecoveryPort agrees with that check.
    for (int port : {0, -1, 49, 1000})
    {
        R::HardwareParm parm = sampleBlock();
        parm.recoveryPorts = {1, port};
        EXPECT_THROW(HardwareWire::hardwareParmPayload(parm), std::invalid_argument) << port;
        EXPECT_FALSE(HardwareWire::isRecoveryPort(port)) << port;
    }
    EXPECT_TRUE(HardwareWire::isRecoveryPort(1));
    EXPECT_TRUE(HardwareWire::isRecoveryPort(48));
}
