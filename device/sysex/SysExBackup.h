#pragma once

#include "device/sysex/SysExMessage.h"

namespace Corvane
{

// The unit-independent form in which a received second-generation message is
// stored in a backup file: the product id and body exactly as received, the
// serial number, session id and transaction id zero, the checksum recomputed.
// Throws like every writer when the body cannot be framed.
juce::MidiMessage toBackupMidiMessage(const SysExMessage& message);

} // namespace Corvane
