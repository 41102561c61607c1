// Bit depth, sample rate and clock source of a first-generation interface.
// The interface offers numbered configuration blocks, each a (bit depth,
// sample rate) pair, of which one is in force: a value is read from that
// block, and changed by switching to the block that pairs the new value with
// the other half of the current one. Which request pair a model understands
// depends on its model code.

#include "device/gen1/AudioAwait.h"
#include "device/gen1/AudioWire.h"
#include "device/gen1/SysEx1AudioCommands.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Corvane
{

namespace Cmd = SysEx1AudioCommands;

namespace
{
// Models that use the global-parameter and clock-parameter forms; every
// other model uses the configuration-info and clock-info forms.
constexpr std::array<std::string_view, 4> globalParmModels{"qvtone-so", "qvtone-se", "qvtonesu", "sound-ma"};
// The one model whose block switch also saves the scene in force.
constexpr std::string_view sceneSavingModel = "sound-ma";
constexpr int lowestClockSource = 1;
constexpr int highestClockSource = 3;

bool usesGlobalParm(const std::string& model)
{
    return std::find(globalParmModels.begin(), globalParmModels.end(), model) != globalParmModels.end();
}

// The block in force, or nothing when activeBlock names no block the
// interface reported (0, beyond the list, or an empty place): reading any
// entry then would answer a value the interface does not run at.
const SysEx1AudioRecords::AudioConfigBlock* blockInForce(const SysEx1AudioRecords::AudioGlobalParm& parm)
{
    const std::size_t position = parm.activeBlock;
    if (position == 0 || position > parm.blocks.size() || parm.blocks[position - 1].number == 0)
    {
        LogStream::create(LogLevel::ERROR) << "Active configuration block " << static_cast<int>(parm.activeBlock)
                                           << " is not one of the blocks the interface reported";
        return nullptr;
    }
    return &parm.blocks[position - 1];
}

bool refusedByInterface(const SysEx1Message& reply, const SysEx1Command& command)
{
    const uint8_t code = SysEx1Device::refusalCode(reply);
    if (code == 0)
        return false;
    LogStream::create(LogLevel::ERROR) << DeviceErrorReply(command.name, code).what();
    return true;
}
} // namespace

// --- Request builders ---

std::future<SysEx1Device::AudioGlobalParm> SysEx1Device::GetAudioConfigInfo()
{
    return sendGet<AudioGlobalParm>(Cmd::GetAudioConfigInfo, {}, AudioWire::decodeConfigInfo);
}

std::future<bool> SysEx1Device::SetAudioConfigInfo(AudioGlobalParm parm)
{
    return sendSet(Cmd::SetAudioConfigInfo, AudioWire::configInfoPayload(parm));
}

std::future<SysEx1Device::AudioGlobalParm> SysEx1Device::GetAudioGlobalParm()
{
    return sendGet<AudioGlobalParm>(Cmd::GetAudioGlobalParm, {}, AudioWire::decodeGlobalParm);
}

std::future<bool> SysEx1Device::SetAudioGlobalParm(AudioGlobalParm parm)
{
    return sendSet(Cmd::SetAudioGlobalParm, AudioWire::globalParmPayload(parm));
}

std::future<int> SysEx1Device::GetAudioClockInfo()
{
    return sendGet<int>(Cmd::GetAudioClockInfo, {}, AudioWire::decodeClockInfo);
}

std::future<bool> SysEx1Device::SetAudioClockInfo(int source)
{
    // The interface answers this set with its clock info (0x3B); another
    // answer is logged, and counts as done unless it is a refusal.
    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    auto request = std::make_shared<SysEx1Message>();
    request->command = Cmd::SetAudioClockInfo.request;
    request->data = AudioWire::versionedByte(source);
    sendMessage(
        request,
        [promise](std::shared_ptr<SysExMessage> reply)
        {
            const auto message = castReply(std::move(reply), Cmd::SetAudioClockInfo.reply);
            promise->set_value(!refusedByInterface(*message, Cmd::SetAudioClockInfo));
        },
        std::nullopt);
    return future;
}

std::future<SysEx1Device::AudioClockParm> SysEx1Device::GetAudioClockParm()
{
    return sendGet<AudioClockParm>(Cmd::GetAudioClockParm, {}, AudioWire::decodeClockParm);
}

std::future<bool> SysEx1Device::SetAudioClockParm(AudioClockParm parm)
{
    return sendSet(Cmd::SetAudioClockParm, AudioWire::versionedByte(parm.source));
}

std::future<bool> SysEx1Device::sendAudioSet(const SysEx1Command& command,
                                             const std::function<std::vector<uint8_t>()>& encode)
{
    std::vector<uint8_t> payload;
    try
    {
        payload = encode();
    }
    catch (const std::invalid_argument& error)
    {
        LogStream::create(LogLevel::ERROR) << command.name << " not sent: " << error.what();
        return makeReadyFuture(false);
    }
    return sendSet(command, std::move(payload));
}

// --- Shared steps ---

std::optional<std::string> SysEx1Device::audioModel()
{
    return awaitRead(ModelNumber(), "Timeout while waiting for ModelNumber");
}

std::optional<SysEx1Device::AudioGlobalParm> SysEx1Device::readAudioFormat(bool globalForm)
{
    return awaitRead(globalForm ? GetAudioGlobalParm() : GetAudioConfigInfo(),
                     "Timeout while waiting for GetAudioGlobalParm or GetAudioConfigInfo");
}

bool SysEx1Device::switchConfigBlock(int value, bool bitDepth)
{
    const auto model = audioModel();
    if (!model)
        return false;
    const bool globalForm = usesGlobalParm(*model);
    auto parm = readAudioFormat(globalForm);
    if (!parm)
        return false;
    const auto* current = blockInForce(*parm);
    if (!current)
        return false;

    const int wantedDepth = bitDepth ? value : current->bitDepth;
    const int wantedRate = bitDepth ? current->sampleRate : value;
    const auto match = std::find_if(parm->blocks.begin(), parm->blocks.end(), [&](const AudioConfigBlock& block) {
        return block.bitDepth == wantedDepth && block.sampleRate == wantedRate;
    });
    const int number = match == parm->blocks.end() ? 0 : match->number;
    LogStream::create(LogLevel::INFO) << "Set block to #" << number;
    if (number == 0)
    {
        LogStream::create(LogLevel::ERROR) << "Doesn't match any bit depth/sample rate combination. ";
        return false;
    }

    parm->activeBlock = static_cast<uint8_t>(number);
    if (!awaitWrite(globalForm ? SetAudioGlobalParm(*parm) : SetAudioConfigInfo(*parm),
                    "Timeout while waiting for SetAudioGlobalParm or SetAudioConfigInfo"))
        return false;
    if (*model == sceneSavingModel)
        (void)SaveCurrentScene(); // queued before the store request; its answer is not awaited
    SaveGlobalAndPreset(0);
    return true;
}

// --- Interface operations ---

std::future<int> SysEx1Device::AudioBitDepth()
{
    return answerNow<int>(
        [this]
        {
            const auto model = audioModel();
            const auto parm = model ? readAudioFormat(usesGlobalParm(*model)) : std::nullopt;
            const auto* block = parm ? blockInForce(*parm) : nullptr;
            return block ? static_cast<int>(block->bitDepth) : 0;
        });
}

std::future<int> SysEx1Device::AudioSampleRate()
{
    return answerNow<int>(
        [this]
        {
            const auto model = audioModel();
            const auto parm = model ? readAudioFormat(usesGlobalParm(*model)) : std::nullopt;
            const auto* block = parm ? blockInForce(*parm) : nullptr;
            return block ? static_cast<int>(block->sampleRate) : 0;
        });
}

std::future<bool> SysEx1Device::SetAudioBitDepth(int bitDepth)
{
    return answerNow<bool>([this, bitDepth] { return switchConfigBlock(bitDepth, true); });
}

std::future<bool> SysEx1Device::SetAudioSampleRate(int sampleRate)
{
    return answerNow<bool>([this, sampleRate] { return switchConfigBlock(sampleRate, false); });
}

std::future<int> SysEx1Device::AudioClockSource()
{
    return answerNow<int>(
        [this]
        {
            const auto model = audioModel();
            if (!model)
                return 0;
            if (usesGlobalParm(*model))
            {
                const auto parm = awaitRead(GetAudioClockParm(), "Timeout while waiting for GetAudioClockParm");
                return parm ? static_cast<int>(parm->source) : 0;
            }
            return awaitRead(GetAudioClockInfo(), "Timeout while waiting for GetAudioClockInfo").value_or(0);
        });
}

std::future<bool> SysEx1Device::SetAudioClockSource(int source)
{
    // This operation writes no "Returning" line.
    traceLine("Entering");
    if (source < lowestClockSource || source > highestClockSource)
    {
        LogStream::create(LogLevel::ERROR) << "Input not within range.";
        return makeReadyFuture(false);
    }
    const auto model = audioModel();
    if (!model)
        return makeReadyFuture(false);
    if (usesGlobalParm(*model))
    {
        AudioClockParm parm;
        parm.source = static_cast<uint8_t>(source);
        if (!awaitWrite(SetAudioClockParm(parm), "Timeout while waiting for SetAudioClockParm"))
            return makeReadyFuture(false);
        LogStream::create(LogLevel::ERROR) << "Set as " << source;
    }
    else if (!awaitWrite(SetAudioClockInfo(source), "Timeout while waiting for SetAudioClockInfo"))
        return makeReadyFuture(false);
    SaveGlobalAndPreset(0);
    return makeReadyFuture(true);
}

} // namespace Corvane
