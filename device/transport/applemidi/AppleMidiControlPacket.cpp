/*
 * Reads and writes AppleMIDI control packets: a four-byte header (0xFF 0xFF and two command
 * letters) followed by big-endian fields. One table holds each command's letters and fixed size.
 * The parser and putHeader both look commands up in that table, so a new command needs a row there
 * as well as a case in the parser's switch. The parser checks a row's fixed size before it reads
 * any field, and readName stops at the end of the input, so no read goes past bytes.size().
 */
#include "device/transport/applemidi/AppleMidiControlPacket.h"

#include <algorithm>

namespace appleMidi
{

namespace
{

// One row of commandTable. size is the byte count the parser requires before it reads a field; for
// CK it is 4 header + 4 SSRC + 1 count + 3 padding + 3×8 timestamps = 36.
struct CommandRow
{
    char letters[2];
    ControlCommand command;
    size_t size; // fixed part
};

// One row per command: its letters and the bytes it needs before the name.
constexpr CommandRow commandTable[] = {
    {{'I', 'N'}, ControlCommand::Invitation, 16},
    {{'O', 'K'}, ControlCommand::Accept, 16},
    {{'N', 'O'}, ControlCommand::Reject, 16},
    {{'B', 'Y'}, ControlCommand::EndSession, 16},
    {{'C', 'K'}, ControlCommand::Sync, 36},
    {{'R', 'S'}, ControlCommand::ReceiverFeedback, 12},
    {{'R', 'L'}, ControlCommand::ReceiverLimit, 12},
};

// Linear search of the table. Every ControlCommand value has a row, so the writers here never
// reach the fallback to the first row.
const CommandRow& rowOf(ControlCommand command)
{
    for (const auto& row : commandTable)
        if (row.command == command)
            return row;
    return commandTable[0];
}

// Big-endian readers. Callers check the length first, because a span's operator[] does no bounds
// checking.
uint16_t read16(std::span<const uint8_t> b, size_t at)
{
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

uint32_t read32(std::span<const uint8_t> b, size_t at)
{
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16
           | static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

uint64_t read64(std::span<const uint8_t> b, size_t at)
{
    return static_cast<uint64_t>(read32(b, at)) << 32 | read32(b, at + 4);
}

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v >> 16));
    put16(out, static_cast<uint16_t>(v));
}

void put64(std::vector<uint8_t>& out, uint64_t v)
{
    put32(out, static_cast<uint32_t>(v >> 32));
    put32(out, static_cast<uint32_t>(v));
}

void putHeader(std::vector<uint8_t>& out, ControlCommand command)
{
    const auto& row = rowOf(command);
    out.push_back(0xFF);
    out.push_back(0xFF);
    out.push_back(static_cast<uint8_t>(row.letters[0]));
    out.push_back(static_cast<uint8_t>(row.letters[1]));
}

// The name starts after the 16 fixed bytes. It ends at the first NUL, after 24 characters or at
// the end of the input, whichever comes first. Bytes above 0x7F are kept as they are.
std::string readName(std::span<const uint8_t> bytes)
{
    std::string name;
    for (size_t i = 16; i < bytes.size() && name.size() < sessionNameLength; ++i)
    {
        const uint8_t c = bytes[i];
        if (c == 0)
            break;
        name.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
    }
    return name;
}

} // namespace

bool hasControlSignature(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFF;
}

