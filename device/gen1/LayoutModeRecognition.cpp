#include "device/gen1/LayoutBasics.h"
#include "device/gen1/LayoutRouting.h"

#include "device/sysex/ReadyFuture.h"

#include <sstream>

// Which mode of a routing layout is in place: the basic information decides
// the rate class and whether the layout's base is there, the routing is read
// in groups, and the candidate modes are dropped one mismatch at a time.

namespace Corvane
{

namespace
{

constexpr RoutePair unfed{0, 0};


// One result; `reached` says whether the comparison got as far as the
// candidates, the paths that end with the TRACE line "Returning".
struct Comparison
{
    int mode = LayoutMode::none;
    bool reached = false;
};

class Dropper
{
public:
    explicit Dropper(std::string rateText) : rateText(std::move(rateText)) {}

    void log(const std::string& what, std::size_t position) const
    {
        infoLine("Set false " + what + ": Finding Mode (" + rateText + "), " + std::to_string(position));
    }

private:
    std::string rateText;
};

// The play rows share their channels: a channel that differs drops both,
// a port that differs drops the row whose port it is not.
void comparePlayRows(const LayoutTable& t, std::size_t i, RoutePair input, bool& play1, bool& play2,
                     const Dropper& drop)
{
    if (!play1 && !play2)
        return;
    if (input.second != t.play1[i].second)
    {
        drop.log("play1 and play2", i);
        play1 = play2 = false;
        return;
    }
    if (play1 && input.first != t.play1[i].first)
    {
        drop.log("play1", i);
        play1 = false;
    }
    if (play2 && input.first != t.play2[i].first)
    {
        drop.log("play2", i);
        play2 = false;
    }
}

bool port3OutputsInPlace(const LayoutRouting& r, int count)
{
    for (int k = 1; k <= count; ++k)
        if (!r.outputDrives(3, k, k))
            return false;
    return true;
}

int firstCandidate(bool record, bool play1, bool play2, bool stream = false)
{
    return record ? LayoutMode::record
           : play1 ? LayoutMode::play1
           : play2 ? LayoutMode::play2
           : stream ? LayoutMode::stream
                    : LayoutMode::none;
}

// Record, play1 and play2 over a fixed routing: both layouts at high rates,
// Pellin on its low-rate base.
Comparison compareThreeModes(const LayoutTable& t, const LayoutRouting& r)
{
    for (std::size_t k = 1; k <= t.patchBlocksChecked; ++k)
        if (r.block(1, static_cast<int>(k)) != t.usb1Patch[k - 1] || r.block(2, static_cast<int>(k)) != t.usb2Patch[k - 1])
            return {};
    if (!port3OutputsInPlace(r, t.port3MixerOutputs))
        return {};
    const Dropper drop(t.rateText());
    bool record = true, play1 = true, play2 = true;
    for (std::size_t i = 0; i < t.record.size(); ++i)
    {
        const auto input = r.input(3, static_cast<int>(i + 1));
        if (record && input != t.record[i])
        {
            drop.log("record", i);
            record = false;
        }
        comparePlayRows(t, i, input, play1, play2, drop);
    }
    return {firstCandidate(record, play1, play2), true};
}

// Vantor at low rates: the USB ports' patchbays and mixers decide between
// the patched modes and stream, port 3's mixer between the patched ones.
Comparison compareVantorLow(const LayoutTable& t, const LayoutRouting& r)
{
    bool patched = true, stream = true;
    for (int k = 1; k <= static_cast<int>(t.patchBlocksChecked); ++k)
    {
        const auto at = static_cast<std::size_t>(k - 1);
        const bool usbInputs = r.input(1, k) == t.record[at] && r.input(2, k) == r.input(1, k);
        patched = patched && usbInputs && r.block(1, k) == t.usb1Patch[at] && r.block(2, k) == t.usb2Patch[at];
        stream = stream && usbInputs && r.block(1, k) == unfed && r.block(2, k) == unfed;
    }
    if (!patched && !stream)
        return {};
    if (!port3OutputsInPlace(r, t.port3MixerOutputs))
        patched = stream = false;

    const Dropper drop(t.rateText());
    bool record = patched, play1 = patched, play2 = patched;
    for (std::size_t i = 0; i < t.record.size(); ++i)
    {
        const auto input = r.input(3, static_cast<int>(i + 1));
        if ((record || stream) && input != t.record[i])
        {
            drop.log("record and stream", i);
            record = stream = false;
        }
        comparePlayRows(t, i, input, play1, play2, drop);
    }
    for (int k = 1; k <= 2; ++k)
    {
        const auto& o1 = r.outputs.at({1, k}).mixerOutputs;
        const auto& o2 = r.outputs.at({2, k}).mixerOutputs;
        const auto position = static_cast<std::size_t>(k - 1);
        if (stream && (o1.empty() || o2.empty()))
        {
            drop.log("stream1", position);
            stream = false;
        }
        else if (stream && (o1.front() != k || o2.front() != k))
        {
            drop.log("stream2", position);
            stream = false;
        }
        if ((record || play1 || play2) && (!o1.empty() || !o2.empty()))
        {
            drop.log("record, play1, and play2", position);
            record = play1 = play2 = false;
        }
    }
    return {firstCandidate(record, play1, play2, stream), true};
}

// Pellin's stream base at low rates: stream or not even the base.
int comparePellinStream(const LayoutRouting& r)
{
    const auto& base = pellinStreamBase();
    for (int port = 1; port <= 3; ++port)
        for (std::size_t k = 1; k <= base.mixerInputs.size(); ++k)
            if (r.input(port, static_cast<int>(k)) != base.mixerInputs[k - 1])
                return LayoutMode::notBase;
    for (int k = 1; k <= static_cast<int>(base.patchBlocks); ++k)
        if (r.block(1, k) != unfed || r.block(2, k) != unfed)
            return LayoutMode::notBase;
    // Only the outputs read are compared: each drives the output of its
    // own number, as port 3's outputs do in every other routing.
    if (!port3OutputsInPlace(r, base.port3MixerOutputs))
        return LayoutMode::notBase;
    const Dropper drop("Low Sample Rates");
    for (int k = 1; k <= 2; ++k)
    {
        const auto& o1 = r.outputs.at({1, k}).mixerOutputs;
        const auto& o2 = r.outputs.at({2, k}).mixerOutputs;
        const auto position = static_cast<std::size_t>(k - 1);
        if (o1.empty() || o2.empty())
        {
            drop.log("stream1", position);
            return LayoutMode::notBase;
        }
        if (o1.front() != k || o2.front() != k)
        {
            drop.log("stream2", position);
            return LayoutMode::notBase;
        }
    }
    return LayoutMode::stream;
}

bool usbAtLeast(const SysEx1Device::AudioPortParm& port, const LayoutBase& base)
{
    return port.outputChannelCount >= base.usbOutputs && port.inputChannelCount >= base.usbInputs;
}

void logNotBase(const LayoutBasics& b, const LayoutTable& t)
{
    std::ostringstream text;
    text << "Not Base (" << t.rateText() << "):"
         << "\n  audioUSB1.inputChannelCount: " << int{b.usb1.inputChannelCount}
         << "\n  audioUSB1.outputChannelCount: " << int{b.usb1.outputChannelCount}
         << "\n  audioUSB2.inputChannelCount: " << int{b.usb2.inputChannelCount}
         << "\n  audioUSB2.outputChannelCount: " << int{b.usb2.outputChannelCount}
         << "\n  mixerPortsConfig.size(): " << b.mixers.size();
    for (std::size_t i = 0; i < 3 && i < b.mixers.size(); ++i)
        text << "\n  mixerPortsConfig[" << i << "].mixerInputCount: " << int{b.mixers[i].mixerInputCount}
             << "\n  mixerPortsConfig[" << i << "].mixerOutputCount: " << int{b.mixers[i].mixerOutputCount};
    infoLine(text.str());
}

std::string findingLine(const LayoutTable& t, int number)
{
    return "Exit " + std::to_string(number) + ": Finding Mode (" + t.rateText() + ")";
}

int recogniseMode(SysEx1Device& device, LayoutKind kind)
{
    traceLine("Entering");
    const auto basics = readLayoutBasics(device);
    if (!basics)
    {
        infoLine("Exit: Finding Mode (Before Sample Rate)");
        traceLine("Returning");
        return LayoutMode::none;
    }
    const auto& t = layoutTable(kind, basics->rateCode);
    const bool base = mixersAre(basics->mixers, t.base.mixers) && usbAtLeast(basics->usb1, t.base)
                      && usbAtLeast(basics->usb2, t.base);
    const bool streamBase =
        !base && kind == LayoutKind::Pellin && !t.highRate && mixersAre(basics->mixers, pellinStreamBase().mixers);
    if (!base && !streamBase)
    {
        logNotBase(*basics, t);
        return LayoutMode::notBase;
    }
    const auto lineFor = [&t](int number) { return findingLine(t, number); };
    const auto routing = readLayoutGroups(device, streamBase ? pellinStreamBase().readGroups : t.readGroups, lineFor);
    if (!routing)
        return LayoutMode::none;
    if (streamBase)
        return comparePellinStream(*routing);
    const auto result = kind == LayoutKind::Vantor && !t.highRate ? compareVantorLow(t, *routing)
                                                                  : compareThreeModes(t, *routing);
    if (result.reached)
        traceLine("Returning");
    return result.mode;
}

} // namespace

std::future<int> SysEx1Device::VantorMode()
{
    return makeReadyFuture(recogniseMode(*this, LayoutKind::Vantor));
}

std::future<int> SysEx1Device::PellinMode()
{
    return makeReadyFuture(recogniseMode(*this, LayoutKind::Pellin));
}

} // namespace Corvane
