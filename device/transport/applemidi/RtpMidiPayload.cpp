#include "device/transport/applemidi/RtpMidiPayload.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace appleMidi
{

namespace
{

constexpr uint8_t sysExStart = 0xF0;
constexpr uint8_t sysExEnd = 0xF7;
// RFC 6295 ends a cancelled System Exclusive segment with F4.
constexpr uint8_t sysExCancel = 0xF4;

bool endsSysEx(uint8_t b)
{
    return b == sysExStart || b == sysExEnd || b == sysExCancel;
}

// Length of a command by its status byte, 0 for System Exclusive (which runs
// to its end marker). Running status survives only channel messages.
size_t commandLength(uint8_t status)
{
    if (status >= 0xF8)
        return 1;
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0))
        return 3;
    if (status < 0xE0)
        return 2;
    switch (status)
    {
        case 0xF1:
        case 0xF3: return 2;
        case 0xF2: return 3;
        case sysExStart:
        case sysExEnd: return 0;
        default: return 1; // F4, F5, F6
    }
}

class NoVisitor final : public RtpMidiCommandVisitor
{
public:
    void command(uint8_t, std::span<const uint8_t>) override {}
};

// Index of the first byte from `from` on that is no data byte (bit 7 set),
// or the size when there is none. Eight bytes are looked at in one step: a
// long System Exclusive is scanned at memory speed.
size_t firstStatusByte(std::span<const uint8_t> bytes, size_t from)
{
    constexpr uint64_t statusBits = 0x8080808080808080ull;
    size_t pos = from;
    for (; pos + sizeof(uint64_t) <= bytes.size(); pos += sizeof(uint64_t))
    {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + pos, sizeof word);
        if ((word & statusBits) != 0)
            break;
    }
    while (pos < bytes.size() && bytes[pos] < 0x80)
        ++pos;
    return pos;
}

bool allData(std::span<const uint8_t> bytes)
{
    return firstStatusByte(bytes, 0) == bytes.size();
}

// Walks a command list; false when a command is incomplete, does not fit the
// section or carries a status byte where data belongs.
bool walkCommands(std::span<const uint8_t> list, bool z, RtpMidiCommandVisitor& visitor)
{
    size_t pos = 0;
    bool deltaDue = z;
    uint8_t runningStatus = 0;
    while (pos < list.size())
    {
        if (deltaDue)
        {
            // 1 to 4 bytes; each of the first three continues when bit 7 is set.
            for (int i = 0; i < 4; ++i)
            {
                if (pos >= list.size())
                    return true; // the delta time used up the section
                const uint8_t b = list[pos++];
                if (i == 3 || (b & 0x80) == 0)
                    break;
            }
            if (pos >= list.size())
                return true;
        }
        deltaDue = true;

        const uint8_t first = list[pos];
        if (first < 0x80)
        {
            if (runningStatus == 0)
            {
                // A data byte with no status to run on: skip it, and read the
                // next byte as a command without a delta time.
                ++pos;
                deltaDue = false;
                continue;
            }
            const size_t length = commandLength(runningStatus) - 1;
            if (pos + length > list.size() || !allData(list.subspan(pos, length)))
                return false;
            visitor.command(runningStatus, list.subspan(pos, length));
            pos += length;
            continue;
        }

        size_t length = commandLength(first);
        if (length == 0)
        {
            // One scan: the first byte that is no data byte must end the
            // System Exclusive, and it must come inside the section.
            const size_t end = firstStatusByte(list, pos + 1);
            if (end == list.size() || !endsSysEx(list[end]))
                return false;
            length = end - pos + 1;
        }
        else if (pos + length > list.size() || !allData(list.subspan(pos + 1, length - 1)))
        {
            return false;
        }

        visitor.command(0, list.subspan(pos, length));
        pos += length;
        if (first < 0xF0)
            runningStatus = first;
        else if (first < 0xF8)
            runningStatus = 0;
    }
    return true;
}

