/*
 * Builds and frames first-generation command messages: the constructors fix protocol 1, and
 * toMidiMessage lays out the header, command and data, then a checksum over everything after the
 * prefix.
 */
#include "device/sysex/SysEx1Message.h"

#include "device/sysex/ManufacturerPrefix.h"
#include "device/sysex/SysExCodec.h"
#include "device/sysex/SysExFrame.h"

namespace Corvane
{

SysEx1Message::SysEx1Message()
{
    valid = true;
    protocol = SysExProtocol1;
}

SysEx1Message::SysEx1Message(const SysExMessage& received) : SysExMessage(received)
{
    // The protocol is set to 1 even for a message of the other generation, which is marked invalid
    // instead.
    valid = received.valid && received.protocol == SysExProtocol1;
    protocol = SysExProtocol1;
}

juce::MidiMessage SysEx1Message::toMidiMessage() const
{
    requireFits(data.size(), maxSysExDataSize, "First-generation message data");

    std::vector<uint8_t> out;
    out.reserve(20 + data.size());
    writePrefix(out, sysEx1Prefix);
    write7BitValue(out, productId, 2);
    write7BitValue(out, serialNo, 5);
    write7BitValue(out, transactionId, 2);
    // The command goes out as raw 8-bit bytes, not 7-bit digits: 0x1234 becomes 0x12 0x34.
    writeBytes(out, rawBytes16(command));
    write7BitValue(out, data.size(), 2);
    writeBytes(out, data);
    writeRawValue(out, static_cast<uint64_t>(computeChecksum(out, static_cast<int>(sysEx1Prefix.size()))), 1);
    return makeSysExMidiMessage(out);
}

} // namespace Corvane
