/*
 * Frames a received message's body as a backup record: the second-generation prefix, the product
 * id, thirteen zero digits for serial number, session id and transaction id, the body length and
 * the body, then a checksum over everything after the prefix.
 */
#include "device/sysex/SysExBackup.h"

#include "device/sysex/ManufacturerPrefix.h"
#include "device/sysex/SysExCodec.h"
#include "device/sysex/SysExFrame.h"

namespace Corvane
{

juce::MidiMessage toBackupMidiMessage(const SysExMessage& message)
{
    requireFits(message.data.size(), maxSysExDataSize, "Backup message body");

    std::vector<uint8_t> out;
    writePrefix(out, sysEx2Prefix);
    write7BitValue(out, message.productId, 2);
    write7BitValue(out, 0, 5 + 4 + 4); // serial number, session id, transaction id
    write7BitValue(out, message.data.size(), 2);
    writeBytes(out, message.data);
    writeRawValue(out, static_cast<uint64_t>(computeChecksum(out, static_cast<int>(sysEx2Prefix.size()))), 1);
    return makeSysExMidiMessage(out);
}

} // namespace Corvane
