// Mixer controls of a first-generation interface: level, mute, solo, stereo
// link and pan of each mixer input within a mix, and level and mute of a
// port's first mixer output. Each control is one record; a setter reads it,
// changes one value and writes it back with the interface's flags as read.

#include "device/gen1/AudioAwait.h"
#include "device/gen1/AudioWire.h"
#include "device/gen1/SysEx1AudioCommands.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Corvane
{

namespace Cmd = SysEx1AudioCommands;

namespace
{
using Control = SysEx1AudioRecords::MixerControlValue;

// The output operations work on the first mixer output of a port.
constexpr int firstMixerOutput = 1;

// Levels in dB: the input level is held to at most +6 and at least -128;
// the output level must lie within -129 to 0 (AudioWire::levelField sends
// anything at or below -60 as the floor).
constexpr double inputLevelCeiling = 6.0;
// SetMixerInputLevel treats the two limits differently: a level above the ceiling is lowered
// silently, while one below this floor is raised with an error line. For example, 10 becomes 6,
// and -200 becomes -128 and logs "Input too low".
constexpr double inputLevelLowest = -128.0;
constexpr double outputLevelHighest = 0.0;
constexpr double outputLevelLowest = -129.0;
// SetMixerInputPan clamps to a symmetric range before narrowing to int16_t, so 200 is sent as 127
// and -300 as -127.
constexpr int panLimit = 127;

// The two forms of a control: the names that its time-out lines carry.
struct ControlForm
{
    const char* read;
    const char* write;
};
// Every input read and write uses inputForm, and every output read and write uses outputForm, so
// each time-out line names the request that did not finish.
constexpr ControlForm inputForm{"GetMixerInputControlValue", "SetMixerInputControlValue"};
constexpr ControlForm outputForm{"GetMixerOutputControlValue", "SetMixerOutputControlValue"};

// One switch of the control record: its setter's name, flag bit and field.
struct ControlSwitch
{
    const char* setter;
    uint8_t flag;
    // A pointer to a bool member of the record, so readInputSwitch and setInputSwitch reach mute,
    // stereo or solo through value.*field without needing one helper per switch.
    bool Control::*field;
};
constexpr ControlSwitch inputMute{"SetMixerInputMute", SysEx1AudioRecords::controlMute, &Control::mute};
constexpr ControlSwitch inputStereo{"SetMixerInputStereo", SysEx1AudioRecords::controlStereo, &Control::stereo};
constexpr ControlSwitch inputSolo{"SetMixerInputSolo", SysEx1AudioRecords::controlSolo, &Control::solo};
// outputMute shares inputMute's flag and field and differs only in its setter name;
// SetMixerOutputMuteStatus takes only its setter name and flag from it.
constexpr ControlSwitch outputMute{"SetMixerOutputMuteStatus", SysEx1AudioRecords::controlMute, &Control::mute};

// The two wordings differ only by "while". This one is used by the level reads and by every read
// and write inside changeControl; waiting is used by the switch, pan and output-mute reads. A log
// search must therefore match both.
std::string whileWaiting(const char* request)
{
    return std::string("Timeout while waiting for ") + request;
}

std::string waiting(const char* request)
{
    return std::string("Timeout waiting for ") + request;
}

// Read, change, write back. A value whose flag the control does not report
// would not go out at all, so claiming it was set would be false: refused.
template <typename Write, typename Change>
bool changeControl(const char* operation, uint8_t flag, const ControlForm& form, std::future<Control> read,
                   Write write, Change change)
{
    // An empty result means the read did not complete, so the change stops here and nothing is
    // written.
    auto value = awaitRead(std::move(read), whileWaiting(form.read));
    if (!value)
        return false;
    // The flag is tested on the record as read, not as changed. For example, if the interface
    // reports only the mute bit, SetMixerInputPan stops here with an error line and sends no
    // write.
    if (!(value->controlFlags & flag))
    {
        // The control is named as port/mixer output/mixer input, with the flags shown as a number,
        // so the refused control can be found in the log.
        LogStream::create(LogLevel::ERROR) << operation << ": mixer control " << value->portId << "/"
                                           << static_cast<int>(value->mixerOutputNumber) << "/"
                                           << static_cast<int>(value->mixerInputNumber)
                                           << " does not report this value (flags "
                                           << static_cast<int>(value->controlFlags) << "); nothing written";
        return false;
    }
    // Only the one field is changed; every other value, including controlFlags, goes back exactly
    // as the interface returned it.
    change(*value);
    // The write's future is handed to awaitWrite with the write form's time-out text; its outcome
    // is the setter's result.
    return awaitWrite(write(std::move(*value)), whileWaiting(form.write));
}
} // namespace

// --- Request builders ---

std::future<SysEx1Device::MixerControlValue> SysEx1Device::GetMixerInputControlValue(int portId, int mixerOutputNumber,
                                                                                    int mixerInputNumber)
{
    // Payload layout: the port through AudioWire::putFourteen, then the mixer output and mixer
    // input as one 7-bit byte each.
    std::vector<uint8_t> payload;
    AudioWire::putFourteen(payload, portId);
    write7BitValue(payload, static_cast<uint64_t>(mixerOutputNumber), 1);
    write7BitValue(payload, static_cast<uint64_t>(mixerInputNumber), 1);
    return sendGet<MixerControlValue>(Cmd::GetMixerInputControlValue, std::move(payload),
                                      AudioWire::decodeMixerInputControl);
}

// The whole record is sent, so a caller that wants to change a single value must start from a
// record just read; the setters below do this through changeControl.
std::future<bool> SysEx1Device::SetMixerInputControlValue(MixerControlValue value)
{
    return sendSet(Cmd::SetMixerInputControlValue, AudioWire::mixerInputControlPayload(value));
}

// The output control is addressed by port and mixer output only, with no mixer input byte.
std::future<SysEx1Device::MixerControlValue> SysEx1Device::GetMixerOutputControlValue(int portId,
                                                                                     int mixerOutputNumber)
{
    std::vector<uint8_t> payload;
    AudioWire::putFourteen(payload, portId);
    write7BitValue(payload, static_cast<uint64_t>(mixerOutputNumber), 1);
    return sendGet<MixerControlValue>(Cmd::GetMixerOutputControlValue, std::move(payload),
                                      AudioWire::decodeMixerOutputControl);
}

std::future<bool> SysEx1Device::SetMixerOutputControlValue(MixerControlValue value)
{
    return sendSet(Cmd::SetMixerOutputControlValue, AudioWire::mixerOutputControlPayload(value));
}

// --- Mixer inputs ---

std::future<double> SysEx1Device::MixerInputLevel(int portId, int mixerOutputNumber, int mixerInputNumber)
{
    return answerNow<double>(
        [&]
        {
            const auto value = awaitRead(GetMixerInputControlValue(portId, mixerOutputNumber, mixerInputNumber),
                                         whileWaiting(inputForm.read));
            // A failed read reports 0.0, the same as a real 0 dB level.
            return value ? AudioWire::levelDecibels(value->level) : 0.0;
        });
}

std::future<bool> SysEx1Device::SetMixerInputLevel(int portId, int mixerOutputNumber, int mixerInputNumber,
                                                   double level)
{
    return answerNow<bool>(
        [&]
        {
            if (level > inputLevelCeiling)
                level = inputLevelCeiling;
            else if (level < inputLevelLowest)
            {
                LogStream::create(LogLevel::ERROR) << "Input too low, setting to -128";
                level = inputLevelLowest;
            }
            // The wire value is computed once, before the read, and captured by value into the
            // change.
            const int16_t field = AudioWire::levelField(level);
            // The controlLevel bit must be present in the record read, or the level is not
            // written.
            return changeControl(
                "SetMixerInputLevel", controlLevel, inputForm,
                GetMixerInputControlValue(portId, mixerOutputNumber, mixerInputNumber),
                [this](MixerControlValue value) { return SetMixerInputControlValue(std::move(value)); },
                [field](MixerControlValue& value) { value.level = field; });
        });
}

namespace
{
template <typename Device>
bool readInputSwitch(Device& device, const ControlSwitch& row, int portId, int mixerOutputNumber,
                     int mixerInputNumber)
{
    const auto value = awaitRead(device.GetMixerInputControlValue(portId, mixerOutputNumber, mixerInputNumber),
                                 waiting(inputForm.read));
    // A failed read yields false, the same answer as a switch that is off.
    return value ? (*value).*row.field : false;
}

template <typename Device>
bool setInputSwitch(Device& device, const ControlSwitch& row, int portId, int mixerOutputNumber, int mixerInputNumber,
                    bool on)
{
    return changeControl(
        row.setter, row.flag, inputForm, device.GetMixerInputControlValue(portId, mixerOutputNumber, mixerInputNumber),
        [&device](Control value) { return device.SetMixerInputControlValue(std::move(value)); },
        [&](Control& value) { value.*row.field = on; });
}
} // namespace

std::future<bool> SysEx1Device::MixerInputMute(int portId, int mixerOutputNumber, int mixerInputNumber)
{
    return answerNow<bool>([&] { return readInputSwitch(*this, inputMute, portId, mixerOutputNumber, mixerInputNumber); });
}

std::future<bool> SysEx1Device::SetMixerInputMute(int portId, int mixerOutputNumber, int mixerInputNumber, bool mute)
{
    return answerNow<bool>(
        [&] { return setInputSwitch(*this, inputMute, portId, mixerOutputNumber, mixerInputNumber, mute); });
}

std::future<bool> SysEx1Device::MixerInputStereo(int portId, int mixerOutputNumber, int mixerInputNumber)
{
    return answerNow<bool>(
        [&] { return readInputSwitch(*this, inputStereo, portId, mixerOutputNumber, mixerInputNumber); });
}

std::future<bool> SysEx1Device::SetMixerInputStereo(int portId, int mixerOutputNumber, int mixerInputNumber,
                                                    bool stereo)
{
    return answerNow<bool>(
        [&] { return setInputSwitch(*this, inputStereo, portId, mixerOutputNumber, mixerInputNumber, stereo); });
}

std::future<bool> SysEx1Device::MixerInputSolo(int portId, int mixerOutputNumber, int mixerInputNumber)
{
    return answerNow<bool>([&] { return readInputSwitch(*this, inputSolo, portId, mixerOutputNumber, mixerInputNumber); });
}

std::future<bool> SysEx1Device::SetMixerInputSolo(int portId, int mixerOutputNumber, int mixerInputNumber, bool solo)
{
    return answerNow<bool>(
        [&] { return setInputSwitch(*this, inputSolo, portId, mixerOutputNumber, mixerInputNumber, solo); });
}

std::future<int> SysEx1Device::MixerInputPan(int portId, int mixerOutputNumber, int mixerInputNumber)
{
    return answerNow<int>(
        [&]
        {
            const auto value = awaitRead(GetMixerInputControlValue(portId, mixerOutputNumber, mixerInputNumber),
                                         waiting(inputForm.read));
            // A failed read reports 0, the same as a centred pan.
            return value ? static_cast<int>(value->pan) : 0;
        });
}

std::future<bool> SysEx1Device::SetMixerInputPan(int portId, int mixerOutputNumber, int mixerInputNumber, int pan)
{
    return answerNow<bool>(
        [&]
        {
            // The clamp runs before the narrowing cast, so any int maps into -127..127 and cannot
            // wrap in int16_t.
            const auto field = static_cast<int16_t>(std::clamp(pan, -panLimit, panLimit));
            return changeControl(
                "SetMixerInputPan", controlPan, inputForm,
                GetMixerInputControlValue(portId, mixerOutputNumber, mixerInputNumber),
                [this](MixerControlValue value) { return SetMixerInputControlValue(std::move(value)); },
                [field](MixerControlValue& value) { value.pan = field; });
        });
}

// --- The first mixer output of a port ---

std::future<double> SysEx1Device::MixerOutputLevel(int portId)
{
    return answerNow<double>(
        [&]
        {
            const auto value =
                awaitRead(GetMixerOutputControlValue(portId, firstMixerOutput), whileWaiting(outputForm.read));
            return value ? AudioWire::levelDecibels(value->level) : 0.0;
        });
}

std::future<bool> SysEx1Device::SetMixerOutputLevel(int portId, double level)
{
    traceLine("Entering");
    // Unlike the input level, an output level out of range is refused rather than clamped. For
    // example, 3 or -130 returns false with nothing sent, while -129 is accepted.
    if (level > outputLevelHighest || level < outputLevelLowest)
    {
        // Refused before anything is sent; this path writes no "Returning" line.
        LogStream::create(LogLevel::ERROR) << "Input not within range.";
        return makeReadyFuture(false);
    }
    const int16_t field = AudioWire::levelField(level);
    // The read, the flag check and the write all finish here, before the ready future is made, so
    // the caller receives a settled result.
    const bool done = changeControl(
        "SetMixerOutputLevel", controlLevel, outputForm, GetMixerOutputControlValue(portId, firstMixerOutput),
        [this](MixerControlValue value) { return SetMixerOutputControlValue(std::move(value)); },
        [field](MixerControlValue& value) { value.level = field; });
    traceLine("Returning");
    return makeReadyFuture(done);
}

std::future<bool> SysEx1Device::MixerOutputMuteStatus(int portId)
{
    return answerNow<bool>(
        [&]
        {
            const auto value =
                awaitRead(GetMixerOutputControlValue(portId, firstMixerOutput), waiting(outputForm.read));
            // A failed read reports unmuted.
            return value ? value->mute : false;
        });
}

std::future<bool> SysEx1Device::SetMixerOutputMuteStatus(int portId, bool mute)
{
    return answerNow<bool>(
        [&]
        {
            // The mute bit must be in the record read for the write to go out; mute replaces only
            // that field.
            return changeControl(
                outputMute.setter, outputMute.flag, outputForm, GetMixerOutputControlValue(portId, firstMixerOutput),
                [this](MixerControlValue value) { return SetMixerOutputControlValue(std::move(value)); },
                [mute](MixerControlValue& value) { value.mute = mute; });
        });
}

} // namespace Corvane