ControlParseResult parseControlPacket(std::span<const uint8_t> bytes)
{
    ControlParseResult result;
    // Under four bytes, only two or three bytes that clearly lack the signature are Invalid.
    // Anything else is Truncated: 0 or 1 byte, or FF FF plus one letter.
    if (bytes.size() < 4)
    {
        result.status = bytes.size() >= 2 && !hasControlSignature(bytes) ? ControlParseStatus::Invalid
                                                                          : ControlParseStatus::Truncated;
        return result;
    }
    if (!hasControlSignature(bytes))
        return result;

    const CommandRow* row = nullptr;
    for (const auto& candidate : commandTable)
        if (bytes[2] == static_cast<uint8_t>(candidate.letters[0]) && bytes[3] == static_cast<uint8_t>(candidate.letters[1]))
            row = &candidate;
    // Letters with no row leave the default status, Invalid.
    if (row == nullptr)
        return result;
    if (bytes.size() < row->size)
    {
        result.status = ControlParseStatus::Truncated;
        return result;
    }

    ControlPacket& packet = result.packet;
    packet.command = row->command;
    switch (row->command)
    {
        case ControlCommand::Invitation:
        case ControlCommand::Accept:
        case ControlCommand::Reject:
        case ControlCommand::EndSession:
            // A version other than 2 makes the packet Invalid, with nothing consumed.
            if (read32(bytes, 4) != protocolVersion)
                return result;
            packet.token = read32(bytes, 8);
            packet.ssrc = read32(bytes, 12);
            if (row->command == ControlCommand::EndSession)
            {
                result.consumed = 16;
            }
            else if (row->command == ControlCommand::Reject)
            {
                packet.name = readName(bytes);
                const auto nul = std::find(bytes.begin() + 16, bytes.end(), uint8_t{0});
                // For NO, the bytes up to and including the first NUL after offset 16 are
                // consumed; with no NUL, all of them are. An 18-byte NO with a one-character name
                // and its NUL consumes 18 bytes, so a following packet can be parsed.
                result.consumed = nul == bytes.end() ? bytes.size() : static_cast<size_t>(nul - bytes.begin()) + 1;
            }
            else
            {
                packet.name = readName(bytes);
                // IN and OK claim the rest of the input, so nothing after them in the same
                // datagram is parsed.
                result.consumed = bytes.size();
            }
            break;
        case ControlCommand::Sync:
            packet.ssrc = read32(bytes, 4);
            packet.count = bytes[8];
            // Counts 0 to 2 are the three steps of a sync exchange; anything higher is Invalid.
            if (packet.count > 2)
                return result;
            for (size_t i = 0; i < 3; ++i)
                packet.timestamps[i] = read64(bytes, 12 + 8 * i);
            result.consumed = 36;
            break;
        case ControlCommand::ReceiverFeedback:
        case ControlCommand::ReceiverLimit:
            packet.ssrc = read32(bytes, 4);
            packet.sequence = read16(bytes, 8);
            result.consumed = 12;
            break;
    }
    result.status = ControlParseStatus::Ok;
    return result;
}

void appendInvitationPacket(std::vector<uint8_t>& out, ControlCommand command, uint32_t token, uint32_t ssrc,
                            std::string_view name)
{
    putHeader(out, command);
    put32(out, protocolVersion);
    put32(out, token);
    put32(out, ssrc);
    // The name is cut to 24 characters and always ends with a NUL, which readName and the NO
    // parser rely on.
    const auto sent = name.substr(0, std::min(name.size(), sessionNameLength));
    out.insert(out.end(), sent.begin(), sent.end());
    out.push_back(0);
}

void appendEndSessionPacket(std::vector<uint8_t>& out, uint32_t ssrc)
{
    putHeader(out, ControlCommand::EndSession);
    put32(out, protocolVersion);
    // BY carries token 0; only its SSRC identifies the sender.
    put32(out, 0);
    put32(out, ssrc);
}

void appendSyncPacket(std::vector<uint8_t>& out, uint32_t ssrc, uint8_t count, const std::array<uint64_t, 3>& timestamps)
{
    putHeader(out, ControlCommand::Sync);
    put32(out, ssrc);
    out.push_back(count);
    // Three padding bytes, so the timestamps start at offset 12, where the parser reads them.
    out.insert(out.end(), {0, 0, 0});
    for (const auto t : timestamps)
        put64(out, t);
}

void appendReceiverFeedbackPacket(std::vector<uint8_t>& out, uint32_t ssrc, uint16_t sequence)
{
    putHeader(out, ControlCommand::ReceiverFeedback);
    put32(out, ssrc);
    put16(out, sequence);
    // Zero padding brings RS to the 12 bytes its table row requires.
    put16(out, 0);
}

} // namespace appleMidi
