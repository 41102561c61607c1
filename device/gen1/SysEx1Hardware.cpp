// The hardware block and failover state byte of a first-generation
// interface, and the trigger and time-out settings kept in the block. Every
// setting is one field: a getter reads the whole block, a setter checks the
// value, reads the whole block, replaces that field and writes the whole
// block back, so the fields the program does not interpret stay as the
// interface reported them.

#include "device/gen1/HardwareAwait.h"
#include "device/gen1/HardwareWire.h"
#include "device/gen1/SysEx1HardwareCommands.h"

#include <vector>

namespace Corvane
{

namespace Cmd = SysEx1HardwareCommands;

namespace
{
using Parm = SysEx1Device::HardwareParm;

// One trigger or time-out field and the values the interface takes for it.
// The time-outs stop short of the 14-bit maximum, which the interface
// reserves.
template <typename Width>
struct TriggerSetting
{
    Width Parm::*field;
    int lowest;
    int highest;
};

constexpr TriggerSetting<uint8_t> modeSetting{&Parm::triggerMode, 1, 4};
constexpr TriggerSetting<uint8_t> audioLevelSetting{&Parm::audioTriggerLevel, 1, 3};
constexpr TriggerSetting<uint8_t> audioChannelSetting{&Parm::audioTriggerChannel, 1, 14};
constexpr TriggerSetting<uint16_t> audioTimeoutSetting{&Parm::audioTimeout, 1, 16363};
constexpr TriggerSetting<uint8_t> midiLevelSetting{&Parm::midiTriggerLevel, 1, 3};
constexpr TriggerSetting<uint8_t> midiChannelSetting{&Parm::midiTriggerChannel, 1, 16};
constexpr TriggerSetting<uint16_t> midiTimeoutSetting{&Parm::midiTimeout, 1, 16363};

// The payload of both reads: the two bytes that name the block.
std::vector<uint8_t> selector()
{
    return {HardwareWire::blockSelector[0], HardwareWire::blockSelector[1]};
}

template <typename Width>
int readTrigger(SysEx1Device& device, const TriggerSetting<Width>& setting)
{
    return readHardwareParm<int>(device, 0, [&](const Parm& parm) { return static_cast<int>(parm.*setting.field); });
}

template <typename Width>
bool setTrigger(SysEx1Device& device, const TriggerSetting<Width>& setting, int value)
{
    if (value < setting.lowest || value > setting.highest)
    {
        LogStream::create(LogLevel::ERROR) << "Input not within range.";
        return false;
    }
    return changeHardwareParm(device, [&](Parm& parm) { parm.*setting.field = static_cast<Width>(value); });
}
} // namespace

// --- Request builders ---

std::future<SysEx1Device::HardwareParm> SysEx1Device::GetHardwareParm()
{
    return sendGet<HardwareParm>(Cmd::GetHardwareParm, selector(), HardwareWire::decodeHardwareParm);
}

std::future<bool> SysEx1Device::SetHardwareParm(HardwareParm parm)
{
    return sendAudioSet(Cmd::SetHardwareParm, [&] { return HardwareWire::hardwareParmPayload(parm); });
}

std::future<SysEx1Device::HardwareValue> SysEx1Device::GetHardwareValue()
{
    return sendGet<HardwareValue>(Cmd::GetHardwareValue, selector(), HardwareWire::decodeHardwareValue);
}

std::future<bool> SysEx1Device::SetHardwareValue(bool failoverAlarm, bool failoverArmed)
{
    return sendSet(Cmd::SetHardwareValue, HardwareWire::hardwareValuePayload(failoverAlarm, failoverArmed));
}

// --- Triggers and time-outs ---

std::future<int> SysEx1Device::TriggerMode()
{
    return answerNow<int>([this] { return readTrigger(*this, modeSetting); });
}

std::future<bool> SysEx1Device::SetTriggerMode(int mode)
{
    return answerNow<bool>([this, mode] { return setTrigger(*this, modeSetting, mode); });
}

std::future<int> SysEx1Device::AudioTriggerLevel()
{
    return answerNow<int>([this] { return readTrigger(*this, audioLevelSetting); });
}

std::future<bool> SysEx1Device::SetAudioTriggerLevel(int level)
{
    return answerNow<bool>([this, level] { return setTrigger(*this, audioLevelSetting, level); });
}

std::future<int> SysEx1Device::AudioTriggerChannel()
{
    return answerNow<int>([this] { return readTrigger(*this, audioChannelSetting); });
}

std::future<bool> SysEx1Device::SetAudioTriggerChannel(int channel)
{
    return answerNow<bool>([this, channel] { return setTrigger(*this, audioChannelSetting, channel); });
}

std::future<int> SysEx1Device::AudioTimeout()
{
    return answerNow<int>([this] { return readTrigger(*this, audioTimeoutSetting); });
}

std::future<bool> SysEx1Device::SetAudioTimeout(int timeout)
{
    return answerNow<bool>([this, timeout] { return setTrigger(*this, audioTimeoutSetting, timeout); });
}

std::future<int> SysEx1Device::MidiTriggerLevel()
{
    return answerNow<int>([this] { return readTrigger(*this, midiLevelSetting); });
}

std::future<bool> SysEx1Device::SetMidiTriggerLevel(int level)
{
    return answerNow<bool>([this, level] { return setTrigger(*this, midiLevelSetting, level); });
}

std::future<int> SysEx1Device::MidiTriggerChannel()
{
    return answerNow<int>([this] { return readTrigger(*this, midiChannelSetting); });
}

std::future<bool> SysEx1Device::SetMidiTriggerChannel(int channel)
{
    return answerNow<bool>([this, channel] { return setTrigger(*this, midiChannelSetting, channel); });
}

std::future<int> SysEx1Device::MidiTimeout()
{
    return answerNow<int>([this] { return readTrigger(*this, midiTimeoutSetting); });
}

std::future<bool> SysEx1Device::SetMidiTimeout(int timeout)
{
    return answerNow<bool>([this, timeout] { return setTrigger(*this, midiTimeoutSetting, timeout); });
}

} // namespace Corvane
