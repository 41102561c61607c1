#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace appleMidi
{

// The AppleMIDI session commands. Every control packet starts with 0xFF 0xFF
// and two ASCII letters; all numbers are big-endian.
enum class ControlCommand : uint8_t
{
    Invitation,       // IN
    Accept,           // OK
    Reject,           // NO
    EndSession,       // BY
    Sync,             // CK
    ReceiverFeedback, // RS
    ReceiverLimit,    // RL (read and ignored, never sent)
};

constexpr uint32_t protocolVersion = 2;
// Characters of a session name that are sent and kept.
constexpr size_t sessionNameLength = 24;

struct ControlPacket
{
    ControlCommand command = ControlCommand::Invitation;
    uint32_t token = 0;    // IN, OK, NO, BY
    uint32_t ssrc = 0;     // sender SSRC of every packet
    std::string name;      // IN, OK, NO
    uint8_t count = 0;     // CK
    std::array<uint64_t, 3> timestamps{}; // CK
    uint16_t sequence = 0; // RS
};

enum class ControlParseStatus
{
    Ok,
    Invalid,   // wrong signature, unknown command, wrong version or CK count
    Truncated, // fewer bytes than the command needs
};

struct ControlParseResult
{
    ControlParseStatus status = ControlParseStatus::Invalid;
    size_t consumed = 0; // bytes of the input that belong to the packet
    ControlPacket packet;
};

// Reads one control packet from the front of bytes. IN and OK take every byte
// as theirs (the name runs to the end); NO takes its name up to and including
// the NUL; the others exactly their size. A name is at most 24 bytes, ends at
// the first NUL, and control characters in it become '?' so that a peer's
// name can be logged safely.
ControlParseResult parseControlPacket(std::span<const uint8_t> bytes);

// True when bytes begin with the control signature 0xFF 0xFF.
bool hasControlSignature(std::span<const uint8_t> bytes);

// Writers: each appends one packet to out.
void appendInvitationPacket(std::vector<uint8_t>& out, ControlCommand command, uint32_t token, uint32_t ssrc,
                            std::string_view name);
void appendEndSessionPacket(std::vector<uint8_t>& out, uint32_t ssrc);
void appendSyncPacket(std::vector<uint8_t>& out, uint32_t ssrc, uint8_t count, const std::array<uint64_t, 3>& timestamps);
void appendReceiverFeedbackPacket(std::vector<uint8_t>& out, uint32_t ssrc, uint16_t sequence);

} // namespace appleMidi
