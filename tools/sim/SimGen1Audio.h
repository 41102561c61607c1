#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace Corvane::Sim
{

// One (bit depth, sample rate) pair the interface offers, under its number.
struct Gen1ConfigBlock
{
    uint8_t number = 0;
    uint8_t bitDepth = 0;
    uint8_t sampleRate = 0;
};

struct Gen1ClockEntry
{
    uint8_t valueA = 0;
    uint8_t valueB = 0;
    uint8_t valueC = 0;
};

// The controls of one audio channel. Only a detail of kind 6 carries
// values; flags says which (0x01 level and second value, 0x02 mute, 0x04
// phantom power, 0x08 high impedance, 0x10 stereo). A set changes the
// values it carries; the flags stay what the channel has.
struct Gen1ChannelControl
{
    uint8_t detailKind = 6;
    uint8_t flags = 0x1F;
    int16_t level = 0;
    int16_t secondValue = 0;
    bool mute = false;
    bool phantomPower = false;
    bool highImpedance = false;
    bool stereo = false;
};

struct Gen1AudioPort
{
    uint8_t portByte = 0;
    uint8_t outputChannelCount = 2;
    uint8_t inputChannelCount = 2;
    std::string name;
};

struct Gen1Patch
{
    uint8_t blockByte = 0;
    uint8_t inputChannel = 0;
    uint16_t inputAudioPort = 0;
};

struct Gen1MixerPort
{
    uint16_t portId = 0;
    uint8_t inputs = 0;
    uint8_t outputs = 0;
};

struct Gen1MixerInput
{
    uint16_t sourcePort = 0;
    uint8_t sourceChannel = 0;
};

struct Gen1MixerOutput
{
    std::vector<uint8_t> outputs;
    std::string name;
};

// The controls of one mixer input within a mix, or of a mixer output.
// flags as the interface reports them (0x01 level, 0x02 mute, 0x04 solo,
// 0x08 and 0x20 two carried switches, 0x10 stereo, 0x40 pan and its extra
// byte); a set changes the values it carries.
struct Gen1MixerControl
{
    uint8_t flags = 0x01 | 0x02 | 0x04 | 0x10 | 0x40;
    int16_t level = 0;
    bool mute = false;
    bool solo = false;
    bool switchBit3 = false;
    bool stereo = false;
    bool switchBit5 = false;
    int16_t pan = 0;
    uint8_t panExtra = 0;
};

// The audio side of a simulated first-generation interface: its audio
// format (configuration blocks, one in force), clock, channel controls and
// port meters, audio ports and patchbays, mixers with their controls and
// meters, and scenes. The interface answers both request forms of the
// format and the clock from the same state, whatever its model.
struct SimGen1Audio
{
    uint16_t globalWord = 0;
    uint8_t settingA = 0;
    uint8_t settingB = 0;
    uint8_t activeBlock = 2;
    std::vector<Gen1ConfigBlock> blocks{{1, 24, 2}, {2, 24, 4}, {3, 16, 4}};

    uint8_t clockSource = 1;
    std::vector<Gen1ClockEntry> clocks{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};

    // (port, side, channel) -> controls; side 0 input, 1 output.
    std::map<std::tuple<int, int, int>, Gen1ChannelControl> channels;
    // (port, kind) -> raw 14-bit meter values; kind 1 source, 2 destination.
    std::map<std::pair<int, int>, std::vector<uint16_t>> portMeters;

    std::map<int, Gen1AudioPort> ports;
    std::map<int, std::vector<Gen1Patch>> patchbays; // the valid blocks of each port
    std::vector<uint8_t> mixerConfigs;               // SetMixerConfig numbers received, in order
    std::vector<Gen1MixerPort> mixerPorts;
    std::map<std::pair<int, int>, Gen1MixerInput> mixerInputs;   // (port, mixer input)
    std::map<std::pair<int, int>, Gen1MixerOutput> mixerOutputs; // (port, mixer output)
    std::map<std::tuple<int, int, int>, Gen1MixerControl> inputControls; // (port, mixer output, mixer input)
    std::map<std::pair<int, int>, Gen1MixerControl> outputControls;      // (port, mixer output)
    std::map<std::tuple<int, int, int>, std::vector<uint16_t>> mixerMeters; // (port, mixer output, group)

    int scene = 1;
    std::vector<int> scenesSaved; // scene numbers saved, in order

    // Three audio ports (two USB ports and the interface's own), each with
    // two inputs and two outputs, a mixer of 4 inputs and 2 outputs on each,
    // a patchbay of two blocks on port 3, and meters on every port.
    void setAudioInterface();
};

} // namespace Corvane::Sim