// Size of the recovery journal at the front of bytes, or the whole input when
// the journal's own lengths do not fit in it.
size_t journalSize(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 3)
        return bytes.size();
    const uint8_t flags = bytes[0];
    size_t pos = 3;
    if (flags & 0x40) // Y: system journal, its length counts its own header
    {
        if (bytes.size() < 5)
            return bytes.size();
        const size_t length = static_cast<size_t>(bytes[3] & 0x03) << 8 | bytes[4];
        if (length < 2)
            return bytes.size();
        pos += length;
    }
    if (flags & 0x20) // A: TOTCHAN + 1 channel journals
    {
        const int channels = (flags & 0x0F) + 1;
        for (int i = 0; i < channels; ++i)
        {
            if (pos + 3 > bytes.size())
                return bytes.size();
            const size_t length = static_cast<size_t>(bytes[pos] & 0x03) << 8 | bytes[pos + 1];
            if (length < 3)
                return bytes.size();
            pos += length;
        }
    }
    return std::min(pos, bytes.size());
}

} // namespace

namespace
{

// The RTP header and the command section header of a packet whose command
// list has the given length.
void appendPacketHeaders(std::vector<uint8_t>& out, const RtpHeader& header, size_t length)
{
    if (length > maxCommandSectionLength)
        throw std::length_error("RTP-MIDI command section longer than 4095 bytes");
    out.reserve(out.size() + rtpHeaderSize + 2 + length);
    out.push_back(0x80);
    out.push_back(rtpMidiPayloadType);
    out.push_back(static_cast<uint8_t>(header.sequence >> 8));
    out.push_back(static_cast<uint8_t>(header.sequence));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(header.timestamp >> shift));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(header.ssrc >> shift));
    if (length <= 15)
    {
        out.push_back(static_cast<uint8_t>(length));
    }
    else
    {
        out.push_back(static_cast<uint8_t>(0x80 | length >> 8));
        out.push_back(static_cast<uint8_t>(length & 0xFF));
    }
}

} // namespace

void appendRtpMidiPacket(std::vector<uint8_t>& out, const RtpHeader& header, std::span<const uint8_t> commands)
{
    appendPacketHeaders(out, header, commands.size());
    out.insert(out.end(), commands.begin(), commands.end());
}

void appendRtpMidiPacket(std::vector<uint8_t>& out, const RtpHeader& header, const SysExSegment& segment)
{
    appendPacketHeaders(out, header, segment.data.size() + 2);
    out.push_back(segment.open);
    out.insert(out.end(), segment.data.begin(), segment.data.end());
    out.push_back(segment.close);
}

size_t sysExSegmentCount(std::span<const uint8_t> message, size_t maxSection)
{
    if (maxSection < 3 || message.size() <= maxSection || message.front() != sysExStart || message.back() != sysExEnd)
        return 0;
    const size_t share = maxSection - 2;
    return (message.size() - 2 + share - 1) / share;
}

SysExSegment sysExSegment(std::span<const uint8_t> message, size_t index, size_t maxSection)
{
    // Every segment keeps two marker bytes around its share of the data.
    const auto data = message.subspan(1, message.size() - 2);
    const size_t share = maxSection - 2;
    const size_t at = index * share;
    const size_t n = std::min(share, data.size() - at);
    const bool last = at + n == data.size();
    return SysExSegment{at == 0 ? sysExStart : sysExEnd, data.subspan(at, n), last ? sysExEnd : sysExStart};
}

std::vector<std::vector<uint8_t>> segmentMidiMessage(std::span<const uint8_t> message, size_t maxSection)
{
    std::vector<std::vector<uint8_t>> lists;
    if (message.empty() || maxSection < 3)
        return lists;
    if (message.size() <= maxSection)
    {
        lists.emplace_back(message.begin(), message.end());
        return lists;
    }
    const size_t count = sysExSegmentCount(message, maxSection);
    for (size_t i = 0; i < count; ++i)
    {
        const SysExSegment piece = sysExSegment(message, i, maxSection);
        std::vector<uint8_t> segment;
        segment.reserve(piece.data.size() + 2);
        segment.push_back(piece.open);
        segment.insert(segment.end(), piece.data.begin(), piece.data.end());
        segment.push_back(piece.close);
        lists.push_back(std::move(segment));
    }
    return lists;
}

