/*
 * Parses a received SysEx message of the maker into the fields both generations share. The
 * constructor walks the bytes between F0 and the last byte with a bounded cursor, reading the
 * prefix first to pick the generation. It returns early, with valid still false, on any shortfall.
 */
#include "device/sysex/SysExMessage.h"

#include "device/sysex/ManufacturerPrefix.h"
#include "device/sysex/SysExCodec.h"
#include "device/sysex/SysExFrame.h"

namespace Corvane
{

namespace
{

// Prefix, product id and serial number: what both generations share.
constexpr int minimumHeaderSize = 4 + 2 + 5;
// Transaction id, command and data length.
constexpr int sysEx1HeaderRest = 2 + 2 + 2;
// Session id, transaction id and body length.
constexpr int sysEx2HeaderRest = 4 + 4 + 2;

} // namespace

SysExMessage::SysExMessage() = default;

SysExMessage::SysExMessage(const juce::MidiMessage& message)
{
    const uint8_t* raw = message.getRawData();
    const int rawSize = message.getRawDataSize();
    if (raw == nullptr || rawSize < 1 || raw[0] != 0xF0)
        return;

    // The bytes between F0 and the last byte, which is taken to be F7.
    const int size = rawSize - 2;
    if (size < minimumHeaderSize)
        return;
    const uint8_t* cursor = raw + 1;
    const uint8_t* end = cursor + size;

    const auto prefix = readRawValue(cursor, end, 4);
    // protocol is set before the remaining checks, so a known prefix on a truncated message keeps
    // its protocol while valid stays false.
    if (prefix == prefixValue(sysEx1Prefix))
        protocol = SysExProtocol1;
    else if (prefix == prefixValue(sysEx2Prefix))
        protocol = SysExProtocol2;
    else
        return;

    // These reads need no check: size >= 11 already covers the prefix and these 2 + 5 digits.
    productId = static_cast<uint16_t>(read7BitValue(cursor, end, 2));
    serialNo = read7BitValue(cursor, end, 5);

    if (protocol == SysExProtocol1)
    {
        if (!hasBytes(cursor, end, sysEx1HeaderRest))
            return;
        transactionId = static_cast<uint32_t>(read7BitValue(cursor, end, 2));
        command = static_cast<uint16_t>(read7BitValue(cursor, end, 2));
    }
    else
    {
        if (!hasBytes(cursor, end, sysEx2HeaderRest))
            return;
        sessionId = static_cast<uint32_t>(read7BitValue(cursor, end, 4));
        transactionId = static_cast<uint32_t>(read7BitValue(cursor, end, 4));
    }

    const auto length = static_cast<int>(read7BitValue(cursor, end, 2));
    if (!hasBytes(cursor, end, length))
        return;
    data = readBytes(cursor, end, length);
    // A byte left before the last one is read as a checksum over everything after the prefix
    // through the body. With none left, checksumMismatch stays false, and a mismatch only sets the
    // flag.
    if (protocol == SysExProtocol2 && cursor < end)
    {
        const std::vector<uint8_t> covered(raw + 1, cursor);
        checksumMismatch = *cursor != static_cast<uint8_t>(computeChecksum(covered, static_cast<int>(sysEx2Prefix.size())));
    }
    valid = true;
}

DeviceId SysExMessage::deviceId() const
{
    // productId needs 14 bits and serialNo 35, so shifting by 50 keeps the two apart.
    return (static_cast<uint64_t>(productId) << 50) | serialNo;
}

juce::MidiMessage SysExMessage::toMidiMessage() const
{
    return makeSysExMidiMessage({});
}

} // namespace Corvane
