/*
 * Reports and sets up the output and headphone layouts of audio port 3. Each public request runs
 * its work in a lambda passed to answerNow. The lambda usually starts several reads before waiting
 * on them with awaitRead, and it gives up with 0 or false at the first read that fails.
 * SetupHeadphones and SetupOutputs share startSetup, which fetches the patchbay, the scene and the
 * rate and refuses bad input before any write. Both end in writePatchbayThenSave, so the patchbay
 * is written after the mixer changes. SetupBase sets the USB ports' channel counts and port 3's
 * mixer, then runs SetupOutputs and saves.
 */
#include "device/gen1/AudioAwait.h"
#include "device/gen1/LayoutRouting.h"

#include <sstream>

// The two layouts of audio port 3's twelve outputs. Their source is the USB
// audio port whose number is the scene in force (scene 1 or 2). In the
// output layout outputs 1 to 12 carry channels 1 to 12 of that port; in the
// headphone layout outputs 11 and 12 carry port 3's two mixer outputs, which
// mix the ten channels that outputs 1 to 10 carry.

namespace Corvane
{

namespace
{

constexpr int outputsPort = 3;
// These are the USB port channel counts that SetupBase writes and that usbInBase requires of both
// USB ports.
constexpr uint8_t usbInputs = 14;
constexpr uint8_t usbOutputs = 2;
constexpr uint8_t mixerInputs = 10;   // port 3's mixer in the base layout
constexpr uint8_t mixerOutputs = 2;
constexpr std::size_t directOutputs = 10;  // outputs fed straight in both layouts
constexpr std::size_t layoutBlocks = 12;   // blocks 10 and 11 tell the layouts apart
// These numbers serve as the channels that blocks 10 and 11 take from the source in the output
// layout. They are also the single outputs that the two mixer outputs feed in the headphone
// layout.
constexpr uint8_t headphoneLeft = 11, headphoneRight = 12;

using Device = SysEx1Device;

// Both USB ports must match exactly; HeadphoneSetupStatus answers 1 when they do not.
bool usbInBase(const Device::AudioPortParm& usb1, const Device::AudioPortParm& usb2)
{
    return usb1.inputChannelCount == usbInputs && usb1.outputChannelCount == usbOutputs
           && usb2.inputChannelCount == usbInputs && usb2.outputChannelCount == usbOutputs;
}

// The scene number is the source's audio port: only the two USB ports are one.
bool sceneIsSource(int scene)
{
    if (scene == 1 || scene == 2)
        return true;
    LogStream::create(LogLevel::ERROR) << "Scene " << scene
                                       << " names no USB audio port; the output layouts need scene 1 or 2";
    return false;
}

// Both setups index blocks 10 and 11, so a patchbay shorter than 12 blocks is refused here
// instead.
bool patchbayHoldsLayout(const Device::AudioPatchbayParm& patch)
{
    if (patch.patchBlockCount >= layoutBlocks)
        return true;
    LogStream::create(LogLevel::ERROR) << "The patchbay of audio port 3 has " << int{patch.patchBlockCount}
                                       << " blocks; the output layouts need " << layoutBlocks;
    return false;
}

// A block with channel 0 and port 0 is the cleared block that the headphone layout leaves at
// positions 10 and 11.
bool blockIs(const Device::PatchBlock& block, int channel, int port)
{
    return block.inputChannel == channel && block.inputAudioPort == port;
}

// The mixer pointers are null on the high-rate path, where those reads are never made. Entry 2 of
// the mixer list is port 3's mixer. Each mixer output's first entry gets its own line, and only
// when that output list is non-empty.
void logStatus(const char* heading, const Device::AudioPortParm& usb1, const Device::AudioPortParm& usb2,
               const Device::AudioPatchbayParm& patch, const std::vector<Device::MixerPortParm>* mixers,
               const Device::MixerOutputParm* out1, const Device::MixerOutputParm* out2)
{
    std::ostringstream text;
    text << heading << "\n  audioUSB1.inputChannelCount: " << int{usb1.inputChannelCount}
         << "\n  audioUSB1.outputChannelCount: " << int{usb1.outputChannelCount}
         << "\n  audioUSB2.inputChannelCount: " << int{usb2.inputChannelCount}
         << "\n  audioUSB2.outputChannelCount: " << int{usb2.outputChannelCount};
    if (mixers)
    {
        text << "\n  mixerPortsConfig.size(): " << mixers->size();
        // A list without port 3's entry shows that it has none.
        if (mixers->size() > 2)
            text << "\n  mixerPortsConfig[2].mixerInputCount: " << int{(*mixers)[2].mixerInputCount}
                 << "\n  mixerPortsConfig[2].mixerOutputCount: " << int{(*mixers)[2].mixerOutputCount};
        else
            text << "\n  mixerPortsConfig[2].mixerInputCount: none"
                 << "\n  mixerPortsConfig[2].mixerOutputCount: none";
    }
    text << "\n  audioPatch.patchBlocks.size(): " << patch.patchBlocks.size();
    // at() throws for a patchbay shorter than 12 blocks.
    for (std::size_t k : {std::size_t{10}, std::size_t{11}})
        text << "\n  audioPatch.patchBlocks[" << k << "].inputChannel: " << int{patch.patchBlocks.at(k).inputChannel}
             << "\n  audioPatch.patchBlocks[" << k << "].inputAudioPort: " << patch.patchBlocks.at(k).inputAudioPort;
    if (out1 && out2)
        text << "\n  mixerOut1Patch.mixerOutputs.size(): " << out1->mixerOutputs.size()
             << "\n  mixerOut2Patch.mixerOutputs.size(): " << out2->mixerOutputs.size();
    infoLine(text.str());
    if (out1 && !out1->mixerOutputs.empty())
        infoLine("  mixerOut1Patch.mixerOutputs[0]: " + std::to_string(out1->mixerOutputs.front()));
    if (out2 && !out2->mixerOutputs.empty())
        infoLine("  mixerOut2Patch.mixerOutputs[0]: " + std::to_string(out2->mixerOutputs.front()));
}

// The patchbay of port 3 and the scene in force, read before either setup.
struct SetupStart
{
    Device::AudioPatchbayParm patch;
    int scene = 0;
    // This is true when the rate code is at or above highRateCode.
    bool highRate = false;
};

std::optional<SetupStart> startSetup(Device& device)
{
    // All three reads are in flight before the first wait. Any one that fails ends the setup, with
    // no write made.
    auto patchFuture = device.GetAudioPatchbayParm(outputsPort);
    auto rateFuture = device.AudioSampleRate();
    auto sceneFuture = device.GetScene();
    const std::string timeout = "Timeout while waiting for Get1";
    auto patch = awaitRead(std::move(patchFuture), timeout);
    if (!patch)
        return std::nullopt;
    auto scene = awaitRead(std::move(sceneFuture), timeout);
    if (!scene)
        return std::nullopt;
    auto rate = awaitRead(std::move(rateFuture), timeout);
    if (!rate)
        return std::nullopt;
    // Refused before the first write: a scene that is no USB port, or a
    // patchbay too short to hold the blocks that tell the layouts apart.
    if (!sceneIsSource(*scene) || !patchbayHoldsLayout(*patch))
        return std::nullopt;
    return SetupStart{std::move(*patch), *scene, *rate >= highRateCode};
}

// Block k takes channel k + 1 of the source port. With a count of 12 and scene 2, block 10 takes
// channel 11 of port 2, which is the output layout that HeadphoneSetupStatus looks for.
void feedDirectly(Device::AudioPatchbayParm& patch, std::size_t count, int source)
{
    for (std::size_t k = 0; k < count; ++k)
    {
        patch.patchBlocks.at(k).inputChannel = static_cast<uint8_t>(k + 1);
        patch.patchBlocks.at(k).inputAudioPort = static_cast<uint16_t>(source);
    }
}

// Reads port 3's two mixer outputs, gives them these output lists and writes
// them back; false (logged) when a step fails.
bool writeMixerOutputs(Device& device, std::vector<uint8_t> first, std::vector<uint8_t> second)
{
    // Both outputs are read before either is written, so a failed read leaves both untouched. Both
    // writes are awaited before either answer is checked.
    auto out1Future = device.GetMixerOutputParm(outputsPort, 1);
    auto out1 = awaitRead(std::move(out1Future), "Timeout while waiting for GetMixerOutputParm");
    if (!out1)
        return false;
    auto out2 = awaitRead(device.GetMixerOutputParm(outputsPort, 2), "Timeout while waiting for GetMixerOutputParm");
    if (!out2)
        return false;
    out1->mixerOutputs = std::move(first);
    out2->mixerOutputs = std::move(second);
    const auto set1 = awaitRead(device.SetMixerOutputParm(*out1), "Timeout while waiting for setOut1Future");
    if (!set1)
        return false;
    const auto set2 = awaitRead(device.SetMixerOutputParm(*out2), "Timeout while waiting for setOut2Future");
    if (!set2)
        return false;
    if (!*set1 || !*set2)
    {
        LogStream::create(LogLevel::ERROR) << "Unable to set mixer outputs";
        return false;
    }
    return true;
}

// Writes the patchbay; the scene and the preset are saved only once the
// interface has answered it, so that a save never stores a half-written
// layout. save is false where nothing is saved.
bool writePatchbayThenSave(Device& device, const Device::AudioPatchbayParm& patch, bool save)
{
    // A timeout returns false without saving. Any answer from the interface, a refusal included,
    // is followed by the saves when save is true, and that answer is returned.
    const auto answer = awaitRead(device.SetAudioPatchbayParm(patch), "Timeout while waiting for setAudioFuture");
    if (!answer)
        return false;
    if (save)
    {
        device.SaveCurrentScene();
        device.SaveGlobalAndPreset(1);
    }
    return *answer;
}

} // namespace

// Answers 0 when a read fails or the scene names no USB port, and 1 when the USB ports lack the
// base channel counts. It answers 2 for the output layout and 3 for the headphone layout; 3 is
// possible only at the low rates.
std::future<int> SysEx1Device::HeadphoneSetupStatus()
{
    return answerNow<int>(
        [this]() -> int
        {
            auto patchFuture = GetAudioPatchbayParm(outputsPort);
            auto usb2Future = GetAudioPortParm(2);
            auto rateFuture = AudioSampleRate();
            auto sceneFuture = GetScene();
            const std::string gets1 = "Timeout while waiting for Gets1";
            const auto patch = awaitRead(std::move(patchFuture), gets1);
            if (!patch)
                return 0;
            const auto rate = awaitRead(std::move(rateFuture), gets1);
            if (!rate)
                return 0;
            const auto scene = awaitRead(std::move(sceneFuture), gets1);
            if (!scene)
                return 0;
            const auto usb2 = awaitRead(std::move(usb2Future), gets1);
            if (!usb2)
                return 0;
            // USB port 1 is requested only after the first four reads have been answered, and
            // before the scene is checked.
            auto usb1Future = GetAudioPortParm(1);
            if (!sceneIsSource(*scene))
                return 0;
            const int source = *scene;
            const auto& blocks = patch->patchBlocks;

            // At the high rates no mixer is read; only blocks 10 and 11 decide between 2 and 0.
            if (*rate >= highRateCode)
            {
                const auto usb1 = awaitRead(std::move(usb1Future), "Timeout while waiting for Gets2 - high samples");
                if (!usb1)
                    return 0;
                logStatus("Headphones Gets (High Sample Rate):", *usb1, *usb2, *patch, nullptr, nullptr, nullptr);
                if (!usbInBase(*usb1, *usb2))
                    return 1;
                return blockIs(blocks[10], headphoneLeft, source) && blockIs(blocks[11], headphoneRight, source) ? 2 : 0;
            }

            auto out1Future = GetMixerOutputParm(outputsPort, 1);
            auto mixersFuture = GetMixerPortsConfig();
            auto out2Future = GetMixerOutputParm(outputsPort, 2);
            const std::string gets2 = "Timeout while waiting for Gets2 - Low samples";
            const auto out1 = awaitRead(std::move(out1Future), gets2);
            if (!out1)
                return 0;
            const auto usb1 = awaitRead(std::move(usb1Future), gets2);
            if (!usb1)
                return 0;
            const auto mixers = awaitRead(std::move(mixersFuture), gets2);
            if (!mixers)
                return 0;
            const auto out2 = awaitRead(std::move(out2Future), gets2);
            if (!out2)
                return 0;
            logStatus("Headphones Gets (Low Sample Rates):", *usb1, *usb2, *patch, &*mixers, &*out1, &*out2);
            if (!usbInBase(*usb1, *usb2))
                return 1;
            // The headphone test comes first. It needs blocks 10 and 11 cleared, the mixer outputs
            // feeding only 11 and 12, and port 3's mixer at 10 inputs and 2 outputs, exactly as
            // SetupBase and SetupHeadphones write them.
            const bool headphones = blockIs(blocks[10], 0, 0) && blockIs(blocks[11], 0, 0)
                                    && out1->mixerOutputs == std::vector<uint8_t>{headphoneLeft}
                                    && out2->mixerOutputs == std::vector<uint8_t>{headphoneRight} && mixers->size() >= 3
                                    && (*mixers)[2].mixerInputCount == mixerInputs
                                    && (*mixers)[2].mixerOutputCount == mixerOutputs;
            if (headphones)
                return 3;
            // The output layout also needs both mixer output lists empty, as SetupOutputs leaves
            // them at the low rates.
            const bool outputs = blockIs(blocks[10], headphoneLeft, source) && blockIs(blocks[11], headphoneRight, source)
                                 && out1->mixerOutputs.empty() && out2->mixerOutputs.empty();
            return outputs ? 2 : 0;
        });
}

// Makes all four reads before any write. The USB ports are written one at a time, then port 3's
// mixer is written at the low rates only, then SetupOutputs runs. The scene and preset are saved
// last.
std::future<bool> SysEx1Device::SetupBase()
{
    return answerNow<bool>(
        [this]
        {
            auto usb1Future = GetAudioPortParm(1);
            auto mixersFuture = GetMixerPortsConfig();
            auto usb1 = awaitRead(std::move(usb1Future), "Timeout while waiting for Gets1");
            if (!usb1)
                return false;
            auto mixers = awaitRead(std::move(mixersFuture), "Timeout while waiting for Gets1");
            if (!mixers)
                return false;
            auto usb2Future = GetAudioPortParm(2);
            auto rateFuture = AudioSampleRate();
            auto usb2 = awaitRead(std::move(usb2Future), "Timeout while waiting for Gets2");
            if (!usb2)
                return false;
            const auto rate = awaitRead(std::move(rateFuture), "Timeout while waiting for Gets2");
            if (!rate)
                return false;
            // This check comes before the first write, so an interface listing fewer than three
            // mixers is left unchanged.
            if (mixers->size() < 3)
            {
                LogStream::create(LogLevel::ERROR) << "The interface lists " << mixers->size()
                                                   << " mixers; the base layout needs the mixer of audio port 3";
                return false;
            }
            (*mixers)[2].mixerInputCount = mixerInputs;
            (*mixers)[2].mixerOutputCount = mixerOutputs;
            for (auto* usb : {&*usb1, &*usb2})
            {
                usb->outputChannelCount = usbOutputs;
                usb->inputChannelCount = usbInputs;
            }
            const auto set1 = awaitRead(SetAudioPortParm(*usb1), "Timeout while waiting for Sets1");
            // A failed or refused first port ends the setup with nothing saved.
            if (!set1 || !*set1)
                return false;
            const auto set2 = awaitRead(SetAudioPortParm(*usb2), "Timeout while waiting for Sets2");
            if (!set2)
                return false;
            // A refused second port, unlike the first, still saves the scene and preset before
            // answering false.
            if (!*set2)
            {
                SaveCurrentScene();
                SaveGlobalAndPreset(0);
                return false;
            }
            // The mixer configuration and the mixer port counts are both awaited before either
            // answer is checked.
            if (*rate < highRateCode)
            {
                const auto set3 = awaitRead(SetMixerConfig(2), "Timeout while waiting for Sets3");
                if (!set3)
                    return false;
                const auto set4 = awaitRead(SetMixerPortsConfig(*mixers), "Timeout while waiting for Sets4");
                if (!set4 || !*set3 || !*set4)
                    return false;
            }
            // This waits for SetupOutputs inside this request, and its answer becomes SetupBase's.
            // The saves follow whatever that answer was.
            const bool outputs = SetupOutputs().get();
            SaveCurrentScene();
            SaveGlobalAndPreset(0);
            return outputs;
        });
}

std::future<bool> SysEx1Device::SetupHeadphones()
{
    return answerNow<bool>(
        [this]
        {
            auto start = startSetup(*this);
            if (!start)
                return false;
            // Blocks 0 to 9 take channels 1 to 10 of the source port.
            feedDirectly(start->patch, directOutputs, start->scene);
            // The block byte is kept and the other two fields are zeroed, giving the 0/0 channel
            // and port that HeadphoneSetupStatus checks for.
            start->patch.patchBlocks.at(10) = {start->patch.patchBlocks.at(10).blockByte, 0, 0};
            start->patch.patchBlocks.at(11) = {start->patch.patchBlocks.at(11).blockByte, 0, 0};
            // At the high rates this answers false after editing only the local copy, so nothing
            // is written or saved.
            if (start->highRate)
                return false;
            bool inputsTaken = true;
            for (uint8_t n = 1; n <= mixerInputs; ++n)
            {
                // Builds one record for each mixer input 1 to 10, from port 3, n, the scene's port
                // number and n again.
                const MixerInputParm input{outputsPort, n, static_cast<uint16_t>(start->scene), n};
                // Every input is written even after one fails; the failure
                // still makes the setup's answer false.
                if (!awaitWrite(SetMixerInputParm(input), "Unable to set mixer input " + std::to_string(n)))
                    inputsTaken = false;
            }
            if (!writeMixerOutputs(*this, {headphoneLeft}, {headphoneRight}))
                return false;
            // The patchbay is written and saved even when a mixer input failed; that failure only
            // turns the answer false.
            return writePatchbayThenSave(*this, start->patch, true) && inputsTaken;
        });
}

std::future<bool> SysEx1Device::SetupOutputs()
{
    return answerNow<bool>(
        [this]
        {
            auto start = startSetup(*this);
            if (!start)
                return false;
            // All 12 blocks are fed straight from the source port. At the low rates the mixer
            // output lists are emptied first, which HeadphoneSetupStatus requires before it
            // answers 2.
            feedDirectly(start->patch, layoutBlocks, start->scene);
            if (!start->highRate && !writeMixerOutputs(*this, {}, {}))
                return false;
            // At the high rates port 3 has no mixer to set and nothing is saved.
            return writePatchbayThenSave(*this, start->patch, !start->highRate);
        });
}

} // namespace Corvane
