/*
 * Builds device profiles by rewriting a SimGen1Audio in place. setLayoutProfile and
 * setOutputsProfile each begin with setAudioInterface, append a format block holding the
 * sample-rate code, and then use setBase to set the mixer port list and the USB channel counts.
 * After that they fill patchbays, mixer inputs and mixer outputs from the constant rows below,
 * with modeRow choosing the input row by mode. dropReply works on the command table instead: it
 * wraps an existing row's reply so that requests starting with given bytes get no answer.
 */
#include "tools/sim/SimGen1Layouts.h"

#include <algorithm>
#include <utility>

namespace Corvane::Sim
{

namespace
{

using Pair = std::pair<int, int>;
using Row = std::vector<Pair>;

// The rows as the interface's routing documentation writes them: patch
// blocks as channel/port, mixer inputs as port/channel.
const Row vantorHighUsb1 = {{1, 3}, {2, 3}, {3, 3}, {4, 3}, {1, 2}, {2, 2}};
const Row vantorHighUsb2 = {{1, 3}, {2, 3}, {3, 3}, {4, 3}, {1, 1}, {2, 1}};
const Row vantorLowUsb1 = {{1, 3}, {2, 3}, {3, 3}, {4, 3}, {1, 2}, {2, 2}, {3, 2}, {4, 2}};
const Row vantorLowUsb2 = {{1, 3}, {2, 3}, {3, 3}, {4, 3}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};
const Row pellinUsb1 = {{1, 3}, {2, 3}, {1, 2}, {2, 2}, {3, 2}, {4, 2}};
const Row pellinUsb2 = {{1, 3}, {2, 3}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};

// Indexed through modeRow by mode 1 to 3; the first row sets inputs 5 and 6 to port 0, channel 0.
const Row vantorHighInputs[3] = {{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {0, 0}, {0, 0}},
                                 {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}},
                                 {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}}};
const Row pellinHighInputs[3] = {{{1, 1}, {1, 2}, {2, 1}, {2, 2}},
                                 {{1, 1}, {1, 2}, {1, 3}, {1, 4}},
                                 {{2, 1}, {2, 2}, {2, 3}, {2, 4}}};
const Row usbMixerInputs = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {3, 3}, {3, 4}};
// The first entry is the same row that the low-rate Vantor profile also gives the mixers of USB
// ports 1 and 2.
const Row vantorLowInputs[3] = {usbMixerInputs,
                                {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 1}, {2, 2}},
                                {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {1, 1}, {1, 2}}};
const Row pellinLowRecord = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {0, 0}, {0, 0}};
const Row pellinLowInputs[3] = {pellinLowRecord,
                                {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 1}, {2, 2}},
                                {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {1, 1}, {1, 2}}};

// Replaces the port's whole patchbay; each pair becomes an entry whose first field is 0, with the
// pair's first value as channel and its second as source.
void setPatchbay(SimGen1Audio& audio, int port, const Row& blocks)
{
    auto& patchbay = audio.patchbays[port];
    patchbay.clear();
    for (const auto& [channel, source] : blocks)
        patchbay.push_back({0, static_cast<uint8_t>(channel), static_cast<uint16_t>(source)});
}

// For example, a count of 8 gives eight entries of channel 0, source 0.
void setUnfed(SimGen1Audio& audio, int port, std::size_t count)
{
    setPatchbay(audio, port, Row(count, {0, 0}));
}

// Mixer inputs are keyed 1-based by (port, k + 1), and only the row's length is written, so inputs
// past the row's end keep their earlier values.
void setInputs(SimGen1Audio& audio, int port, const Row& row)
{
    for (std::size_t k = 0; k < row.size(); ++k)
        audio.mixerInputs[{port, static_cast<int>(k + 1)}] = {static_cast<uint16_t>(row[k].first),
                                                               static_cast<uint8_t>(row[k].second)};
}

// Mixer outputs first..last of a port, each driving the output of its number
// (or nothing).
void setOutputs(SimGen1Audio& audio, int port, int first, int last, bool driving)
{
    for (int k = first; k <= last; ++k)
    {
        auto& output = audio.mixerOutputs[{port, k}];
        output.outputs = driving ? std::vector<uint8_t>{static_cast<uint8_t>(k)} : std::vector<uint8_t>{};
        // Every output in the range is renamed, whether or not it drives anything.
        output.name = "Mix " + std::to_string(k);
    }
}

// Mixer i + 1 takes mixers[i] as (inputs, outputs); only ports 1 and 2 get the USB channel counts.
void setBase(SimGen1Audio& audio, std::vector<std::pair<int, int>> mixers, int usbOutputs, int usbInputs)
{
    audio.mixerPorts.clear();
    for (std::size_t i = 0; i < mixers.size(); ++i)
        audio.mixerPorts.push_back({static_cast<uint16_t>(i + 1), static_cast<uint8_t>(mixers[i].first),
                                    static_cast<uint8_t>(mixers[i].second)});
    for (int port = 1; port <= 2; ++port)
    {
        audio.ports[port].outputChannelCount = static_cast<uint8_t>(usbOutputs);
        audio.ports[port].inputChannelCount = static_cast<uint8_t>(usbInputs);
    }
}

