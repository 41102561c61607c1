// Feeds arbitrary bytes to every SysEx parser of the message layer: as one
// received MIDI message (raw, and wrapped in F0 .. F7), as a second-generation
// body and as the content of each block type. Parsers must never crash or
// read outside their input; writers may only refuse with their documented
// exceptions; and a message that parsed and could be written must read back
// as the same message.
#include "device/sysex/DataBlockFactory.h"
#include "device/sysex/SXDeviceInfo.h"
#include "device/sysex/SXHardwareInfo.h"
#include "device/sysex/SXSessionInfo.h"
#include "device/sysex/SysEx1Message.h"
#include "device/sysex/SysEx2Message.h"
#include "device/sysex/SysExBackup.h"
#include "device/sysex/SysExCodec.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace Corvane;

namespace
{

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "sysex_message_fuzz: %s\n", what);
    std::abort();
}

// Runs a writer; a refusal for an unframeable message is an expected outcome.
template <typename Write>
auto written(Write&& write) -> std::optional<decltype(write())>
{
    try
    {
        return write();
    }
    catch (const std::length_error&)
    {
        return std::nullopt;
    }
    catch (const std::invalid_argument&)
    {
        return std::nullopt;
    }
}

std::vector<uint8_t> rawOf(const juce::MidiMessage& message)
{
    const uint8_t* raw = message.getRawData();
    return std::vector<uint8_t>(raw, raw + message.getRawDataSize());
}

void checkSecondGeneration(const SysExMessage& received)
{
    auto message = std::make_shared<SysEx2Message>(received);
    (void)message->toString();
    (void)written([&] { return toBackupMidiMessage(received); });

    const auto first = written([&] { return message->serialize(); });
    if (message->valid && first)
    {
        // Written back and read again, a valid message stays what it was.
        const SysEx2Message again{SysExMessage(juce::MidiMessage::createSysExMessage(first->data(), static_cast<int>(first->size())))};
        if (!again.valid)
            fail("a written second-generation message does not parse");
        const auto second = written([&] { return again.serialize(); });
        if (!second)
            fail("a re-parsed second-generation message cannot be written");
        const SysEx2Message third{SysExMessage(juce::MidiMessage::createSysExMessage(second->data(), static_cast<int>(second->size())))};
        const auto stable = written([&] { return third.serialize(); });
        if (!stable || *stable != *second)
            fail("second-generation write and parse do not settle");
    }

    const SysEx2Message copy(*message);
    (void)written([&] { return copy.toMidiMessage(); });
    (void)message->parseData();

    SXSessionInfo session(std::make_shared<SysEx2Message>(*message));
    (void)getSessionParm19(session);
    setSessionParm1(session, 512);
    (void)written([&] { return session.serialize(); });

    SXDeviceInfo device(std::make_shared<SysEx2Message>(*message));
    (void)device.toString();
    (void)written([&] { return device.serialize(); });

    auto source = message;
    SXHardwareInfo hardware(source);
    (void)hardware.toString();
    (void)written([&] { return hardware.serializeBody(); });
    if (!source->blocks.empty() || !source->blockList.empty())
        fail("taking over a message left its blocks behind");
}

void checkMessage(const juce::MidiMessage& midi)
{
    const SysExMessage received(midi);
    (void)received.deviceId();
    (void)written([&] { return received.toMidiMessage(); });

    const SysEx1Message first(received);
    const auto firstWire = written([&] { return first.toMidiMessage(); });
    if (first.valid && firstWire)
    {
        const SysEx1Message again{SysExMessage(*firstWire)};
        if (!again.valid || again.data != first.data)
            fail("a written first-generation message does not read back");
    }

    checkSecondGeneration(received);
}

void checkBlocks(const std::vector<uint8_t>& content)
{
    for (int type : {1, 2, 3, 4, 5, 6, 0x70})
    {
        auto block = makeDataBlock(type);
        const bool parsed = block->parse(content);
        (void)block->toString();
        const auto bytes = block->serialize();
        if (parsed && type != 0x70 && bytes.size() <= 125)
        {
            auto again = makeDataBlock(type);
            // A block that parsed writes content it can read again, unless it
            // holds bytes no SysEx frame could carry.
            bool sevenBit = true;
            for (uint8_t b : bytes)
                sevenBit = sevenBit && b < 0x80;
            if (sevenBit && (!again->parse(bytes) || again->serialize() != bytes))
                fail("block content does not read back");
        }
    }
}

void checkCodec(const std::vector<uint8_t>& bytes)
{
    const uint8_t* end = bytes.data() + bytes.size();
    for (int n = 0; n < 10; ++n)
    {
        const uint8_t* cursor = bytes.data();
        (void)read7BitValue(cursor, end, n);
        (void)readRawValue(cursor, end, n);
        (void)readBytes(cursor, end, n);
        (void)decode7BitValue(cursor, static_cast<size_t>(n), end);
        (void)takeBytes(cursor, n, end);
        (void)readSigned16(cursor, end);
        (void)readBool(cursor, end);
        (void)decodeNibbles(cursor, static_cast<size_t>(n % 5), end);
        if (cursor > end)
            fail("a reader moved past the end");
        // Nine digits always fit in 64 bits: both readers must agree there.
        const std::vector<uint8_t> digits(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), n));
        const uint8_t* digitCursor = digits.data();
        const uint64_t low = decode7BitValue(digitCursor, digits.size(), digits.data() + digits.size());
        if (n <= 9 && exact7BitValue(digits) != low)
            fail("the exact and the low-64-bit readers disagree on a value that fits");
    }
    (void)computeChecksum(bytes, 0, -1);
    (void)computeChecksum(bytes, static_cast<int>(bytes.size() / 2), static_cast<int>(bytes.size()));
    (void)bytesToValue(bytes);
    (void)toHexDump(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> input(data, data + size);

    // The input as the raw bytes of one received message. JUCE takes any
    // bytes behind F0 as SysEx; other inputs would only trip its assertions
    // about channel-message lengths, so they are given as a note instead.
    if (size > 0 && data[0] == 0xF0)
        checkMessage(juce::MidiMessage(data, static_cast<int>(size)));
    else if (size >= 2)
        checkMessage(juce::MidiMessage(0x90, data[0] & 0x7F, data[1] & 0x7F));

    // The input as what lies between F0 and F7.
    static constexpr uint8_t none = 0;
    checkMessage(juce::MidiMessage::createSysExMessage(size > 0 ? data : &none, static_cast<int>(size)));

    SysEx2Message body;
    (void)body.parseBody(input);
    (void)body.toString();
    (void)written([&] { return body.serializeBody(); });

    checkBlocks(input);
    checkCodec(input);
    return 0;
}
