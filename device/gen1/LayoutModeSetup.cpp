/*
 * Writes a routing layout to the interface in two separate steps. setupBase reads the basics,
 * overwrites the first three mixer sizes and both USB ports' channel counts with the table's base,
 * and sends them with the configuration number. setupMode reads the sample rate to pick the table
 * and reads the routing in the table's read groups. It refuses a USB patchbay too short for the
 * compared blocks, edits the routing in memory with applyMode and writes it back in the write
 * groups. Each public entry point runs its routine before returning and wraps the result in a
 * ready future.
 */
#include "device/gen1/LayoutBasics.h"
#include "device/gen1/LayoutRouting.h"
#include "device/sysex/ReadyFuture.h"

// Writing a routing layout: its base (mixer sizes, configuration number, USB
// channel counts) and its modes (read the routing, change it in memory as
// the layout's table says, write it back in groups).

namespace Corvane
{

namespace
{

// The singular form used in setupBase's exit lines; LayoutTable::rateText gives the plural.
std::string rateClassText(bool highRate)
{
    return highRate ? "High Sample Rate" : "Low Sample Rate";
}

bool setupBase(SysEx1Device& device, LayoutKind kind)
{
    traceLine("Entering");
    auto basics = readLayoutBasics(device);
    if (!basics)
    {
        infoLine("Exit: Couldn't get basic information");
        traceLine("Returning");
        return false;
    }
    const auto& t = layoutTable(kind, basics->rateCode);
    // With fewer than three mixer entries there is nothing to overwrite by position, so nothing is
    // written.
    if (basics->mixers.size() < t.base.mixers.size())
    {
        infoLine("Exit: Mixer count is all messed up (" + rateClassText(t.highRate) + ")");
        traceLine("Returning");
        return false;
    }
    // Only the first three entries change; any further mixers are sent back as they were read.
    for (std::size_t i = 0; i < t.base.mixers.size(); ++i)
    {
        basics->mixers[i].mixerInputCount = t.base.mixers[i].inputs;
        basics->mixers[i].mixerOutputCount = t.base.mixers[i].outputs;
    }
    // Both USB ports get the same counts; the other fields of each port go back as read.
    for (auto* usb : {&basics->usb1, &basics->usb2})
    {
        usb->outputChannelCount = t.base.usbOutputs;
        usb->inputChannelCount = t.base.usbInputs;
    }
    // All four writes are sent before any answer is awaited, with the configuration number first.
    std::future<bool> writes[] = {device.SetMixerConfig(t.base.mixerConfiguration),
                                  device.SetMixerPortsConfig(basics->mixers), device.SetAudioPortParm(basics->usb1),
                                  device.SetAudioPortParm(basics->usb2)};
    // A write answered false makes the result false but does not stop the loop; only a missing
    // answer returns early.
    bool taken = true;
    for (auto& write : writes)
    {
        const auto answer = takeWhenReady(write);
        if (!answer)
        {
            infoLine("Exit: Setting base failed (" + rateClassText(t.highRate) + ")");
            traceLine("Returning");
            return false;
        }
        taken = taken && *answer;
    }
    return taken;
}

void setPatchRow(SysEx1Device::AudioPatchbayParm& patchbay, const RouteRow& row, bool unfed)
{
    for (std::size_t k = 0; k < row.size(); ++k)
    {
        patchbay.patchBlocks.at(k).inputChannel = unfed ? 0 : row[k].first;
        patchbay.patchBlocks.at(k).inputAudioPort = unfed ? 0 : row[k].second;
    }
}

// The pair order differs from the patch rows: a mixer-input pair is source port then channel,
// stored as inputAudioPort then inputChannel.
void setInputRow(LayoutRouting& r, int port, const RouteRow& row)
{
    for (std::size_t k = 0; k < row.size(); ++k)
    {
        auto& input = r.inputs.at({port, static_cast<int>(k + 1)});
        input.inputAudioPort = row[k].first;
        input.inputChannel = row[k].second;
    }
}

// Port 3's mixer inputs for a mode; nothing when they go back as read.
const RouteRow* port3Inputs(const LayoutTable& t, int mode)
{
    // A null result leaves port 3's inputs as read. That happens for stream in AsRead layouts and
    // for any mode outside 1 to 4.
    switch (mode)
    {
    case LayoutMode::record:
        return &t.record;
    case LayoutMode::play1:
        return &t.play1;
    case LayoutMode::play2:
        return &t.play2;
    case LayoutMode::stream:
        return t.streamInputs == StreamInputs::RecordRouting ? &t.record : nullptr;
    default:
        return nullptr;
    }
}

void applyMode(const LayoutTable& t, int mode, LayoutRouting& r)
{
    // Only a layout with its own stream routing (Vantor at low rates) unfeeds the USB patch blocks
    // for stream; every other case writes the table's patch rows.
    const bool streamPatch = t.streamRouting && mode == LayoutMode::stream;
    setPatchRow(r.patchbays.at(1), t.usb1Patch, streamPatch);
    setPatchRow(r.patchbays.at(2), t.usb2Patch, streamPatch);
    // Port 3's outputs 1 to port3MixerOutputs each drive the output of their own number, in every
    // mode, as the recognition checks.
    for (int k = 1; k <= t.port3MixerOutputs; ++k)
    {
        auto& output = r.outputs.at({3, k});
        output.mixerOutputNumber = static_cast<uint8_t>(k);
        output.mixerOutputs = {static_cast<uint8_t>(k)};
    }
    if (t.usbMixers)
    {
        // Emptied for every mode first; only stream then drives outputs 1 and 2.
        for (int port = 1; port <= 2; ++port)
        {
            for (int k = 1; k <= 2; ++k)
            {
                auto& outputs = r.outputs.at({port, k}).mixerOutputs;
                outputs.clear();
                if (mode == LayoutMode::stream)
                    outputs.push_back(static_cast<uint8_t>(k));
            }
            // The USB mixers' inputs take the record row for every mode, stream included.
            setInputRow(r, port, t.record);
        }
    }
    if (const auto* row = port3Inputs(t, mode))
        setInputRow(r, 3, *row);
}

// A USB patchbay too short for the blocks the recognition compares would
// take the write and still not hold the mode: refused before any write.
bool patchbaysHoldMode(const LayoutTable& t, const LayoutRouting& r)
{
    for (int port = 1; port <= 2; ++port)
    {
        const int count = r.patchbays.at(port).patchBlockCount;
        // Example: Vantor at low rates checks 8 blocks, so a patchbay reporting 6 stops here
        // before any write.
        if (count < static_cast<int>(t.patchBlocksChecked))
        {
            LogStream::create(LogLevel::ERROR)
                << "Exit: the patchbay of audio port " << port << " has " << count << " blocks, the mode needs "
                << t.patchBlocksChecked;
            return false;
        }
    }
    return true;
}

bool setupMode(SysEx1Device& device, LayoutKind kind, int mode)
{
    traceLine("Entering");
    // Only the rate is read here; the base sizes are not checked before the mode is written.
    auto rate = device.AudioSampleRate();
    const auto rateCode = takeWhenReady(rate);
    if (!rateCode)
    {
        traceLine("Returning");
        return false;
    }
    const auto& t = layoutTable(kind, *rateCode);
    // Reading the whole routing first keeps every field that applyMode does not set at its current
    // value when the groups are written back.
    auto routing = readLayoutGroups(device, t.readGroups, [&t](int number)
                                    { return "Exit " + std::to_string(number) + ": Finding Mode (" + t.rateText() + ")"; });
    if (!routing)
        return false;
    if (!patchbaysHoldMode(t, *routing))
    {
        traceLine("Returning");
        return false;
    }
    applyMode(t, mode, *routing);
    const auto written = writeLayoutGroups(device, *routing, t.writeGroups, [&t](int number)
                                           { return "Setting " + std::to_string(number) + ": Setting Mode (" + t.rateText() + ")"; });
    // Unanswered returns without the Returning trace; Refused is logged and also yields false,
    // because only Answered counts as success.
    if (written == LayoutWriteResult::Unanswered)
        return false;
    if (written == LayoutWriteResult::Refused)
        LogStream::create(LogLevel::ERROR) << "The interface refused part of the mode's routing";
    traceLine("Returning");
    return written == LayoutWriteResult::Answered;
}

} // namespace

std::future<bool> SysEx1Device::SetupVantorBase()
{
    return makeReadyFuture(setupBase(*this, LayoutKind::Vantor));
}

std::future<bool> SysEx1Device::SetupPellinBase()
{
    return makeReadyFuture(setupBase(*this, LayoutKind::Pellin));
}

std::future<bool> SysEx1Device::SetupVantorMode(int mode)
{
    return makeReadyFuture(setupMode(*this, LayoutKind::Vantor, mode));
}

std::future<bool> SysEx1Device::SetupPellinMode(int mode)
{
    return makeReadyFuture(setupMode(*this, LayoutKind::Pellin, mode));
}

} // namespace Corvane
