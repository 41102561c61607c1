#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace Corvane::Sim
{

// The audio side of a simulated second-generation interface: the settings of
// every channel, the headphone routing, the meters and the automation
// entries assigned. Sample rate, clock, global mute and the automation
// entries themselves are plain rows of the parameter table (data types 8 and
// 11, installGen2Audio).
struct SimGen2Audio
{
    // Channel settings by (audio port, output side, channel): stream tag ->
    // value bytes, as the channel-settings stream carries them. Port 4 is the
    // mixer port of a model other than "sound-kc", port 5 that of "sound-kc".
    std::map<std::tuple<int, bool, int>, std::map<uint8_t, std::vector<uint8_t>>> channels;
    // Headphone routing (parameter 7 of input channels 1 and 2 of port 3):
    // source, channel within the source.
    std::map<int, std::vector<uint8_t>> headphoneRouting;
    // Meter values (linear, 8192 is 0 dB) by (port, parameter 8 or 9, mixer
    // output or 0). Queries send each as 14 bits in two 7-bit bytes;
    // notifications as a 16-bit big-endian pair, so a value notified must
    // keep both of its bytes below 0x80 (0x2000, 0x3F00, ...).
    std::map<std::tuple<int, int, int>, std::vector<uint16_t>> meters;
    // Automation entry indexes assigned (command 518), in order.
    std::vector<int> assignedEntries;

    // The stream entry of a tag; nothing when the channel or tag is unknown.
    std::optional<std::vector<uint8_t>> entry(int port, bool output, int channel, uint8_t tag) const
    {
        auto found = channels.find({port, output, channel});
        if (found == channels.end())
            return std::nullopt;
        auto value = found->second.find(tag);
        if (value == found->second.end())
            return std::nullopt;
        return value->second;
    }
};

} // namespace Corvane::Sim
