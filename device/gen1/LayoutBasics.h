#pragma once

#include "device/gen1/LayoutModeTable.h"
#include "device/gen1/SysEx1Device.h"

#include <optional>
#include <vector>

namespace Corvane
{

// What every layout routine reads first: the mixer sizes, the sample-rate
// code and the two USB audio ports.
struct LayoutBasics
{
    std::vector<SysEx1Device::MixerPortParm> mixers;
    int rateCode = 0;
    SysEx1Device::AudioPortParm usb1;
    SysEx1Device::AudioPortParm usb2;
};

// Sends the mixer-ports and both USB-port requests, asks the sample rate,
// then waits for the mixers, the rate, USB 1 and USB 2 in that order;
// nothing when one of them does not come in time.
std::optional<LayoutBasics> readLayoutBasics(SysEx1Device& device);

// The first three mixer entries have exactly these sizes.
bool mixersAre(const std::vector<SysEx1Device::MixerPortParm>& mixers, const std::array<MixerSize, 3>& sizes);

} // namespace Corvane
