// The layout of a first-generation audio interface's ports and mixers: the
// channel counts of each audio port, its patchbay, the mixer sizes of all
// ports, and the source of each mixer input and the outputs of each mixer
// output. The layout routines read these records, change a few fields and
// write them back whole.

#include "device/gen1/AudioWire.h"
#include "device/gen1/SysEx1AudioCommands.h"
#include "device/gen1/SysEx1Device.h"

namespace Corvane
{

namespace Cmd = SysEx1AudioCommands;

namespace
{
std::vector<uint8_t> portAndNumber(int portId, std::optional<int> number = std::nullopt)
{
    std::vector<uint8_t> out;
    AudioWire::putFourteen(out, portId);
    if (number)
        write7BitValue(out, static_cast<uint64_t>(*number), 1);
    return out;
}
} // namespace

std::future<SysEx1Device::AudioPortParm> SysEx1Device::GetAudioPortParm(int portId)
{
    return sendGet<AudioPortParm>(Cmd::GetAudioPortParm, portAndNumber(portId), AudioWire::decodeAudioPort);
}

std::future<bool> SysEx1Device::SetAudioPortParm(AudioPortParm parm)
{
    return sendSet(Cmd::SetAudioPortParm, AudioWire::audioPortPayload(parm));
}

std::future<SysEx1Device::AudioPatchbayParm> SysEx1Device::GetAudioPatchbayParm(int portId)
{
    return sendGet<AudioPatchbayParm>(Cmd::GetAudioPatchbayParm, portAndNumber(portId), AudioWire::decodePatchbay);
}

std::future<bool> SysEx1Device::SetAudioPatchbayParm(AudioPatchbayParm parm)
{
    return sendAudioSet(Cmd::SetAudioPatchbayParm, [&] { return AudioWire::patchbayPayload(parm); });
}

std::future<bool> SysEx1Device::SetMixerConfig(int config)
{
    return sendSet(Cmd::SetMixerConfig, AudioWire::versionedByte(config));
}

std::future<std::vector<SysEx1Device::MixerPortParm>> SysEx1Device::GetMixerPortsConfig()
{
    return sendGet<std::vector<MixerPortParm>>(Cmd::GetMixerPortsConfig, {}, AudioWire::decodeMixerPorts);
}

std::future<bool> SysEx1Device::SetMixerPortsConfig(std::vector<MixerPortParm> ports)
{
    return sendAudioSet(Cmd::SetMixerPortsConfig, [&] { return AudioWire::mixerPortsPayload(ports); });
}

std::future<SysEx1Device::MixerInputParm> SysEx1Device::GetMixerInputParm(int portId, int mixerInputNumber)
{
    return sendGet<MixerInputParm>(Cmd::GetMixerInputParm, portAndNumber(portId, mixerInputNumber),
                                   AudioWire::decodeMixerInput);
}

std::future<bool> SysEx1Device::SetMixerInputParm(MixerInputParm parm)
{
    return sendSet(Cmd::SetMixerInputParm, AudioWire::mixerInputPayload(parm));
}

std::future<SysEx1Device::MixerOutputParm> SysEx1Device::GetMixerOutputParm(int portId, int mixerOutputNumber)
{
    return sendGet<MixerOutputParm>(Cmd::GetMixerOutputParm, portAndNumber(portId, mixerOutputNumber),
                                    AudioWire::decodeMixerOutput);
}

std::future<bool> SysEx1Device::SetMixerOutputParm(MixerOutputParm parm)
{
    return sendAudioSet(Cmd::SetMixerOutputParm, [&] { return AudioWire::mixerOutputPayload(parm); });
}

} // namespace Corvane
