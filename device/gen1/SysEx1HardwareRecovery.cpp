// MIDI recovery, automatic failover switches and the failover state of a
// first-generation interface. The recovery settings and the switches are
// fields of the hardware block (read, change one, write the whole block
// back); the alarm and armed state is the failover state byte. The
// failover-mode settings of the newer interfaces do not exist here and
// answer fixed values without asking.

#include "device/gen1/HardwareAwait.h"
#include "device/gen1/HardwareWire.h"

#include <algorithm>

namespace Corvane
{

namespace
{
using Parm = SysEx1Device::HardwareParm;

bool flagOf(SysEx1Device& device, uint8_t flag)
{
    return readHardwareParm<bool>(device, false, [flag](const Parm& parm) { return (parm.failoverFlags & flag) != 0; });
}

bool setFlag(SysEx1Device& device, uint8_t flag, bool on)
{
    return changeHardwareParm(device, [flag, on](Parm& parm) {
        parm.failoverFlags = static_cast<uint8_t>((parm.failoverFlags & ~flag) | (on ? flag : 0));
    });
}

std::optional<SysEx1Device::HardwareValue> readFailoverState(SysEx1Device& device,
                                                             std::chrono::milliseconds deadline)
{
    return awaitHardware(device.GetHardwareValue(), "GetHardwareValue", deadline);
}
} // namespace

// --- MIDI recovery ---

std::future<bool> SysEx1Device::MidiRecoveryMode()
{
    return answerNow<bool>(
        [this] { return readHardwareParm<bool>(*this, false, [](const Parm& p) { return p.midiRecoveryMode != 0; }); });
}

std::future<bool> SysEx1Device::SetMidiRecoveryMode(bool on)
{
    return answerNow<bool>(
        [this, on] { return changeHardwareParm(*this, [on](Parm& p) { p.midiRecoveryMode = on ? 1 : 0; }); });
}

std::future<int> SysEx1Device::RecoveryFlags()
{
    return answerNow<int>(
        [this] { return readHardwareParm<int>(*this, 0, [](const Parm& p) { return int{p.recoveryFlags}; }); });
}

std::future<bool> SysEx1Device::SetRecoveryFlags(int flags)
{
    return answerNow<bool>([this, flags] {
        return changeHardwareParm(*this, [flags](Parm& p) { p.recoveryFlags = static_cast<uint8_t>(flags); });
    });
}

std::future<int> SysEx1Device::RecoveryChannels()
{
    return answerNow<int>(
        [this] { return readHardwareParm<int>(*this, 0, [](const Parm& p) { return int{p.recoveryChannels}; }); });
}

std::future<bool> SysEx1Device::SetRecoveryChannels(int channels)
{
    return answerNow<bool>([this, channels] {
        return changeHardwareParm(*this, [channels](Parm& p) { p.recoveryChannels = static_cast<uint16_t>(channels); });
    });
}

std::future<std::vector<int>> SysEx1Device::RecoveryPorts()
{
    return answerNow<std::vector<int>>([this] {
        return readHardwareParm<std::vector<int>>(*this, {}, [](const Parm& p) { return p.recoveryPorts; });
    });
}

std::future<bool> SysEx1Device::SetRecoveryPorts(std::vector<int> ports)
{
    return answerNow<bool>([&] {
        // A port the map has no room for would be lost while the write
        // reported success: refused before anything is sent.
        const auto outside = std::find_if_not(ports.begin(), ports.end(), HardwareWire::isRecoveryPort);
        if (outside != ports.end())
        {
            LogStream::create(LogLevel::ERROR) << "SetRecoveryPorts: port " << *outside
                                               << " is not a recovery port (1 to 48); nothing written";
            return false;
        }
        // The list goes in as given; the port map sets each port's bit once.
        return changeHardwareParm(*this, [&](Parm& p) { p.recoveryPorts = ports; });
    });
}

// --- Automatic failover switches ---

std::future<bool> SysEx1Device::AutoArm()
{
    return answerNow<bool>([this] { return flagOf(*this, autoArmFlag); });
}

std::future<bool> SysEx1Device::SetAutoArm(bool on)
{
    return answerNow<bool>([this, on] { return setFlag(*this, autoArmFlag, on); });
}

std::future<bool> SysEx1Device::AutoSwitchScene()
{
    return answerNow<bool>([this] { return flagOf(*this, autoSwitchSceneFlag); });
}

std::future<bool> SysEx1Device::SetAutoSwitchScene(bool on)
{
    return answerNow<bool>([this, on] { return setFlag(*this, autoSwitchSceneFlag, on); });
}

std::future<bool> SysEx1Device::AutoRoute()
{
    // Only ever set here: the bit then goes back as the interface reports it.
    return answerNow<bool>([this] {
        return changeHardwareParm(*this, [](Parm& p) { p.failoverFlags |= autoRouteFlag; });
    });
}

// --- Failover state ---

std::future<bool> SysEx1Device::FailoverAlarm()
{
    return answerNow<bool>([this] {
        const auto state = readFailoverState(*this, failoverStateDeadline);
        return state ? std::get<0>(*state) : false;
    });
}

std::future<bool> SysEx1Device::FailoverArmed()
{
    return answerNow<bool>([this] {
        const auto state = readFailoverState(*this, failoverStateDeadline);
        return state ? std::get<1>(*state) : false;
    });
}

std::future<bool> SysEx1Device::ClearFailoverAlarm()
{
    return answerNow<bool>([this] {
        const auto state = readFailoverState(*this, replyDeadline);
        if (!state)
            return false;
        return awaitHardware(SetHardwareValue(false, std::get<1>(*state)), "SetHardwareValue").value_or(false);
    });
}

std::future<bool> SysEx1Device::SetFailoverArmed(bool armed)
{
    // The alarm bit goes out set: a cleared bit is what clears the alarm, so
    // arming leaves an alarm the interface raised in place.
    return answerNow<bool>(
        [this, armed] { return awaitHardware(SetHardwareValue(true, armed), "SetHardwareValue").value_or(false); });
}

// --- Failover-mode settings of the newer interfaces ---

std::future<int> SysEx1Device::FailoverMode()
{
    return makeReadyFuture(0);
}

std::future<bool> SysEx1Device::SetFailoverMode(int)
{
    return makeReadyFuture(false);
}

std::future<bool> SysEx1Device::FailoverMidiPanic()
{
    return makeReadyFuture(false);
}

std::future<bool> SysEx1Device::SetFailoverMidiPanic(bool)
{
    return makeReadyFuture(false);
}

std::future<bool> SysEx1Device::FailoverClearAlarm()
{
    return makeReadyFuture(false);
}

std::future<bool> SysEx1Device::SetFailoverClearAlarm(bool)
{
    return makeReadyFuture(false);
}

} // namespace Corvane
