/*
 * Gathers the mixer sizes, the sample-rate code and both USB port settings that the layout
 * routines start from, and compares the mixer sizes with a table's base.
 */
#include "device/gen1/LayoutBasics.h"
#include "device/gen1/LayoutRouting.h"

namespace Corvane
{

std::optional<LayoutBasics> readLayoutBasics(SysEx1Device& device)
{
    auto mixers = device.GetMixerPortsConfig();
    auto usb1 = device.GetAudioPortParm(1);
    auto usb2 = device.GetAudioPortParm(2);
    auto rate = device.AudioSampleRate();
    LayoutBasics basics;
    auto m = takeWhenReady(mixers);
    if (!m)
        return std::nullopt;
    auto r = takeWhenReady(rate);
    if (!r)
        return std::nullopt;
    auto u1 = takeWhenReady(usb1);
    if (!u1)
        return std::nullopt;
    auto u2 = takeWhenReady(usb2);
    if (!u2)
        return std::nullopt;
    return LayoutBasics{std::move(*m), *r, *u1, *u2};
}

bool mixersAre(const std::vector<SysEx1Device::MixerPortParm>& mixers, const std::array<MixerSize, 3>& sizes)
{
    // Fewer than three entries can never match, and this check also keeps the indexing below in
    // range.
    if (mixers.size() < sizes.size())
        return false;
    // Only the first three entries are compared; any further mixers are ignored.
    for (std::size_t i = 0; i < sizes.size(); ++i)
        if (mixers[i].mixerInputCount != sizes[i].inputs || mixers[i].mixerOutputCount != sizes[i].outputs)
            return false;
    return true;
}

} // namespace Corvane
