#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace Corvane
{

// productId << 50 | serialNo: the key of a device in the device manager.
using DeviceId = uint64_t;

// Which protocol a message speaks, from the protocol byte of its prefix.
enum SysExProtocol : int
{
    SysExProtocolNone = 0,     // not a message of the maker, or not parsable
    SysExProtocol1 = 1,        // first generation (command protocol)
    SysExProtocol2 = 2,        // second generation (parameter protocol)
    SysExProtocolFirmware = 3, // one event of a firmware file
};

// One SysEx message of the maker: the header common to both generations and
// the data field. A received message is parsed into this form first; the
// protocol code then reads it as a first- or second-generation message.
class SysExMessage
{
public:
    // Every field zero or empty, not valid.
    SysExMessage();

    // Parses a received message. Never throws for bad input: anything that is
    // not a complete message of the maker leaves valid false (protocol 0 for
    // a foreign prefix). The checksum and the final F7 are not examined.
    explicit SysExMessage(const juce::MidiMessage& message);

    virtual ~SysExMessage() = default;
    SysExMessage(const SysExMessage&) = default;
    SysExMessage& operator=(const SysExMessage&) = default;

    DeviceId deviceId() const;

    // The wire form; the base has none and gives an empty SysEx message (F0 F7).
    virtual juce::MidiMessage toMidiMessage() const;

    uint16_t productId = 0;     // 14 bits on the wire
    uint64_t serialNo = 0;      // 35 bits on the wire
    uint32_t transactionId = 0; // 14 bits (first generation) or 28 bits
    // First generation only. Built for sending: the two command bytes as
    // written, high byte first (0x4010 is written 40 10). Parsed: the 14-bit
    // value of the two bytes. Device replies have a high byte of 0, where the
    // two readings agree.
    uint16_t command = 0;
    uint32_t sessionId = 0; // second generation only, 28 bits
    bool valid = false;
    // Second generation: the message carried a checksum byte that does not
    // match its header and body. Nothing refuses such a message; receivers
    // that keep what they get (preset backups) report it.
    bool checksumMismatch = false;
    // Between the length field and the checksum (a second-generation body).
    std::vector<uint8_t> data;
    int protocol = SysExProtocolNone;
};

} // namespace Corvane
