// First-generation audio rows of the simulated interface's command table:
// audio format and clock, channel controls and port meters, audio ports,
// patchbays, mixers with their controls and meters, and scenes, answered
// from SimState::gen1Audio. Every set stores what it carries, so a test can
// read it back, and is acknowledged (command 15: 40, the command byte, an
// error code: 1 for a payload that does not fit its layout, 3 for a port,
// channel or control the interface lacks). A get for something it lacks
// goes unanswered.

#include "tools/sim/SimGen1Rows.h"

namespace Corvane::Sim
{

namespace
{
using namespace Gen1Rows;

// Every reply begins with this byte, and most sets are refused unless their first byte equals it.
constexpr uint8_t version = 1;
// Only a channel detail of this kind carries values; sets of any other kind are refused.
constexpr uint8_t valuesKind = 6;
// The most blocks a patchbay set may carry.
constexpr std::size_t patchbaySize = 16;

// Reads a set payload field by field; a field past the end marks it broken.
struct Fields
{
    // Held by reference, so the payload must outlive the reader.
    const std::vector<uint8_t>& bytes;
    std::size_t at = 0;
    bool ok = true;

    // Joins 7-bit digits, high first, masking each byte: {0x01, 0x05} gives 133. On overrun it
    // sets ok, returns 0 and leaves at where it was, so later fields still read but the set is
    // refused.
    uint32_t take(std::size_t digits)
    {
        if (at + digits > bytes.size())
        {
            ok = false;
            return 0;
        }
        uint32_t value = 0;
        for (std::size_t i = 0; i < digits; ++i)
            value = value << 7 | (bytes[at++] & 0x7F);
        return value;
    }
    // Three digits hold 21 bits; only the low 16 are kept and read as signed: {0x03, 0x7F, 0x7F}
    // gives 0xFFFF, that is -1.
    int16_t signed16() { return static_cast<int16_t>(static_cast<uint16_t>(take(3) & 0xFFFF)); }
    bool flag() { return take(1) != 0; }
    // Copies n bytes as they are, without masking to 7 bits; on overrun it marks the read broken
    // and returns nothing.
    std::vector<uint8_t> raw(std::size_t n)
    {
        if (at + n > bytes.size())
        {
            ok = false;
            return {};
        }
        std::vector<uint8_t> out(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return out;
    }
    // The whole payload was read, no more, no less.
    bool complete() const { return ok && at == bytes.size(); }
};

void putPort(std::vector<uint8_t>& out, int port)
{
    put7(out, static_cast<uint64_t>(port), 2);
}

// --- Audio format and clock ---

Payload configInfo(SimState& state, const std::vector<uint8_t>&)
{
    // Layout: version, settingA at index 3, settingB at 6, the active block at 7, the block count,
    // then four bytes per block with a trailing 0; the matching set reads settingA, settingB and
    // the block at these same indexes.
    const auto& a = state.gen1Audio;
    std::vector<uint8_t> out{version, 0, 0, a.settingA, 0, 0, a.settingB, a.activeBlock,
                             static_cast<uint8_t>(a.blocks.size())};
    for (const auto& block : a.blocks)
        out.insert(out.end(), {block.number, block.bitDepth, block.sampleRate, 0});
    return out;
}

Payload globalParm(SimState& state, const std::vector<uint8_t>&)
{
    // Same shape as configInfo, but globalWord fills the two digits after the version, which moves
    // everything two bytes on, and each block takes three bytes.
    const auto& a = state.gen1Audio;
    std::vector<uint8_t> out{version};
    put7(out, a.globalWord, 2);
    out.insert(out.end(), {0, 0, a.settingA, 0, 0, a.settingB, a.activeBlock, static_cast<uint8_t>(a.blocks.size())});
    for (const auto& block : a.blocks)
        out.insert(out.end(), {block.number, block.bitDepth, block.sampleRate});
    return out;
}

// Both format sets: settingA at a, settingB at a + 3, the block right after.
uint8_t writeFormat(SimState& state, const std::vector<uint8_t>& payload, std::size_t size, std::size_t a)
{
    // Both callers pass a with a + 4 == size - 1, so the exact size check keeps every index below
    // in range.
    if (payload.size() != size || payload[0] != version)
        return badRequest;
    auto& audio = state.gen1Audio;
    const uint8_t block = payload[a + 4];
    // The new block must be one of the listed block numbers; block 0 is refused even if a block is
    // numbered 0. Nothing is stored when a set is refused.
    bool known = false;
    for (const auto& entry : audio.blocks)
        known = known || entry.number == block;
    if (!known || block == 0)
        return badRequest;
    audio.settingA = payload[a];
    audio.settingB = payload[a + 3];
    audio.activeBlock = block;
    return done;
}

Payload clockInfo(SimState& state, const std::vector<uint8_t>&)
{
    return std::vector<uint8_t>{version, state.gen1Audio.clockSource};
}

Payload clockParm(SimState& state, const std::vector<uint8_t>&)
{
    const auto& a = state.gen1Audio;
    std::vector<uint8_t> out{version, a.clockSource, static_cast<uint8_t>(a.clocks.size())};
    for (const auto& entry : a.clocks)
        out.insert(out.end(), {entry.valueA, entry.valueB, entry.valueC});
    return out;
}

uint8_t writeClock(SimState& state, const std::vector<uint8_t>& payload)
{
    // Only sources 1 to 3 are accepted, whatever the number of clock entries.
    if (payload.size() != 2 || payload[0] != version || payload[1] < 1 || payload[1] > 3)
        return badRequest;
    state.gen1Audio.clockSource = payload[1];
    return done;
}

// --- Channel controls and port meters ---

Payload channelControl(SimState& state, const std::vector<uint8_t>& payload)
{
    if (payload.size() != 4)
        return std::nullopt;
    // The request is the port in two digits, then side and channel; an unknown channel returns
    // nothing, so the request goes unanswered.
    const int port = portAt(payload, 0);
    const auto found = state.gen1Audio.channels.find({port, payload[2], payload[3]});
    if (found == state.gen1Audio.channels.end())
        return std::nullopt;
    const auto& c = found->second;
    // The reply echoes the four request bytes before the detail.
    std::vector<uint8_t> out{version, payload[0], payload[1], payload[2], payload[3], c.detailKind};
    if (c.detailKind != valuesKind)
        return out;
    out.push_back(c.flags);
    // Values follow the flags the channel holds: level and second value under 0x01, then one byte
    // for each of 0x02, 0x04, 0x08 and 0x10 that is set, in that order.
    if (c.flags & 0x01)
    {
        writeSigned16(out, c.level);
        writeSigned16(out, c.secondValue);
    }
    for (auto [bit, on] : {std::pair{0x02, c.mute}, {0x04, c.phantomPower}, {0x08, c.highImpedance}, {0x10, c.stereo}})
        if (c.flags & bit)
            out.push_back(on ? 1 : 0);
    return out;
}

uint8_t writeChannelControl(SimState& state, const std::vector<uint8_t>& payload)
{
    Fields in{payload};
    if (in.take(1) != version)
        return badRequest;
    const int port = static_cast<int>(in.take(2));
    const int side = static_cast<int>(in.take(1));
    const int channel = static_cast<int>(in.take(1));
    // The lookup runs before the header is checked, but a truncated header is refused as a bad
    // request before an unknown channel is reported.
    auto found = state.gen1Audio.channels.find({port, side, channel});
    if (!in.ok)
        return badRequest;
    if (found == state.gen1Audio.channels.end())
        return noSuchPort;
    if (in.take(1) != valuesKind)
        return badRequest;
    // Changes go to a copy, so a set that fails later leaves the stored channel untouched.
    Gen1ChannelControl c = found->second;
    // The flags of the set choose which values are read; the channel's own flags are never
    // overwritten.
    const uint8_t flags = static_cast<uint8_t>(in.take(1));
    if (flags & 0x01)
    {
        c.level = in.signed16();
        c.secondValue = in.signed16();
    }
    for (auto [bit, field] : {std::pair{0x02, &c.mute}, {0x04, &c.phantomPower}, {0x08, &c.highImpedance},
                              {0x10, &c.stereo}})
        if (flags & bit)
            *field = in.flag();
    // Trailing bytes also make the set a bad request.
    if (!in.complete())
        return badRequest;
    found->second = c;
    return done;
}

Payload portMeters(SimState& state, const std::vector<uint8_t>& payload)
{
    if (payload.size() != 3)
        return std::nullopt;
    const auto found = state.gen1Audio.portMeters.find({portAt(payload, 0), payload[2]});
    const std::vector<uint16_t> none;
    // Unlike the other gets, an unknown port or kind is answered with zero values rather than left
    // unanswered.
    const auto& values = found == state.gen1Audio.portMeters.end() ? none : found->second;
    std::vector<uint8_t> out{version, payload[0], payload[1], payload[2], 0, static_cast<uint8_t>(values.size())};
    for (uint16_t value : values)
        put7(out, value, 2);
    return out;
}

// --- Audio ports and patchbays ---

Payload audioPort(SimState& state, const std::vector<uint8_t>& payload)
{
    const int id = portAt(payload, 0);
    const auto found = state.gen1Audio.ports.find(id);
    if (payload.size() != 2 || found == state.gen1Audio.ports.end())
        return std::nullopt;
    const auto& port = found->second;
    // Reply: version, the echoed port digits, port byte, output and input channel counts, two
    // fixed bytes, the counted name, two more fixed bytes.
    std::vector<uint8_t> out{version, payload[0], payload[1], port.portByte, port.outputChannelCount,
                             port.inputChannelCount, 0x00, 0x0F};
    putCounted(out, port.name);
    out.insert(out.end(), {0x01, 0x05});
    return out;
}

uint8_t writeAudioPort(SimState& state, const std::vector<uint8_t>& payload)
{
    // The port sits after the version byte; it is looked up first, so an unknown port is reported
    // even when the layout is wrong.
    const auto found = state.gen1Audio.ports.find(portAt(payload, 1));
    if (found == state.gen1Audio.ports.end())
        return noSuchPort;
    // The name length is at index 8 and the name starts at 9, with two bytes after it: a four-byte
    // name needs 15 bytes. Bytes 6, 7 and the last two are not stored.
    if (payload.size() < 9 || payload[0] != version || payload.size() != 11u + payload[8])
        return badRequest;
    auto& port = found->second;
    port.portByte = payload[3];
    port.outputChannelCount = payload[4];
    port.inputChannelCount = payload[5];
    port.name.assign(payload.begin() + 9, payload.begin() + 9 + payload[8]);
    return done;
}

Payload patchbay(SimState& state, const std::vector<uint8_t>& payload)
{
    const auto found = state.gen1Audio.patchbays.find(portAt(payload, 0));
    if (payload.size() != 2 || found == state.gen1Audio.patchbays.end())
        return std::nullopt;
    // The count is cut to 7 bits; each block is its byte, its input channel and its input port in
    // two digits.
    std::vector<uint8_t> out{version, payload[0], payload[1], static_cast<uint8_t>(found->second.size() & 0x7F)};
    for (const auto& block : found->second)
    {
        out.insert(out.end(), {block.blockByte, block.inputChannel});
        putPort(out, block.inputAudioPort);
    }
    return out;
}

uint8_t writePatchbay(SimState& state, const std::vector<uint8_t>& payload)
{
    Fields in{payload};
    const bool versioned = in.take(1) == version;
    // The port is looked up before the version is checked, so an unknown port wins over a bad
    // version.
    const auto found = state.gen1Audio.patchbays.find(static_cast<int>(in.take(2)));
    if (found == state.gen1Audio.patchbays.end())
        return noSuchPort;
    const std::size_t count = in.take(1);
    if (!versioned || count > patchbaySize)
        return badRequest;
    std::vector<Gen1Patch> blocks(count);
    for (auto& block : blocks)
    {
        block.blockByte = static_cast<uint8_t>(in.take(1));
        block.inputChannel = static_cast<uint8_t>(in.take(1));
        block.inputAudioPort = static_cast<uint16_t>(in.take(2));
    }
    if (!in.complete())
        return badRequest;
    // The whole list is replaced; a count of 0 leaves the port with an empty patchbay.
    found->second = std::move(blocks);
    return done;
}

// --- Mixer layout ---

Payload mixerPorts(SimState& state, const std::vector<uint8_t>&)
{
    const auto& ports = state.gen1Audio.mixerPorts;
    std::vector<uint8_t> out{version, static_cast<uint8_t>(ports.size() & 0x7F)};
    for (const auto& port : ports)
    {
        putPort(out, port.portId);
        out.insert(out.end(), {port.inputs, port.outputs});
    }
    return out;
}

uint8_t writeMixerPorts(SimState& state, const std::vector<uint8_t>& payload)
{
    Fields in{payload};
    if (in.take(1) != version)
        return badRequest;
    // The count is one digit, so at most 127 ports; a missing count reads as 0 and then fails
    // completeness.
    std::vector<Gen1MixerPort> ports(in.take(1));
    for (auto& port : ports)
    {
        port.portId = static_cast<uint16_t>(in.take(2));
        port.inputs = static_cast<uint8_t>(in.take(1));
        port.outputs = static_cast<uint8_t>(in.take(1));
    }
    if (!in.complete())
        return badRequest;
    // Replaces the whole mixer layout, even with an empty list.
    state.gen1Audio.mixerPorts = std::move(ports);
    return done;
}

Payload mixerInput(SimState& state, const std::vector<uint8_t>& payload)
{
    if (payload.size() != 3)
        return std::nullopt;
    const auto found = state.gen1Audio.mixerInputs.find({portAt(payload, 0), payload[2]});
    if (found == state.gen1Audio.mixerInputs.end())
        return std::nullopt;
    std::vector<uint8_t> out{version, payload[0], payload[1], payload[2]};
    putPort(out, found->second.sourcePort);
    out.push_back(found->second.sourceChannel);
    return out;
}

uint8_t writeMixerInput(SimState& state, const std::vector<uint8_t>& payload)
{
    Fields in{payload};
    // As in the other sets here, the version is read first but checked only after the lookup, so
    // an unknown input is reported before a bad version.
    const bool versioned = in.take(1) == version;
    const int port = static_cast<int>(in.take(2));
    const int input = static_cast<int>(in.take(1));
    const auto found = state.gen1Audio.mixerInputs.find({port, input});
    if (found == state.gen1Audio.mixerInputs.end())
        return noSuchPort;
    Gen1MixerInput source;
    source.sourcePort = static_cast<uint16_t>(in.take(2));
    source.sourceChannel = static_cast<uint8_t>(in.take(1));
    if (!versioned || !in.complete())
        return badRequest;
    found->second = source;
    return done;
}

Payload mixerOutput(SimState& state, const std::vector<uint8_t>& payload)
{
    if (payload.size() != 3)
        return std::nullopt;
    const auto found = state.gen1Audio.mixerOutputs.find({portAt(payload, 0), payload[2]});
    if (found == state.gen1Audio.mixerOutputs.end())
        return std::nullopt;
    const auto& output = found->second;
    std::vector<uint8_t> out{version, payload[0], payload[1], payload[2], static_cast<uint8_t>(output.outputs.size())};
    out.insert(out.end(), output.outputs.begin(), output.outputs.end());
    putCounted(out, output.name);
    return out;
}

uint8_t writeMixerOutput(SimState& state, const std::vector<uint8_t>& payload)
{
    Fields in{payload};
    const bool versioned = in.take(1) == version;
    const int port = static_cast<int>(in.take(2));
    const int number = static_cast<int>(in.take(1));
    const auto found = state.gen1Audio.mixerOutputs.find({port, number});
    if (found == state.gen1Audio.mixerOutputs.end())
        return noSuchPort;
    Gen1MixerOutput output;
    // Outputs and name are each a one-digit count followed by that many raw bytes.
    output.outputs = in.raw(in.take(1));
    const auto name = in.raw(in.take(1));
    output.name.assign(name.begin(), name.end());
    if (!versioned || !in.complete())
        return badRequest;
    found->second = std::move(output);
    return done;
}

// --- Mixer controls ---

void putControl(std::vector<uint8_t>& out, const Gen1MixerControl& c, bool outputForm)
{
    // Values follow the flags in bit order; solo takes three digits in the output form and one in
    // the input form, and pan adds one extra byte.
    out.push_back(c.flags);
    if (c.flags & 0x01)
        writeSigned16(out, c.level);
    if (c.flags & 0x02)
        out.push_back(c.mute ? 1 : 0);
    if (c.flags & 0x04)
        put7(out, c.solo ? 1 : 0, outputForm ? 3 : 1);
    if (c.flags & 0x08)
        out.push_back(c.switchBit3 ? 1 : 0);
    if (c.flags & 0x10)
        out.push_back(c.stereo ? 1 : 0);
    if (c.flags & 0x20)
        out.push_back(c.switchBit5 ? 1 : 0);
    if (c.flags & 0x40)
    {
        writeSigned16(out, c.pan);
        out.push_back(c.panExtra);
    }
}

// The values a set carries, by the flags it sends; false when it does not
// fit them.
bool readControl(Fields& in, Gen1MixerControl& c, bool outputForm)
{
    // Only the flagged values change, and the control's stored flags stay as they are. A set whose
    // flags ask for more bytes than it has, or fewer than it sends, is refused.
    const uint8_t flags = static_cast<uint8_t>(in.take(1));
    if (flags & 0x01)
        c.level = in.signed16();
    if (flags & 0x02)
        c.mute = in.flag();
    if (flags & 0x04)
        c.solo = in.take(outputForm ? 3 : 1) != 0;
    if (flags & 0x08)
        c.switchBit3 = in.flag();
    if (flags & 0x10)
        c.stereo = in.flag();
    if (flags & 0x20)
        c.switchBit5 = in.flag();
    if (flags & 0x40)
    {
        c.pan = in.signed16();
        c.panExtra = static_cast<uint8_t>(in.take(1));
    }
    return in.complete();
}

Payload inputControl(SimState& state, const std::vector<uint8_t>& payload)
{
    if (payload.size() != 4)
        return std::nullopt;
    // The key is port, mixer output, mixer input; an unknown one goes unanswered.
    const auto found = state.gen1Audio.inputControls.find({portAt(payload, 0), payload[2], payload[3]});
    if (found == state.gen1Audio.inputControls.end())
        return std::nullopt;
    std::vector<uint8_t> out{version, payload[0], payload[1], payload[2], payload[3]};
    putControl(out, found->second, false);
    return out;
}

uint8_t writeInputControl(SimState& state, const std::vector<uint8_t>& payload)
{
    Fields in{payload};
    const bool versioned = in.take(1) == version;
    const int port = static_cast<int>(in.take(2));
    const int output = static_cast<int>(in.take(1));
    const int input = static_cast<int>(in.take(1));
    const auto found = state.gen1Audio.inputControls.find({port, output, input});
    if (found == state.gen1Audio.inputControls.end())
        return noSuchPort;
    // The control is read into a copy, so a refused set changes nothing.
    Gen1MixerControl c = found->second;
    if (!versioned || !readControl(in, c, false))
        return badRequest;
    found->second = c;
    return done;
}

Payload outputControl(SimState& state, const std::vector<uint8_t>& payload)
{
    if (payload.size() != 3)
        return std::nullopt;
    const auto found = state.gen1Audio.outputControls.find({portAt(payload, 0), payload[2]});
    if (found == state.gen1Audio.outputControls.end())
        return std::nullopt;
    std::vector<uint8_t> out{version, payload[0], payload[1], payload[2]};
    putControl(out, found->second, true);
    return out;
}

uint8_t writeOutputControl(SimState& state, const std::vector<uint8_t>& payload)
{
    Fields in{payload};
    const bool versioned = in.take(1) == version;
    const int port = static_cast<int>(in.take(2));
    const int output = static_cast<int>(in.take(1));
    const auto found = state.gen1Audio.outputControls.find({port, output});
    if (found == state.gen1Audio.outputControls.end())
        return noSuchPort;
    Gen1MixerControl c = found->second;
    if (!versioned || !readControl(in, c, true))
        return badRequest;
    found->second = c;
    return done;
}

Payload mixerMeters(SimState& state, const std::vector<uint8_t>& payload)
{
    if (payload.size() != 4)
        return std::nullopt;
    const auto found = state.gen1Audio.mixerMeters.find({portAt(payload, 0), payload[2], payload[3]});
    const std::vector<uint16_t> none;
    // An unknown port, output or group is answered with zero values, as port meters are.
    const auto& values = found == state.gen1Audio.mixerMeters.end() ? none : found->second;
    std::vector<uint8_t> out{version, payload[0], payload[1], payload[2], payload[3], 0,
                             static_cast<uint8_t>(values.size())};
    for (uint16_t value : values)
        put7(out, value, 2);
    return out;
}

// --- Scenes ---

Payload currentScene(SimState& state, const std::vector<uint8_t>& payload)
{
    // Only a payload of the single byte 7F is answered.
    if (payload.size() != 1 || payload[0] != 0x7F)
        return std::nullopt;
    return std::vector<uint8_t>{version, 0, 0, static_cast<uint8_t>(state.gen1Audio.scene)};
}

// Save (the scene in force only) and switch: 01, 7F, the scene.
int sceneIn(const std::vector<uint8_t>& payload)
{
    // Only scenes 1 and 2 are accepted; 0 can mark a refusal because no valid scene is 0.
    if (payload.size() != 3 || payload[0] != version || payload[1] != 0x7F || payload[2] < 1 || payload[2] > 2)
        return 0;
    return payload[2];
}
} // namespace

void SimGen1Audio::setAudioInterface()
{
    // Ports, patchbays and mixer ports are replaced whole, while the maps below are only set by
    // key, so entries under other keys outlive a second call.
    ports = {{1, {0, 2, 2, "USB1"}}, {2, {0, 2, 2, "USB2"}}, {3, {0, 2, 2, "Analog"}}};
    // Ports 1 and 2 get empty patchbays, so a get on them answers with a count of 0 instead of
    // going unanswered.
    patchbays = {{1, {}}, {2, {}}, {3, {{0, 1, 1}, {0, 2, 1}}}};
    mixerPorts.clear();
    for (int port = 1; port <= 3; ++port)
    {
        mixerPorts.push_back({static_cast<uint16_t>(port), 4, 2});
        for (int side = 0; side <= 1; ++side)
            for (int channel = 1; channel <= 2; ++channel)
                channels[{port, side, channel}] = Gen1ChannelControl{};
        for (int kind = 1; kind <= 2; ++kind)
            portMeters[{port, kind}] = {8192, 4096};
        for (int output = 1; output <= 2; ++output)
        {
            mixerOutputs[{port, output}] = {{static_cast<uint8_t>(output)}, "Mix " + std::to_string(output)};
            Gen1MixerControl outputControl;
            // Output controls carry only level and mute, so their gets and sets hold just those
            // two values.
            outputControl.flags = 0x01 | 0x02;
            outputControls[{port, output}] = outputControl;
            for (int group = 1; group <= 2; ++group)
                mixerMeters[{port, output, group}] = {8192, 4096};
            for (int input = 1; input <= 4; ++input)
                inputControls[{port, output, input}] = Gen1MixerControl{};
        }
        for (int input = 1; input <= 4; ++input)
            mixerInputs[{port, input}] = {static_cast<uint16_t>(port), static_cast<uint8_t>((input - 1) % 2 + 1)};
    }
}

// Resets the audio state to the default interface, then puts its rows into the command table under
// the command bytes 40 nn, overwriting any rows already there.
void installGen1AudioDefaults(SimState& state)
{
    state.gen1Audio.setAudioInterface();
    auto& rows = state.gen1Commands;
    rows[0x4032] = {configInfo, std::nullopt};
    rows[0x4033] = ack(0x33, [](SimState& s, const std::vector<uint8_t>& p) { return writeFormat(s, p, 8, 3); });
    rows[0x4040] = {globalParm, std::nullopt};
    rows[0x4041] = ack(0x41, [](SimState& s, const std::vector<uint8_t>& p) { return writeFormat(s, p, 10, 5); });
    rows[0x403A] = {clockInfo, std::nullopt};
    // The clock-info set is answered with the clock info it leaves in force.
    rows[0x403B] = {[](SimState& s, const std::vector<uint8_t>& p) -> Payload {
                        // The result code is dropped: a refused clock set still answers with the
                        // clock info, unchanged.
                        writeClock(s, p);
                        return clockInfo(s, p);
                    },
                    uint16_t{0x3B}};
    rows[0x404C] = {clockParm, std::nullopt};
    rows[0x404D] = ack(0x4D, writeClock);
    rows[0x404A] = {channelControl, std::nullopt};
    rows[0x404B] = ack(0x4B, writeChannelControl);
    rows[0x403E] = {portMeters, std::nullopt};
    rows[0x4042] = {audioPort, std::nullopt};
    rows[0x4043] = ack(0x43, writeAudioPort);
    rows[0x404E] = {patchbay, std::nullopt};
    rows[0x404F] = ack(0x4F, writePatchbay);
    // Mixer configuration sets are only recorded in order; nothing else reads them here.
    rows[0x4051] = ack(0x51, [](SimState& s, const std::vector<uint8_t>& p) -> uint8_t {
        if (p.size() != 2 || p[0] != version)
            return badRequest;
        s.gen1Audio.mixerConfigs.push_back(p[1]);
        return done;
    });
    rows[0x4052] = {mixerPorts, std::nullopt};
    rows[0x4053] = ack(0x53, writeMixerPorts);
    rows[0x4054] = {mixerInput, std::nullopt};
    rows[0x4055] = ack(0x55, writeMixerInput);
    rows[0x4056] = {mixerOutput, std::nullopt};
    rows[0x4057] = ack(0x57, writeMixerOutput);
    rows[0x405C] = {inputControl, std::nullopt};
    rows[0x405D] = ack(0x5D, writeInputControl);
    rows[0x405E] = {outputControl, std::nullopt};
    rows[0x405F] = ack(0x5F, writeOutputControl);
    rows[0x4060] = {mixerMeters, std::nullopt};
    rows[0x406A] = {currentScene, std::nullopt};
    // A save only records the scene number; the scene in force stays as it is.
    rows[0x406C] = ack(0x6C, [](SimState& s, const std::vector<uint8_t>& p) -> uint8_t {
        const int scene = sceneIn(p);
        if (scene == 0)
            return badRequest;
        s.gen1Audio.scenesSaved.push_back(scene);
        return done;
    });
    // A switch changes the scene in force, which the current-scene get then reports.
    rows[0x406D] = ack(0x6D, [](SimState& s, const std::vector<uint8_t>& p) -> uint8_t {
        const int scene = sceneIn(p);
        if (scene == 0)
            return badRequest;
        s.gen1Audio.scene = scene;
        return done;
    });
}

} // namespace Corvane::Sim