const Row& modeRow(const Row (&rows)[3], int mode)
{
    // Modes 1 to 3 pick rows[mode - 1]; any other mode, 4 included, falls back to the first row.
    // For example, mode 2 gives rows[1].
    return rows[mode >= 1 && mode <= 3 ? mode - 1 : 0];
}

} // namespace

void setSampleRateCode(SimGen1Audio& audio, uint8_t code)
{
    // The new block's id is the new count (1-based), and it becomes the active block, so each call
    // adds one more block.
    audio.blocks.push_back({static_cast<uint8_t>(audio.blocks.size() + 1), 24, code});
    audio.activeBlock = static_cast<uint8_t>(audio.blocks.size());
}

void setLayoutProfile(SimGen1Audio& audio, SimLayout layout, bool highRate, int mode)
{
    audio.setAudioInterface();
    setSampleRateCode(audio, highRate ? 7 : 4);
    const bool vantor = layout == SimLayout::Vantor;
    if (highRate)
    {
        // Mixers 1 and 2 get no inputs or outputs; mixer 3's input count (6 or 4) matches the
        // length of the input row set below.
        setBase(audio, {{0, 0}, {0, 0}, {vantor ? 6 : 4, 6}}, 6, 6);
        setPatchbay(audio, 1, vantor ? vantorHighUsb1 : pellinUsb1);
        setPatchbay(audio, 2, vantor ? vantorHighUsb2 : pellinUsb2);
        setOutputs(audio, 3, 1, 6, true);
        setInputs(audio, 3, modeRow(vantor ? vantorHighInputs : pellinHighInputs, mode));
        return;
    }
    if (vantor)
    {
        // In stream mode the USB patchbays carry unfed entries, and the USB mixer outputs drive
        // their outputs.
        const bool stream = mode == 4;
        setBase(audio, {{8, 2}, {8, 2}, {8, 6}}, 8, 8);
        if (stream)
        {
            setUnfed(audio, 1, 8);
            setUnfed(audio, 2, 8);
        }
        else
        {
            setPatchbay(audio, 1, vantorLowUsb1);
            setPatchbay(audio, 2, vantorLowUsb2);
        }
        for (int port = 1; port <= 2; ++port)
        {
            setInputs(audio, port, usbMixerInputs);
            // USB mixer outputs drive outputs only in stream mode; otherwise they stay empty.
            setOutputs(audio, port, 1, 2, stream);
        }
        setOutputs(audio, 3, 1, 6, true);
        setInputs(audio, 3, modeRow(vantorLowInputs, mode));
        return;
    }
    // Pellin stream mode: port 3's patchbay is left as setAudioInterface made it, and all three
    // mixers take the same record row.
    if (mode == 4)
    {
        // Pellin's stream base: every mixer 8 in, 2 out, all fed alike.
        setBase(audio, {{8, 2}, {8, 2}, {8, 2}}, 2, 2);
        setUnfed(audio, 1, 6);
        setUnfed(audio, 2, 6);
        for (int port = 1; port <= 3; ++port)
        {
            setInputs(audio, port, pellinLowRecord);
            setOutputs(audio, port, 1, 2, true);
        }
        return;
    }
    // USB ports get 6 output and 8 input channels here, unlike the high-rate 6 and 6.
    setBase(audio, {{0, 0}, {0, 0}, {8, 6}}, 6, 8);
    setPatchbay(audio, 1, pellinUsb1);
    setPatchbay(audio, 2, pellinUsb2);
    setOutputs(audio, 3, 1, 6, true);
    setInputs(audio, 3, modeRow(pellinLowInputs, mode));
}

void setOutputsProfile(SimGen1Audio& audio, bool headphones, bool highRate, int scene)
{
    audio.setAudioInterface();
    setSampleRateCode(audio, highRate ? 7 : 4);
    audio.scene = scene;
    setBase(audio, {{4, 2}, {4, 2}, {10, 2}}, 2, 14);
    Row blocks;
    for (int k = 1; k <= 12; ++k)
        blocks.push_back(headphones && k > 10 ? Pair{0, 0} : Pair{k, scene});
    setPatchbay(audio, 3, blocks);
    Row inputs;
    for (int n = 1; n <= 10; ++n)
        inputs.push_back({scene, n});
    setInputs(audio, 3, inputs);
    // Only the output lists are set here, so mixer output names are left untouched.
    audio.mixerOutputs[{3, 1}].outputs = headphones ? std::vector<uint8_t>{11} : std::vector<uint8_t>{};
    audio.mixerOutputs[{3, 2}].outputs = headphones ? std::vector<uint8_t>{12} : std::vector<uint8_t>{};
}

void dropReply(SimState& state, uint16_t command, std::vector<uint8_t> payload)
{
    // The command must already have a row.
    auto& row = state.gen1Commands.at(command);
    // The earlier reply is captured, so repeated calls stack. A request shorter than the prefix is
    // passed on, and an empty prefix drops every request.
    row.reply = [answer = row.reply, payload = std::move(payload)](SimState& s, const std::vector<uint8_t>& request)
        -> std::optional<std::vector<uint8_t>>
    {
        if (request.size() >= payload.size() && std::equal(payload.begin(), payload.end(), request.begin()))
            return std::nullopt;
        return answer(s, request);
    };
}

} // namespace Corvane::Sim