bool isRtpMidiPacket(std::span<const uint8_t> bytes)
{
    return bytes.size() >= rtpHeaderSize && (bytes[0] & 0xC0) == 0x80 && (bytes[1] & 0x7F) == rtpMidiPayloadType;
}

namespace
{

class CollectingVisitor final : public RtpMidiCommandVisitor
{
public:
    explicit CollectingVisitor(std::vector<RtpMidiCommand>& commands) : commands(commands) {}
    void command(uint8_t runningStatus, std::span<const uint8_t> bytes) override
    {
        commands.push_back({runningStatus, bytes});
    }

private:
    std::vector<RtpMidiCommand>& commands;
};

RtpMidiPacket parsePacket(std::span<const uint8_t> bytes, RtpMidiCommandVisitor& check);

} // namespace

RtpMidiPacket parseRtpMidiPacket(std::span<const uint8_t> bytes)
{
    NoVisitor check;
    return parsePacket(bytes, check);
}

RtpMidiPacket parseRtpMidiPacket(std::span<const uint8_t> bytes, std::vector<RtpMidiCommand>& commands)
{
    commands.clear();
    CollectingVisitor collect(commands);
    RtpMidiPacket packet = parsePacket(bytes, collect);
    if (packet.status != RtpMidiParseStatus::Ok)
        commands.clear();
    return packet;
}

namespace
{

RtpMidiPacket parsePacket(std::span<const uint8_t> bytes, RtpMidiCommandVisitor& check)
{
    RtpMidiPacket packet;
    if (!isRtpMidiPacket(bytes))
        return packet;
    packet.status = RtpMidiParseStatus::Malformed;
    packet.header.sequence = static_cast<uint16_t>(bytes[2] << 8 | bytes[3]);
    packet.header.timestamp = static_cast<uint32_t>(bytes[4]) << 24 | static_cast<uint32_t>(bytes[5]) << 16
                              | static_cast<uint32_t>(bytes[6]) << 8 | bytes[7];
    packet.header.ssrc = static_cast<uint32_t>(bytes[8]) << 24 | static_cast<uint32_t>(bytes[9]) << 16
                         | static_cast<uint32_t>(bytes[10]) << 8 | bytes[11];

    size_t end = bytes.size();
    if (bytes[0] & 0x20) // padding: its count is the packet's last byte
    {
        const size_t padding = bytes[end - 1];
        if (padding == 0 || padding > end - rtpHeaderSize)
            return packet;
        end -= padding;
    }
    size_t pos = rtpHeaderSize + 4 * static_cast<size_t>(bytes[0] & 0x0F); // CSRC list
    if (bytes[0] & 0x10) // header extension: 4 bytes, then its length in words
    {
        if (pos + 4 > end)
            return packet;
        pos += 4 + 4 * static_cast<size_t>(bytes[pos + 2] << 8 | bytes[pos + 3]);
    }
    if (pos >= end)
        return packet; // no command section header

    const uint8_t sectionHeader = bytes[pos];
    size_t length = sectionHeader & 0x0F;
    ++pos;
    if (sectionHeader & 0x80)
    {
        if (pos >= end)
            return packet;
        length = length << 8 | bytes[pos];
        ++pos;
    }
    if (length > end - pos)
        return packet;
    packet.z = (sectionHeader & 0x20) != 0;
    packet.journal = (sectionHeader & 0x40) != 0;
    packet.commands = bytes.subspan(pos, length);
    pos += length;

    if (!walkCommands(packet.commands, packet.z, check))
        return packet;

    if (packet.journal)
        pos += journalSize(bytes.subspan(pos, end - pos));
    // Padding belongs to the packet as well.
    packet.size = (bytes[0] & 0x20) ? bytes.size() : pos;
    packet.status = RtpMidiParseStatus::Ok;
    return packet;
}

} // namespace

void forEachRtpMidiCommand(const RtpMidiPacket& packet, RtpMidiCommandVisitor& visitor)
{
    if (packet.status == RtpMidiParseStatus::Ok)
        walkCommands(packet.commands, packet.z, visitor);
}

} // namespace appleMidi
