#pragma once

// The byte layouts of the first-generation audio, mixer and scene replies
// and set payloads: bytes in, records out, and back. No I/O here; the
// device's builders hand these to the request queue.
//
// Decoders walk the reply with a ReplyReader, so a reply shorter than its
// layout (or than the counts and flags it announces) throws ShortReplyError
// instead of yielding made-up zeros that a read-modify-write would then send
// back. Payload writers throw std::invalid_argument for a record that cannot
// travel without being wrapped or breaking the SysEx frame.

#include "device/gen1/ReplyReader.h"
#include "device/gen1/SysEx1AudioRecords.h"
#include "device/sysex/SysExCodec.h"

#include <cstdint>
#include <vector>

namespace Corvane::AudioWire
{

using Records = SysEx1AudioRecords;

// --- Fields ---

// A 14-bit number as two 7-bit bytes, high first (higher bits are dropped).
void putFourteen(std::vector<uint8_t>& out, int value);
// A signed 16-bit value in three bytes, sign-extended (-1 is 7F 7F 7F), so a
// value read goes back byte for byte.
void putSigned(std::vector<uint8_t>& out, int16_t value);
// Three bytes read as 21 bits; the low 16 give the signed value.
int16_t readSigned(ReplyReader& reader);
// A 14-bit meter value in dB: 20 log10(max(v, 1) / 8192).
double meterLevel(uint32_t raw);
// A level in dB as its 16-bit field of 1/256 dB; -60 dB and below (and
// not-a-number) go out as the floor field, -32767. Callers bound the level
// first so that it fits the field.
int16_t levelField(double decibels);
// A level field back in dB.
double levelDecibels(int16_t field);

// --- Reply decoders (the version byte first, skipped unchecked) ---

Records::AudioGlobalParm decodeConfigInfo(ReplyReader& reader); // 0x33
Records::AudioGlobalParm decodeGlobalParm(ReplyReader& reader); // 0x41
int decodeClockInfo(ReplyReader& reader);                       // 0x3B
Records::AudioClockParm decodeClockParm(ReplyReader& reader);   // 0x4D
Records::AudioControlDetailValue decodeControlDetail(ReplyReader& reader); // 0x4B
std::vector<double> decodePortMeters(ReplyReader& reader);      // 0x3F
Records::AudioPortParm decodeAudioPort(ReplyReader& reader);    // 0x43
Records::AudioPatchbayParm decodePatchbay(ReplyReader& reader); // 0x4F
std::vector<Records::MixerPortParm> decodeMixerPorts(ReplyReader& reader); // 0x53
Records::MixerInputParm decodeMixerInput(ReplyReader& reader);   // 0x55
Records::MixerOutputParm decodeMixerOutput(ReplyReader& reader); // 0x57
Records::MixerControlValue decodeMixerInputControl(ReplyReader& reader);  // 0x5D
Records::MixerControlValue decodeMixerOutputControl(ReplyReader& reader); // 0x5F
std::vector<double> decodeMixerMeters(ReplyReader& reader);      // 0x61
int decodeScene(ReplyReader& reader);                            // 0x6B

// --- Set payloads (the version byte 01 first) ---

std::vector<uint8_t> configInfoPayload(const Records::AudioGlobalParm& parm);
std::vector<uint8_t> globalParmPayload(const Records::AudioGlobalParm& parm);
// 01 and one byte: the clock source of either clock form, the mixer
// configuration number.
std::vector<uint8_t> versionedByte(int value);
std::vector<uint8_t> controlDetailPayload(const Records::AudioControlDetailValue& value);
std::vector<uint8_t> audioPortPayload(const Records::AudioPortParm& parm);
std::vector<uint8_t> patchbayPayload(const Records::AudioPatchbayParm& parm);
std::vector<uint8_t> mixerPortsPayload(const std::vector<Records::MixerPortParm>& ports);
std::vector<uint8_t> mixerInputPayload(const Records::MixerInputParm& parm);
std::vector<uint8_t> mixerOutputPayload(const Records::MixerOutputParm& parm);
std::vector<uint8_t> mixerInputControlPayload(const Records::MixerControlValue& value);
std::vector<uint8_t> mixerOutputControlPayload(const Records::MixerControlValue& value);
std::vector<uint8_t> scenePayload(int scene); // save and switch

} // namespace Corvane::AudioWire
