#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace appleMidi
{

// Joins the System Exclusive segments of RFC 6295 (F0 ... F0, F7 ... F0,
// F7 ... F7) back into the one message that was sent, so that a long SysEx
// reaches its receiver whole, every byte once and in order. Other commands
// pass through unchanged; a cancelled message (a segment ending in F4), a
// continuation without a start and a message longer than the limit are
// dropped.
class RtpMidiSysExReassembler
{
public:
    enum class Result
    {
        Message, // message holds one complete MIDI message
        Pending, // a segment was taken; more are needed
        Dropped, // the command was not usable (see above)
    };

    // 64 KiB is far beyond any SysEx message a device sends; it only bounds
    // what a misbehaving peer can make us hold.
    static constexpr size_t defaultMaxMessageSize = 65536;

    explicit RtpMidiSysExReassembler(size_t maxMessageSize = defaultMaxMessageSize);

    Result push(std::span<const uint8_t> command, std::vector<uint8_t>& message);

    bool pending() const { return collecting; }

private:
    Result drop();

    size_t maxMessageSize;
    bool collecting = false;
    std::vector<uint8_t> partial;
};

} // namespace appleMidi
