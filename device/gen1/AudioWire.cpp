/*
 * Turns the payloads of first-generation audio replies into records, and records into set
 * payloads. Decoders read from a ReplyReader: most skip a leading byte, then take one-byte 7-bit
 * fields, two-byte fields for port ids and wider values, and three-byte fields for signed levels.
 * Payload builders begin with version and write the matching layout. Flag-driven records keep
 * their switches in one row table that both directions walk, so read and write order cannot drift
 * apart. Each count-prefixed list is checked against the bytes the reply still holds before
 * anything is filled, so a cut reply throws instead of yielding a half-filled record.
 */
#include "device/gen1/AudioWire.h"

#include "device/sysex/LogStream.h"
#include "device/sysex/SysExCodec.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>

namespace Corvane::AudioWire
{

namespace
{
// The first byte of every payload built below; the decoders skip the matching byte without
// checking it.
constexpr uint8_t version = 1;
constexpr uint8_t detailKindValues = 6; // the only detail kind that carries values
constexpr std::size_t largestCount = 127; // one 7-bit count byte
constexpr std::size_t mixerMeterHeader = 5; // port and three bytes after the version
// levelField turns decibels into a signed field at 256 steps per decibel: -6.0 dB gives -1536. Any
// level at or below -60 dB gives -32767, not -15360.
constexpr double floorLevel = -60.0;
constexpr int16_t floorField = -32767;
constexpr double fieldStepsPerDecibel = 256.0;

// seven reads a one-byte 7-bit field and fourteen a two-byte one; both narrow what sevenBit
// returns.
uint8_t seven(ReplyReader& reader)
{
    return static_cast<uint8_t>(reader.sevenBit(1));
}

uint16_t fourteen(ReplyReader& reader)
{
    return static_cast<uint16_t>(reader.sevenBit(2));
}

void putByte(std::vector<uint8_t>& out, int value)
{
    write7BitValue(out, static_cast<uint64_t>(value), 1);
}

// Count of entries the reply announces, checked against its own room before
// anything is filled: the reader throws when the entries are not all there.
void requireEntries(ReplyReader& reader, std::size_t count, std::size_t entryBytes)
{
    // Ten entries of four bytes need 40 bytes left. With fewer, the skip of 40 throws before a
    // single entry is filled, so no record is left half-filled.
    if (reader.remaining() < count * entryBytes)
        reader.skip(count * entryBytes); // throws ShortReplyError with the reply's name
}

// Prints the blocks the interface offers, one line each, for the
// application's output log.
void printBlocks(const Records::AudioGlobalParm& parm, std::size_t filled)
{
    for (std::size_t k = 0; k < filled; ++k)
    {
        const auto& block = parm.blocks[k];
        std::cout << static_cast<int>(block.number) << " depth and rate " << static_cast<int>(block.bitDepth) << " "
                  << static_cast<int>(block.sampleRate) << std::endl;
    }
}

// count blocks of entryBytes each; the list keeps the first ten and the
// rest are read past and dropped.
void readBlocks(ReplyReader& reader, Records::AudioGlobalParm& parm, std::size_t entryBytes)
{
    // With 12 entries of 4 bytes, 48 bytes are checked. All 12 are read, so the reader ends after
    // the list, each skipping one byte past its three fields. Only the first configBlockCount go
    // into the record and the printout.
    const std::size_t count = seven(reader);
    requireEntries(reader, count, entryBytes);
    const std::size_t kept = std::min(count, Records::configBlockCount);
    for (std::size_t k = 0; k < count; ++k)
    {
        Records::AudioConfigBlock block;
        block.number = seven(reader);
        block.bitDepth = seven(reader);
        block.sampleRate = seven(reader);
        reader.skip(entryBytes - 3);
        if (k < kept)
            parm.blocks[k] = block;
    }
    printBlocks(parm, kept);
}

// What both format forms carry after their header: settingA and settingB,
// each after two unused bytes, the block in force, then (in replies) the
// block list, whose entries are blockBytes long in the reply's form.
void readFormat(ReplyReader& reader, Records::AudioGlobalParm& parm, std::size_t blockBytes)
{
    // The two skipped pairs are the bytes putFormat writes as zeros, so a decoded record can be
    // written back in the same layout.
    reader.skip(2);
    parm.settingA = seven(reader);
    reader.skip(2);
    parm.settingB = seven(reader);
    parm.activeBlock = seven(reader);
    readBlocks(reader, parm, blockBytes);
}

void putFormat(std::vector<uint8_t>& out, const Records::AudioGlobalParm& parm)
{
    // Writes the same fields readFormat reads but no block list; set payloads never carry blocks.
    out.insert(out.end(), {0, 0});
    putByte(out, parm.settingA);
    out.insert(out.end(), {0, 0});
    putByte(out, parm.settingB);
    putByte(out, parm.activeBlock);
}

void checkCount(std::size_t count, const char* what)
{
    // Throws before a single byte is built, so no payload is made for an oversized list.
    if (count > largestCount)
        throw std::invalid_argument(std::string(what) + " has " + std::to_string(count)
                                    + " entries; one count byte carries at most 127");
}

// One switch of a flag-driven record: the flag that says it is carried and
// the field it fills. A row list is that record's wire order, read and
// written from the same list. Each switch is one byte, except where the
// record's output form widens it to outputWidth.
template <class Value>
struct SwitchRow
{
    uint8_t flag;
    // A member pointer, so one row list both reads and writes the same field.
    bool Value::*field;
    std::size_t outputWidth = 1;
};

// Only rows whose flag bit is set consume bytes, in row order; a nonzero field reads as true, and
// unflagged fields keep their value. With flags mute and stereo, two bytes are read, mute then
// stereo.
template <class Value, std::size_t N>
void readSwitches(ReplyReader& reader, Value& value, uint8_t flags, const SwitchRow<Value> (&rows)[N],
                  bool outputForm = false)
{
    for (const auto& row : rows)
        if (flags & row.flag)
            value.*row.field = reader.sevenBit(outputForm ? row.outputWidth : 1) != 0;
}

// Writes 1 or 0 for each flagged row, in the order readSwitches reads them.
template <class Value, std::size_t N>
void putSwitches(std::vector<uint8_t>& out, const Value& value, uint8_t flags, const SwitchRow<Value> (&rows)[N],
                 bool outputForm = false)
{
    for (const auto& row : rows)
        if (flags & row.flag)
            write7BitValue(out, value.*row.field ? 1 : 0, outputForm ? row.outputWidth : 1);
}

using Detail = Records::AudioControlDetailValue;
// Row order is the wire order for both decodeControlDetail and controlDetailPayload.
constexpr SwitchRow<Detail> detailSwitches[] = {
    {Records::detailMute, &Detail::mute},
    {Records::detailPhantomPower, &Detail::phantomPower},
    {Records::detailHighImpedance, &Detail::highImpedance},
    {Records::detailStereo, &Detail::stereo},
};

// The output form of a mixer control has solo in three bytes.
using Mixer = Records::MixerControlValue;
constexpr SwitchRow<Mixer> mixerSwitches[] = {
    {Records::controlMute, &Mixer::mute},
    {Records::controlSolo, &Mixer::solo, 3},
    {Records::controlSwitchBit3, &Mixer::switchBit3},
    {Records::controlStereo, &Mixer::stereo},
    {Records::controlSwitchBit5, &Mixer::switchBit5},
};

// The values a mixer control carries, in flag order: level, the switches,
// then pan.
void readMixerFields(ReplyReader& reader, Mixer& value, bool outputForm)
{
    // With level, solo and pan flagged, the output form takes 3 bytes of level, 3 of solo, 3 of
    // pan and 1 of panExtra, 10 in all. The input form takes solo in one byte, 8 in all.
    const uint8_t flags = value.controlFlags;
    if (flags & Records::controlLevel)
        value.level = readSigned(reader);
    readSwitches(reader, value, flags, mixerSwitches, outputForm);
    if (flags & Records::controlPan)
    {
        value.pan = readSigned(reader);
        value.panExtra = seven(reader);
    }
}

void putMixerFields(std::vector<uint8_t>& out, const Mixer& value, bool outputForm)
{
    const uint8_t flags = value.controlFlags;
    if (flags & Records::controlLevel)
        putSigned(out, value.level);
    putSwitches(out, value, flags, mixerSwitches, outputForm);
    if (flags & Records::controlPan)
    {
        putSigned(out, value.pan);
        putByte(out, value.panExtra);
    }
}

std::vector<double> readMeters(ReplyReader& reader)
{
    const std::size_t count = seven(reader);
    // Each meter is two bytes; a count of 5 needs 10 bytes left before any level is converted.
    requireEntries(reader, count, 2);
    std::vector<double> levels;
    levels.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        levels.push_back(meterLevel(reader.sevenBit(2)));
    return levels;
}
} // namespace

// --- Fields ---

void putFourteen(std::vector<uint8_t>& out, int value)
{
    write7BitValue(out, static_cast<uint64_t>(value), 2);
}

void putSigned(std::vector<uint8_t>& out, int16_t value)
{
    writeSigned16(out, value);
}

int16_t readSigned(ReplyReader& reader)
{
    // Three bytes are read and only the low 16 bits kept, then read as signed: 0xFA00 becomes
    // -1536.
    return static_cast<int16_t>(static_cast<uint16_t>(reader.sevenBit(3) & 0xFFFF));
}

double meterLevel(uint32_t raw)
{
    // Scales raw by 1/8192 and takes decibels: raw 8192 gives 0 dB, and 4096 about -6.02 dB. Raw 0
    // is raised to 1, about -78.3 dB, so log10 never sees zero.
    return 20.0 * std::log10(static_cast<double>(std::max<uint32_t>(raw, 1)) * 0.0001220703125);
}

int16_t levelField(double decibels)
{
    return decibels > floorLevel ? static_cast<int16_t>(decibels * fieldStepsPerDecibel) : floorField;
}

double levelDecibels(int16_t field)
{
    // The inverse of levelField for fields above the floor: -1536 gives -6.0. The floor field
    // -32767 gives about -128 dB, not -60.
    return field / fieldStepsPerDecibel;
}

// --- Reply decoders ---

Records::AudioGlobalParm decodeConfigInfo(ReplyReader& reader)
{
    // After the leading byte comes the shared format, whose block entries are four bytes in this
    // reply.
    Records::AudioGlobalParm parm;
    reader.skip(1);
    readFormat(reader, parm, 4);
    return parm;
}

Records::AudioGlobalParm decodeGlobalParm(ReplyReader& reader)
{
    // Unlike the config info, a two-byte globalWord precedes the format, and block entries are
    // three bytes.
    Records::AudioGlobalParm parm;
    reader.skip(1);
    parm.globalWord = fourteen(reader);
    readFormat(reader, parm, 3);
    return parm;
}

int decodeClockInfo(ReplyReader& reader)
{
    reader.skip(1);
    return seven(reader);
}

Records::AudioClockParm decodeClockParm(ReplyReader& reader)
{
    Records::AudioClockParm parm;
    reader.skip(1);
    parm.source = seven(reader);
    const std::size_t count = seven(reader);
    LogStream::create(LogLevel::INFO) << "GetAudioClockParm clock length is " << static_cast<int>(count);
    // Each clock entry is three bytes. All announced entries are read, and those past
    // clockEntryCount are dropped.
    requireEntries(reader, count, 3);
    for (std::size_t k = 0; k < count; ++k)
    {
        Records::AudioClockEntry entry;
        entry.valueA = seven(reader);
        entry.valueB = seven(reader);
        entry.valueC = seven(reader);
        if (k < Records::clockEntryCount)
            parm.clocks[k] = entry;
    }
    return parm;
}

Records::AudioControlDetailValue decodeControlDetail(ReplyReader& reader)
{
    Records::AudioControlDetailValue value;
    reader.skip(1);
    value.portId = fourteen(reader);
    value.isOutput = seven(reader);
    value.channel = seven(reader);
    // The header fields stay filled for any kind; flags, level and switches keep their defaults.
    if (seven(reader) != detailKindValues)
        return value; // a detail of another kind carries no values
    value.detailFlags = seven(reader);
    // A flagged level brings two signed values, six bytes, ahead of the switches.
    if (value.detailFlags & Records::detailLevel)
    {
        value.level = readSigned(reader);
        value.secondValue = readSigned(reader);
    }
    readSwitches(reader, value, value.detailFlags, detailSwitches);
    return value;
}

std::vector<double> decodePortMeters(ReplyReader& reader)
{
    reader.skip(5); // version, port, two bytes
    return readMeters(reader);
}

Records::AudioPortParm decodeAudioPort(ReplyReader& reader)
{
    Records::AudioPortParm parm;
    reader.skip(1);
    parm.portId = fourteen(reader);
    parm.portByte = seven(reader);
    parm.outputChannelCount = seven(reader);
    parm.inputChannelCount = seven(reader);
    return parm;
}

Records::AudioPatchbayParm decodePatchbay(ReplyReader& reader)
{
    Records::AudioPatchbayParm parm;
    reader.skip(1);
    parm.portId = fourteen(reader);
    parm.patchBlockCount = seven(reader);
    // A patchbay cut to 16 blocks would be written back cut: refuse it.
    if (parm.patchBlockCount > Records::patchBlockCapacity)
        throw ShortReplyError("GetAudioPatchbayParm reply announces " + std::to_string(parm.patchBlockCount)
                              + " patch blocks; a patchbay holds at most 16");
    // Four bytes per block: two one-byte fields and a two-byte audio port.
    requireEntries(reader, parm.patchBlockCount, 4);
    for (std::size_t k = 0; k < parm.patchBlockCount; ++k)
    {
        auto& block = parm.patchBlocks[k];
        block.blockByte = seven(reader);
        block.inputChannel = seven(reader);
        block.inputAudioPort = fourteen(reader);
    }
    return parm;
}

std::vector<Records::MixerPortParm> decodeMixerPorts(ReplyReader& reader)
{
    reader.skip(1);
    const std::size_t count = seven(reader);
    requireEntries(reader, count, 4);
    // The vector is sized only after requireEntries has shown the reply holds every entry.
    std::vector<Records::MixerPortParm> ports(count);
    for (auto& port : ports)
    {
        port.portId = fourteen(reader);
        port.mixerInputCount = seven(reader);
        port.mixerOutputCount = seven(reader);
    }
    return ports;
}

Records::MixerInputParm decodeMixerInput(ReplyReader& reader)
{
    Records::MixerInputParm parm;
    reader.skip(1);
    parm.portId = fourteen(reader);
    parm.mixerInputNumber = seven(reader);
    parm.inputAudioPort = fourteen(reader);
    parm.inputChannel = seven(reader);
    return parm;
}

Records::MixerOutputParm decodeMixerOutput(ReplyReader& reader)
{
    Records::MixerOutputParm parm;
    reader.skip(1);
    parm.portId = fourteen(reader);
    parm.mixerOutputNumber = seven(reader);
    // Each argument's count byte is read before raw takes that many bytes, so outputs and name are
    // each a count followed by their bytes.
    parm.mixerOutputs = reader.raw(seven(reader));
    parm.name = reader.raw(seven(reader));
    return parm;
}

Records::MixerControlValue decodeMixerInputControl(ReplyReader& reader)
{
    Records::MixerControlValue value;
    reader.skip(1);
    value.portId = fourteen(reader);
    value.mixerOutputNumber = seven(reader);
    value.mixerInputNumber = seven(reader);
    value.controlFlags = seven(reader);
    // Input controls carry both mixer numbers and use the input form, with solo in one byte.
    readMixerFields(reader, value, false);
    return value;
}

Records::MixerControlValue decodeMixerOutputControl(ReplyReader& reader)
{
    Records::MixerControlValue value;
    reader.skip(1);
    value.portId = fourteen(reader);
    value.mixerOutputNumber = seven(reader);
    value.controlFlags = seven(reader);
    // Output controls carry no input number and use the output form, with solo in three bytes.
    readMixerFields(reader, value, true);
    return value;
}

std::vector<double> decodeMixerMeters(ReplyReader& reader)
{
    // Six bytes: the leading byte and the five-byte header.
    reader.skip(1 + mixerMeterHeader);
    return readMeters(reader);
}

int decodeScene(ReplyReader& reader)
{
    reader.skip(3);
    return seven(reader);
}

// --- Set payloads ---

std::vector<uint8_t> configInfoPayload(const Records::AudioGlobalParm& parm)
{
    std::vector<uint8_t> out{version};
    putFormat(out, parm);
    return out;
}

std::vector<uint8_t> globalParmPayload(const Records::AudioGlobalParm& parm)
{
    // The two zeros hold globalWord's place, so the layout lines up with what decodeGlobalParm
    // reads.
    std::vector<uint8_t> out{version, 0, 0}; // globalWord is never sent
    putFormat(out, parm);
    return out;
}

std::vector<uint8_t> versionedByte(int value)
{
    // A one-value payload: 5 gives {1, 5}.
    std::vector<uint8_t> out{version};
    putByte(out, value);
    return out;
}

std::vector<uint8_t> controlDetailPayload(const Records::AudioControlDetailValue& value)
{
    std::vector<uint8_t> out{version};
    putFourteen(out, value.portId);
    putByte(out, value.isOutput);
    putByte(out, value.channel);
    // Always the values kind, so the level and switch fields the flags announce follow it.
    out.push_back(detailKindValues);
    putByte(out, value.detailFlags);
    if (value.detailFlags & Records::detailLevel)
    {
        putSigned(out, value.level);
        putSigned(out, value.secondValue);
    }
    putSwitches(out, value, value.detailFlags, detailSwitches);
    return out;
}

std::vector<uint8_t> audioPortPayload(const Records::AudioPortParm& parm)
{
    std::vector<uint8_t> out{version};
    putFourteen(out, parm.portId);
    putByte(out, parm.portByte);
    putByte(out, parm.outputChannelCount);
    putByte(out, parm.inputChannelCount);
    // Every port is written under the name "USB" and its digit.
    out.insert(out.end(), {0x00, 0x0F, 0x04, 'U', 'S', 'B'});
    // Port 3 gives '3', so the name reads USB3.
    putByte(out, 0x30 + parm.portId);
    out.insert(out.end(), {0x01, 0x05});
    return out;
}

std::vector<uint8_t> patchbayPayload(const Records::AudioPatchbayParm& parm)
{
    // Checked against both the array and the capacity before anything is built, so the loop below
    // stays inside patchBlocks.
    if (parm.patchBlockCount > std::min(parm.patchBlocks.size(), Records::patchBlockCapacity))
        throw std::invalid_argument("Patchbay announces " + std::to_string(parm.patchBlockCount)
                                    + " blocks but holds " + std::to_string(parm.patchBlocks.size())
                                    + "; a patchbay holds at most 16");
    std::vector<uint8_t> out{version};
    putFourteen(out, parm.portId);
    putByte(out, parm.patchBlockCount);
    for (std::size_t k = 0; k < parm.patchBlockCount; ++k)
    {
        const auto& block = parm.patchBlocks[k];
        putByte(out, block.blockByte);
        putByte(out, block.inputChannel);
        putFourteen(out, block.inputAudioPort);
    }
    return out;
}

std::vector<uint8_t> mixerPortsPayload(const std::vector<Records::MixerPortParm>& ports)
{
    checkCount(ports.size(), "Mixer port list");
    std::vector<uint8_t> out{version};
    putByte(out, static_cast<int>(ports.size()));
    for (const auto& port : ports)
    {
        putFourteen(out, port.portId);
        putByte(out, port.mixerInputCount);
        putByte(out, port.mixerOutputCount);
    }
    return out;
}

std::vector<uint8_t> mixerInputPayload(const Records::MixerInputParm& parm)
{
    std::vector<uint8_t> out{version};
    putFourteen(out, parm.portId);
    putByte(out, parm.mixerInputNumber);
    putFourteen(out, parm.inputAudioPort);
    putByte(out, parm.inputChannel);
    return out;
}

std::vector<uint8_t> mixerOutputPayload(const Records::MixerOutputParm& parm)
{
    checkCount(parm.mixerOutputs.size(), "Mixer output list");
    // The output numbers go out byte for byte; one of 0x80 or more would
    // end the SysEx message early or corrupt it.
    for (uint8_t output : parm.mixerOutputs)
        if (output >= 0x80)
            throw std::invalid_argument("Mixer output number " + std::to_string(output)
                                        + " cannot be sent: SysEx data bytes stay below 0x80");
    std::vector<uint8_t> out{version};
    putFourteen(out, parm.portId);
    putByte(out, parm.mixerOutputNumber);
    putByte(out, static_cast<int>(parm.mixerOutputs.size()));
    // The outputs follow their count as a raw run, the same layout decodeMixerOutput reads with
    // raw.
    out.insert(out.end(), parm.mixerOutputs.begin(), parm.mixerOutputs.end());
    // Every mixer output is written under the name "Mix"; the stored name
    // never goes out.
    out.insert(out.end(), {0x03, 'M', 'i', 'x'});
    return out;
}

std::vector<uint8_t> mixerInputControlPayload(const Records::MixerControlValue& value)
{
    std::vector<uint8_t> out{version};
    putFourteen(out, value.portId);
    putByte(out, value.mixerOutputNumber);
    putByte(out, value.mixerInputNumber);
    putByte(out, value.controlFlags);
    putMixerFields(out, value, false);
    return out;
}

std::vector<uint8_t> mixerOutputControlPayload(const Records::MixerControlValue& value)
{
    std::vector<uint8_t> out{version};
    putFourteen(out, value.portId);
    putByte(out, value.mixerOutputNumber);
    putByte(out, value.controlFlags);
    putMixerFields(out, value, true);
    return out;
}

std::vector<uint8_t> scenePayload(int scene)
{
    std::vector<uint8_t> out{version, 0x7F};
    putByte(out, scene);
    return out;
}

} // namespace Corvane::AudioWire
