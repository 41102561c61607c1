/*
 * Tests the RTP-MIDI payload code: writing packets with their command-section header, reading
 * command lists, skipping the recovery journal, dropping malformed packets whole, and splitting
 * long SysEx into segments that the reassembler joins again. Most parsing cases go through
 * commandsOf. It reads each packet two ways: by walking the parsed result with a visitor, and
 * through the parse overload that fills a command vector. It then checks that both ways agree.
 * Segmenting tests build messages with sysEx, pass each segment through appendRtpMidiPacket and
 * parseRtpMidiPacket, and feed the parsed command to RtpMidiSysExReassembler.
 */
#include "device/transport/applemidi/RtpMidiPayload.h"
#include "device/transport/applemidi/RtpMidiSysExReassembler.h"

#include "support/AppleMidiFakes.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace appleMidi;
using appleMidiTest::hex;
using appleMidiTest::toHex;

namespace
{

// Turns each visited command back into hex text, so tests can compare command lists as plain
// strings.
class Collect final : public RtpMidiCommandVisitor
{
public:
    void command(uint8_t runningStatus, std::span<const uint8_t> bytes) override
    {
        std::vector<uint8_t> c;
        // A nonzero runningStatus means the command came without a status byte of its own. Putting
        // it back in front makes the data 3E40 that follows 903C40 read as 90 3E 40.
        if (runningStatus)
            c.push_back(runningStatus);
        c.insert(c.end(), bytes.begin(), bytes.end());
        commands.push_back(toHex(c));
    }
    std::vector<std::string> commands;
};

// The commands of a packet, read both ways: parsed and then walked, and
// kept from the one walk that checks the packet. Both must agree.
std::vector<std::string> commandsOf(const std::vector<uint8_t>& bytes, RtpMidiParseStatus expected = RtpMidiParseStatus::Ok)
{
    const auto packet = parseRtpMidiPacket(bytes);
    EXPECT_EQ(packet.status, expected);
    Collect collect;
    forEachRtpMidiCommand(packet, collect);

    // If the parse appended to the vector instead of replacing its contents, this extra 90 entry
    // would make the kept list differ from the walked one.
    std::vector<RtpMidiCommand> kept = {{0x90, {}}}; // emptied by the parse
    const auto once = parseRtpMidiPacket(bytes, kept);
    // Status and consumed size must also match, so both overloads are held to the same packet
    // boundary.
    EXPECT_EQ(once.status, packet.status);
    EXPECT_EQ(once.size, packet.size);
    Collect keptCollect;
    for (const auto& command : kept)
        keptCollect.command(command.runningStatus, command.bytes);
    EXPECT_EQ(keptCollect.commands, collect.commands);
    return collect.commands;
}

// Builds a SysEx of size bytes: F0, a body, then F7. It needs a size of at least 2; with 2 the
// body is empty.
std::vector<uint8_t> sysEx(size_t size)
{
    std::vector<uint8_t> m(size);
    m.front() = 0xF0;
    for (size_t i = 1; i + 1 < size; ++i)
        m[i] = static_cast<uint8_t>((i * 37 + i / 128) & 0x7F);
    m.back() = 0xF7;
    return m;
}

// The header of a packet from SSRC 11 with sequence 1 and timestamp 0.
const std::string rtp = "8061 0001 00000000 0000000B ";

} // namespace

TEST(RtpMidiPayloadTest, WritesHeaderAndSectionLength)
{
    std::vector<uint8_t> out;
    // The header fields are sequence 0x1234, timestamp 0x01020304 and SSRC 11. A 3-byte command
    // gets the one-byte section header 03 right after the 12-byte RTP header.
    appendRtpMidiPacket(out, {0x1234, 0x01020304, 11}, hex("903C40"));
    EXPECT_EQ(toHex(out), toHex(hex("8061 1234 01020304 0000000B 03 903C40")));

    struct Case
    {
        size_t length;
        std::string sectionHeader;
    };
    // Up to 15 bytes, the length fits in one header byte. From 16 on, the header takes two bytes
    // with 0x80 set and a 12-bit length, so 300 = 0x12C is written 81 2C and 4095 = 0xFFF is the
    // largest.
    const Case cases[] = {{0, "00"}, {15, "0F"}, {16, "8010"}, {300, "812C"}, {4095, "8FFF"}};
    for (const auto& c : cases)
    {
        out.clear();
        appendRtpMidiPacket(out, {}, std::vector<uint8_t>(c.length, 0x01));
        const auto header = hex(c.sectionHeader);
        // 12 is the RTP header size, and the section header follows it directly.
        ASSERT_EQ(out.size(), 12 + header.size() + c.length);
        EXPECT_EQ(toHex({out.begin() + 12, out.begin() + 12 + static_cast<long>(header.size())}), toHex(header))
            << c.length;
    }
    // 4096 does not fit in 12 bits, so the writer throws rather than write a packet.
    EXPECT_THROW(appendRtpMidiPacket(out, {}, std::vector<uint8_t>(4096, 1)), std::length_error);
}

