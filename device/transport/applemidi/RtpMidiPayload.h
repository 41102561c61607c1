#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// RTP-MIDI packets (the RTP payload format for MIDI, RFC 6295) as the
// AppleMIDI session engine writes and reads them on a session's data port.
// Pure functions over bytes: no state, no I/O.
namespace appleMidi
{

constexpr uint8_t rtpMidiPayloadType = 0x61;
constexpr size_t rtpHeaderSize = 12;
// The long form of the command section header has 12 length bits.
constexpr size_t maxCommandSectionLength = 4095;

struct RtpHeader
{
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
};

// Appends one packet: RTP header (version 2, payload type 97), the command
// section header (one byte for up to 15 bytes, else B set and a 12-bit
// length) and the commands unchanged, with neither delta time nor journal.
// Throws std::length_error when commands exceed 4095 bytes.
void appendRtpMidiPacket(std::vector<uint8_t>& out, const RtpHeader& header, std::span<const uint8_t> commands);

// Splits one MIDI message into command lists that each fit one packet. A
// message of at most maxSection bytes is one list. A longer System Exclusive
// message (F0 ... F7) becomes the segments of RFC 6295: F0 ... F0, then
// F7 ... F0 as often as needed, then F7 ... F7. Anything else that is too
// long, and an empty message, gives no list: it cannot be sent.
std::vector<std::vector<uint8_t>> segmentMidiMessage(std::span<const uint8_t> message,
                                                     size_t maxSection = maxCommandSectionLength);

// One segment of a long System Exclusive message as segmentMidiMessage cuts
// it, without a copy: its opening marker, its share of the data (inside the
// message) and its closing marker.
struct SysExSegment
{
    uint8_t open = 0;
    std::span<const uint8_t> data;
    uint8_t close = 0;
};

// How many segments segmentMidiMessage cuts a message longer than maxSection
// into; 0 when it is not cut (short enough, or no System Exclusive).
size_t sysExSegmentCount(std::span<const uint8_t> message, size_t maxSection = maxCommandSectionLength);
// Segment index of such a message (index below sysExSegmentCount).
SysExSegment sysExSegment(std::span<const uint8_t> message, size_t index, size_t maxSection = maxCommandSectionLength);
// Appends one packet that carries a segment, the same bytes as the packet of
// the segment's copy.
void appendRtpMidiPacket(std::vector<uint8_t>& out, const RtpHeader& header, const SysExSegment& segment);

// True when bytes can be an RTP-MIDI packet: at least the RTP header,
// version 2 and payload type 97 (the marker bit is ignored).
bool isRtpMidiPacket(std::span<const uint8_t> bytes);

enum class RtpMidiParseStatus
{
    Ok,
    NotRtpMidi,
    Malformed, // a length points past the datagram, or a command does not fit its section
};

struct RtpMidiPacket
{
    RtpMidiParseStatus status = RtpMidiParseStatus::NotRtpMidi;
    RtpHeader header;
    bool z = false;                    // the first command has a delta time too
    bool journal = false;              // J: a recovery journal follows (skipped)
    std::span<const uint8_t> commands; // the command list, inside the input
    size_t size = 0;                   // bytes of the input this packet takes, journal included
};

// Reads one packet from the front of bytes and checks its whole command list
// (every command complete and inside the section), so that a packet is either
// taken whole or dropped whole. CSRC entries, a header extension and padding
// are skipped. A journal that runs past the input makes the packet take all
// remaining bytes; its commands are still good.
RtpMidiPacket parseRtpMidiPacket(std::span<const uint8_t> bytes);

// Receives the commands of a parsed packet in order. A command sent under
// running status comes with that status in runningStatus (otherwise 0) and
// without it in bytes, so that the receiver can hand on a whole message.
class RtpMidiCommandVisitor
{
public:
    virtual void command(uint8_t runningStatus, std::span<const uint8_t> bytes) = 0;

protected:
    ~RtpMidiCommandVisitor() = default;
};

// Walks the command list of a packet that parseRtpMidiPacket accepted.
void forEachRtpMidiCommand(const RtpMidiPacket& packet, RtpMidiCommandVisitor& visitor);

// One command of a packet, as the visitor above receives it.
struct RtpMidiCommand
{
    uint8_t runningStatus = 0;
    std::span<const uint8_t> bytes;
};

// parseRtpMidiPacket that also keeps the commands it checked, so a packet's
// bytes are walked once; commands is emptied first and stays empty unless the
// packet is Ok. The spans point into bytes.
RtpMidiPacket parseRtpMidiPacket(std::span<const uint8_t> bytes, std::vector<RtpMidiCommand>& commands);

} // namespace appleMidi
