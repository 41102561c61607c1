#pragma once

#include "device/sysex/SysExMessage.h"

namespace Corvane
{

// A first-generation command message: header, a two-byte command and data.
class SysEx1Message : public SysExMessage
{
public:
    // Header fields 0, no data, valid, protocol 1. The first-generation code
    // fills command and data; the transceiver assigns the transaction id.
    SysEx1Message();

    // A received message read as first-generation: header, valid and data
    // copied. A message of the other generation is not a valid one of this.
    explicit SysEx1Message(const SysExMessage& received);

    // F0, prefix, product id (2 digits), serial number (5), transaction id
    // (2), command as two raw bytes, data length (2), data, checksum, F7.
    // Throws std::length_error for data over 16383 bytes and
    // std::invalid_argument for a byte of 0x80 or more in the frame.
    juce::MidiMessage toMidiMessage() const override;
};

} // namespace Corvane
