#include "device/transport/applemidi/RtpMidiSysExReassembler.h"

namespace appleMidi
{

namespace
{
constexpr uint8_t sysExStart = 0xF0;
constexpr uint8_t sysExEnd = 0xF7;
constexpr uint8_t sysExCancel = 0xF4;
} // namespace

RtpMidiSysExReassembler::RtpMidiSysExReassembler(size_t maxMessageSize) : maxMessageSize(maxMessageSize) {}

RtpMidiSysExReassembler::Result RtpMidiSysExReassembler::drop()
{
    collecting = false;
    partial.clear();
    return Result::Dropped;
}

RtpMidiSysExReassembler::Result RtpMidiSysExReassembler::push(std::span<const uint8_t> command,
                                                              std::vector<uint8_t>& message)
{
    if (command.empty())
        return Result::Dropped;
    const uint8_t first = command.front();
    const uint8_t last = command.back();
    const bool sysExPiece = (first == sysExStart || first == sysExEnd) && command.size() >= 2;
    if (!sysExPiece)
    {
        // Real-time and other messages may sit between segments; they leave
        // a message under way alone.
        message.assign(command.begin(), command.end());
        return Result::Message;
    }

    if (last == sysExCancel)
        return drop();

    const auto inner = command.subspan(1, command.size() - 2);
    if (first == sysExStart)
    {
        // A new start ends whatever was under way; that part is lost.
        partial.clear();
        if (last == sysExEnd)
        {
            collecting = false;
            message.assign(command.begin(), command.end());
            return Result::Message;
        }
        if (command.size() > maxMessageSize)
            return drop();
        collecting = true;
        partial.assign(command.begin(), command.end() - 1);
        return Result::Pending;
    }

    // A continuation (F7 ...).
    if (!collecting)
        return Result::Dropped;
    if (partial.size() + inner.size() + 1 > maxMessageSize)
        return drop();
    partial.insert(partial.end(), inner.begin(), inner.end());
    if (last == sysExStart)
        return Result::Pending;
    partial.push_back(sysExEnd);
    // Swapped, not moved: the next message reuses the buffer the caller
    // gave up, so a steady stream of long messages allocates nothing.
    message.swap(partial);
    partial.clear();
    collecting = false;
    return Result::Message;
}

} // namespace appleMidi