TEST(RtpMidiPayloadTest, ReadsCommandLists)
{
    struct Case
    {
        const char* what;
        std::string packet;
        std::vector<std::string> commands;
    };
    // In a one-byte section header, the low four bits are the length. 0x24 sets the Z bit with
    // length 4, so the first command gets a delta time too. A first RTP byte of 0x81 declares one
    // CSRC entry, 0xE1 sets the marker bit, and 0x8012 is a long header with length 18.
    const std::vector<Case> cases = {
        {"one command", rtp + "03 903C40", {"90 3C 40"}},
        {"delta time before the second command", rtp + "07 903C40 00 803C00", {"90 3C 40", "80 3C 00"}},
        {"four-byte delta time", rtp + "09 903C40 81828304 C005", {"90 3C 40", "C0 05"}},
        {"running status gets its status back", rtp + "06 903C40 00 3E40", {"90 3C 40", "90 3E 40"}},
        {"Z: the first command has a delta time too", rtp + "24 00 903C40", {"90 3C 40"}},
        {"a delta time that ends the section", rtp + "03 F8 8182", {"F8"}},
        {"data byte without status is skipped", rtp + "04 05 903C40", {"90 3C 40"}},
        {"system common lengths", rtp + "0A F102 00 F20102 00 F6 00 FE", {"F1 02", "F2 01 02", "F6", "FE"}},
        {"SysEx in one piece", rtp + "05 F0010203F7", {"F0 01 02 03 F7"}},
        {"SysEx segments", rtp + "09 F00102F0 00 F70304F7", {"F0 01 02 F0", "F7 03 04 F7"}},
        {"CSRC entry skipped", "8161 0001 00000000 0000000B 01020304 03 903C40", {"90 3C 40"}},
        {"marker bit ignored", "80E1 0001 00000000 0000000B 01 F8", {"F8"}},
        // Long SysEx is scanned eight bytes at a time; its end may fall anywhere.
        {"long SysEx ending inside a step", rtp + "0C F0 0102030405060708090A F7",
         {"F0 01 02 03 04 05 06 07 08 09 0A F7"}},
        {"long SysEx ending on a step", rtp + "8012 F0 0102030405060708 0102030405060708 F7",
         {"F0 01 02 03 04 05 06 07 08 01 02 03 04 05 06 07 08 F7"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandsOf(hex(c.packet)), c.commands) << c.what;
}

TEST(RtpMidiPayloadTest, SkipsTheJournalToTheNextPacket)
{
    // J set; journal header with Y and A (two channels), a system journal of 4
    // bytes and channel journals of 3 and 5 bytes; then a second packet.
    const auto bytes = hex(rtp + "43 903C40" + " E1 0001 0004 AAAA" + " 000300 000500BBBB" + rtp + "01 F8");
    // The journal bytes are not commands. The parse must step over them and report in size where
    // this packet ends.
    const auto first = parseRtpMidiPacket(bytes);
    ASSERT_EQ(first.status, RtpMidiParseStatus::Ok);
    EXPECT_TRUE(first.journal);
    // 12 header bytes, the section header plus command (1 + 3), the journal header E1 0001 (3),
    // the system journal (4) and the channel journals (3 and 5) add up to 31.
    EXPECT_EQ(first.size, 12u + 4 + 3 + 4 + 3 + 5);
    // Whatever follows first.size must parse on its own as the next packet.
    const std::vector<uint8_t> rest(bytes.begin() + static_cast<long>(first.size), bytes.end());
    EXPECT_EQ(commandsOf(rest), std::vector<std::string>{"F8"});
}

TEST(RtpMidiPayloadTest, DropsMalformedPacketsWhole)
{
    struct Case
    {
        const char* what;
        std::string packet;
    };
    // Each case breaks one length or byte rule: a section, command or SysEx that runs past its
    // section, a status byte inside a command, or an RTP count that runs past the datagram. For
    // the RTP counts, 0x8F61 declares 15 CSRC entries, 0x9061 sets the extension bit, and 0xA061
    // sets padding with a count of 0xFF.
    const std::vector<Case> cases = {
        {"section longer than the datagram", rtp + "05 903C40"},
        {"long section longer than the datagram", rtp + "8FFF 903C40"},
        {"long section header cut short", rtp + "80"},
        {"no section header", rtp},
        {"command longer than its section", rtp + "02 903C40"},
        {"second command longer than its section", rtp + "06 903C40 00 9040"},
        {"SysEx not ended inside its section", rtp + "04 F0010203 F7"},
        {"status byte where data belongs", rtp + "03 90903C"},
        {"real-time byte deep inside a long SysEx", rtp + "8012 F0 0102030405060708 01020304F8060708 F7"},
        {"long SysEx without its end", rtp + "8011 F0 0102030405060708 0102030405060708"},
        {"CSRC entries past the end", "8F61 0001 00000000 0000000B 01"},
        {"extension past the end", "9061 0001 00000000 0000000B 0000FFFF 00"},
        {"padding longer than the packet", "A061 0001 00000000 0000000B 00 FF"},
    };
    // A malformed packet yields no commands at all, not even those that came before the fault.
    for (const auto& c : cases)
        EXPECT_TRUE(commandsOf(hex(c.packet), RtpMidiParseStatus::Malformed).empty()) << c.what;

    // These fail as RTP rather than as MIDI payload, so they get NotRtpMidi instead of Malformed.
    // The second one is shorter than the 12-byte RTP header.
    EXPECT_EQ(parseRtpMidiPacket(hex("FFFF494E 00000002 00000002 0000000B")).status, RtpMidiParseStatus::NotRtpMidi);
    EXPECT_EQ(parseRtpMidiPacket(hex("8061 0001 00000000 0000")).status, RtpMidiParseStatus::NotRtpMidi);
}

TEST(RtpMidiPayloadTest, LongSysExSurvivesSegmentingAndReassemblyAtEveryBoundary)
{
    // Around one, two and three segments of the 12-bit section length, and
    // far beyond.
    std::vector<size_t> sizes = {2, 3, 4093, 4094, 4095, 4096, 4097, 8187, 8188, 8189, 8190, 12280, 12281, 12282, 20000};
    for (const size_t size : sizes)
    {
        const auto message = sysEx(size);
        const auto segments = segmentMidiMessage(message);
        // Each segment carries a marker byte at both ends and up to 4093 body bytes, so a message
        // needs ceil((size - 2) / 4093) segments: 4096 needs 2, 8188 still needs 2, and 8189 needs
        // 3. Messages up to 4095 go whole, which also covers size 2, where the formula would give
        // 0.
        const size_t expectedSegments = size <= 4095 ? 1 : (size - 2 + 4092) / 4093;
        ASSERT_EQ(segments.size(), expectedSegments) << size;

        RtpMidiSysExReassembler reassembler;
        std::vector<uint8_t> out;
        std::vector<std::vector<uint8_t>> delivered;
        uint16_t sequence = 0;
        for (const auto& segment : segments)
        {
            ASSERT_LE(segment.size(), maxCommandSectionLength);
            std::vector<uint8_t> packet;
            // Each packet gets a fresh sequence number, with SSRC 11 as elsewhere.
            appendRtpMidiPacket(packet, {++sequence, 0, 11}, segment);
            const auto parsed = parseRtpMidiPacket(packet);
            ASSERT_EQ(parsed.status, RtpMidiParseStatus::Ok) << size;
            // The packet holds only this one section, so the parse must consume all of it.
            ASSERT_EQ(parsed.size, packet.size());
            Collect collect;
            forEachRtpMidiCommand(parsed, collect);
            ASSERT_EQ(collect.commands.size(), 1u);
            const auto command = hex(collect.commands[0]);
            // Only the push of the last segment should return Message, with out then holding the
            // whole rebuilt SysEx.
            if (reassembler.push(command, out) == RtpMidiSysExReassembler::Result::Message)
                delivered.push_back(out);
        }
        ASSERT_EQ(delivered.size(), 1u) << size;
        EXPECT_TRUE(delivered[0] == message) << size;
    }
}

TEST(RtpMidiPayloadTest, SmallSegmentsReassembleForEverySize)
{
    // A section of 3 leaves one body byte between the two markers of each segment, so size 40
    // needs 38 segments. Sections up to 9 cover short segments at every remainder.
    for (size_t section = 3; section <= 9; ++section)
    {
        for (size_t size = 2; size <= 40; ++size)
        {
            const auto message = sysEx(size);
            RtpMidiSysExReassembler reassembler;
            std::vector<uint8_t> out;
            int complete = 0;
            for (const auto& segment : segmentMidiMessage(message, section))
            {
                ASSERT_LE(segment.size(), section);
                if (reassembler.push(segment, out) == RtpMidiSysExReassembler::Result::Message)
                    ++complete;
            }
            ASSERT_EQ(complete, 1) << section << " " << size;
            ASSERT_TRUE(out == message) << section << " " << size;
        }
    }
}

TEST(RtpMidiPayloadTest, RefusesWhatCannotBeSegmented)
{
    // Empty input, a long message that is not SysEx, and a long SysEx without its closing F7 all
    // yield no segments.
    EXPECT_TRUE(segmentMidiMessage({}).empty());
    EXPECT_TRUE(segmentMidiMessage(std::vector<uint8_t>(5000, 0x01)).empty());
    auto unterminated = sysEx(5000);
    unterminated.back() = 0x01;
    EXPECT_TRUE(segmentMidiMessage(unterminated).empty());
}

TEST(RtpMidiPayloadTest, ReassemblerDropsBrokenSegmentSequences)
{
    using Result = RtpMidiSysExReassembler::Result;
    // A limit of 16 lets a short sequence of segments go past it.
    RtpMidiSysExReassembler reassembler(16);
    std::vector<uint8_t> out;
    struct Step
    {
        const char* command;
        Result result;
        const char* message;
    };
    // F0…F0 starts a message, F7…F0 continues it and F7…F7 ends it. A segment ending in F4 cancels
    // it, so the continuation after that has no start and is dropped too. The step over the limit
    // would make a 20-byte message.
    const Step steps[] = {
        {"F70102F7", Result::Dropped, ""},             // continuation without a start
        {"F00102F0", Result::Pending, ""},
        {"F8", Result::Message, "F8"},                 // real-time between segments
        {"F70304F0", Result::Pending, ""},
        {"F705F7", Result::Message, "F0 01 02 03 04 05 F7"},
        {"F00102F0", Result::Pending, ""},
        {"F703F4", Result::Dropped, ""},               // cancelled
        {"F70405F7", Result::Dropped, ""},
        {"F0010203040506070809F0", Result::Pending, ""},
        {"F7010203040506070809F7", Result::Dropped, ""}, // over the limit
        {"F00102F0", Result::Pending, ""},
        {"F00304F7", Result::Message, "F0 03 04 F7"},  // a new start replaces the old
    };
    for (const auto& s : steps)
    {
        const auto result = reassembler.push(hex(s.command), out);
        EXPECT_EQ(result, s.result) << s.command;
        if (result == Result::Message)
        {
            EXPECT_EQ(toHex(out), s.message) << s.command;
        }
    }
}

TEST(RtpMidiPayloadTest, SegmentsWrittenInPlaceMatchTheirCopies)
{
    // Both section sizes are tried with lengths just past one section, near two sections and far
    // beyond, so segments end at varied offsets.
    for (const size_t section : {size_t{16}, maxCommandSectionLength})
        for (const size_t size : {section + 1, 2 * section - 4, 2 * section - 3, size_t{10000}})
        {
            const auto message = sysEx(size);
            const auto copies = segmentMidiMessage(message, section);
            // The count the in-place path reports must equal the number of copied segments.
            ASSERT_EQ(sysExSegmentCount(message, section), copies.size()) << size << " in " << section;
            for (size_t i = 0; i < copies.size(); ++i)
            {
                std::vector<uint8_t> inPlace;
                std::vector<uint8_t> copied;
                // sysExSegment takes segment i straight from the message. The packet it yields
                // must match, byte for byte, the packet built from the copied segment.
                appendRtpMidiPacket(inPlace, {7, 0, 11}, sysExSegment(message, i, section));
                appendRtpMidiPacket(copied, {7, 0, 11}, copies[i]);
                EXPECT_EQ(inPlace, copied) << size << " in " << section << ", segment " << i;
            }
        }
    // segmentMidiMessage still returns one segment for a message that fits, but the count reports
    // 0 here, and it reports 0 for a message that is not SysEx as well.
    EXPECT_EQ(sysExSegmentCount(sysEx(maxCommandSectionLength)), 0u) << "fits one packet";
    EXPECT_EQ(sysExSegmentCount(std::vector<uint8_t>(5000, 0x01)), 0u) << "no System Exclusive";
}
