// Channel controls (level, mute, phantom power, high impedance, stereo link)
// and port meters of a first-generation interface. A channel's controls are
// one record; a setter reads it, changes one value and writes it back, with
// the interface's flags as read, so only values the channel reports go out.

#include "device/gen1/AudioAwait.h"
#include "device/gen1/AudioWire.h"
#include "device/gen1/SysEx1AudioCommands.h"

#include <cmath>

namespace Corvane
{

namespace Cmd = SysEx1AudioCommands;

namespace
{
using Detail = SysEx1AudioRecords::AudioControlDetailValue;

// Time-out texts for awaitRead and awaitWrite: readSwitch logs switchReadLine, while VolumeLevel
// and every read-change-write log readLine for the read and writeLine for the write.
constexpr const char* readLine = "Timeout while waiting for GetAudioControlDetailValue";
constexpr const char* switchReadLine = "Timeout waiting for GetAudioControlDetailValue";
constexpr const char* writeLine = "Timeout while waiting for SetAudioControlDetailValue";
// Kind byte of GetAudioPortMeterValue: 1 asks for a port's source meters, 2 for its destination
// meters.
constexpr int sourceMeters = 1;
constexpr int destinationMeters = 2;

// Levels in dB: the lowest a caller may ask for, and the first that no
// longer fits the 16-bit field of 1/256 dB (AudioWire::levelField sends
// anything at or below -60 as the floor).
constexpr double lowestLevel = -128.0;
// Worked bound: at 1/256 dB, +127.99 dB is about 32765, while +128 dB would be 32768, one past the
// int16_t maximum of 32767.
constexpr double levelLimit = 128.0;

// One switch of the channel record: its setter's name, flag bit and field.
struct ChannelSwitch
{
    const char* setter;
    uint8_t flag;
    // Member pointer into the channel record, so readSwitch and setSwitch reach any of the four
    // bools through one row.
    bool Detail::*field;
};

// The setter name serves only as the log prefix when changeChannel refuses a channel that lacks
// the flag.
constexpr ChannelSwitch muteSwitch{"SetMuteStatus", SysEx1AudioRecords::detailMute, &Detail::mute};
constexpr ChannelSwitch phantomSwitch{"SetPhantomPowerStatus", SysEx1AudioRecords::detailPhantomPower,
                                      &Detail::phantomPower};
constexpr ChannelSwitch impedanceSwitch{"SetHighImpedanceStatus", SysEx1AudioRecords::detailHighImpedance,
                                        &Detail::highImpedance};
constexpr ChannelSwitch stereoSwitch{"SetStereoStatus", SysEx1AudioRecords::detailStereo, &Detail::stereo};

// Addresses one channel: portId through AudioWire::putFourteen, then isOutput and channel, each
// given a width of 1 to write7BitValue; nothing here checks their ranges.
std::vector<uint8_t> channelSelector(int portId, int isOutput, int channel)
{
    std::vector<uint8_t> out;
    AudioWire::putFourteen(out, portId);
    write7BitValue(out, static_cast<uint64_t>(isOutput), 1);
    write7BitValue(out, static_cast<uint64_t>(channel), 1);
    return out;
}

bool readSwitch(SysEx1Device& device, const ChannelSwitch& row, int portId, int isOutput, int channel)
{
    // Reads without looking at detailFlags, so a channel that does not report the switch answers
    // whatever that bool holds in the record.
    const auto value = awaitRead(device.GetAudioControlDetailValue(portId, isOutput, channel), switchReadLine);
    // A failed read answers false, which a caller cannot tell from a switch that is off.
    return value ? (*value).*row.field : false;
}

// Read, change, write back. A value whose flag the channel does not report
// would not go out at all, so claiming it was set would be false: refused.
template <typename Change>
bool changeChannel(SysEx1Device& device, const char* operation, uint8_t flag, int portId, int isOutput, int channel,
                   Change change)
{
    auto value = awaitRead(device.GetAudioControlDetailValue(portId, isOutput, channel), readLine);
    // Read failed: false, and no write is sent.
    if (!value)
        return false;
    // Example: SetMuteStatus on a channel whose detailFlags lack detailMute logs the flags and
    // returns false without any write.
    if (!(value->detailFlags & flag))
    {
        LogStream::create(LogLevel::ERROR) << operation << ": channel " << portId << "/" << isOutput << "/" << channel
                                           << " does not report this value (flags " << static_cast<int>(value->detailFlags)
                                           << "); nothing written";
        return false;
    }
    // change edits one field; every other field, the flags included, goes back exactly as read.
    change(*value);
    // The set's future resolves false on a non-zero acknowledgement code; awaitWrite forms the
    // final answer from it.
    return awaitWrite(device.SetAudioControlDetailValue(*value), writeLine);
}

bool setSwitch(SysEx1Device& device, const ChannelSwitch& row, int portId, int isOutput, int channel, bool on)
{
    // The lambda captures row and on by reference; changeChannel calls it before returning, while
    // both are still in scope.
    return changeChannel(device, row.setter, row.flag, portId, isOutput, channel,
                         [&](Detail& value) { value.*row.field = on; });
}
} // namespace

// --- Request builders ---

std::future<SysEx1Device::AudioControlDetailValue> SysEx1Device::GetAudioControlDetailValue(int portId, int isOutput,
                                                                                           int channel)
{
    // The reply is decoded by AudioWire::decodeControlDetail on the reply-delivery thread; the
    // future returns at once.
    return sendGet<AudioControlDetailValue>(Cmd::GetAudioControlDetailValue,
                                            channelSelector(portId, isOutput, channel), AudioWire::decodeControlDetail);
}

std::future<bool> SysEx1Device::SetAudioControlDetailValue(AudioControlDetailValue value)
{
    // Sends the whole record, selector and flags included, so callers write back a record they
    // have just read.
    return sendSet(Cmd::SetAudioControlDetailValue, AudioWire::controlDetailPayload(value));
}

std::future<std::vector<double>> SysEx1Device::GetAudioPortMeterValue(int port, int kind)
{
    // Traced by hand rather than through answerNow, because the future goes back unfinished for
    // the caller to wait on.
    traceLine("Entering");
    std::vector<uint8_t> payload;
    // Payload: the port through AudioWire::putFourteen, then the kind byte (1 source, 2
    // destination).
    AudioWire::putFourteen(payload, port);
    write7BitValue(payload, static_cast<uint64_t>(kind), 1);
    auto future = sendGet<std::vector<double>>(Cmd::GetAudioPortMeterValue, std::move(payload),
                                               AudioWire::decodePortMeters);
    traceLine("Returning");
    return future;
}

// --- Level ---

std::future<double> SysEx1Device::VolumeLevel(int portId, int isOutput, int channel)
{
    return answerNow<double>(
        [&]
        {
            // The [&] capture holds because answerNow runs this body before VolumeLevel returns.
            const auto value = awaitRead(GetAudioControlDetailValue(portId, isOutput, channel), readLine);
            // A failed read answers 0.0 dB, the same as a real level of 0 dB.
            return value ? AudioWire::levelDecibels(value->level) : 0.0;
        });
}

std::future<bool> SysEx1Device::SetVolumeLevel(int portId, int isOutput, int channel, double level)
{
    return answerNow<bool>(
        [&]
        {
            // At +128 dB the 16-bit field would wrap to a very low level.
            if (std::isnan(level) || level >= levelLimit)
            {
                LogStream::create(LogLevel::ERROR) << "SetVolumeLevel: " << level
                                                   << " dB cannot be set; the channel level stays below +128 dB";
                return false;
            }
            // Example: -200 dB is logged and clamped to -128 dB before conversion.
            if (level <= lowestLevel)
            {
                LogStream::create(LogLevel::ERROR) << "Input too low, setting to -128";
                level = lowestLevel;
            }
            // Converted before the read so the change lambda captures only the 16-bit field, by
            // value.
            const int16_t field = AudioWire::levelField(level);
            // detailLevel must be among the channel's flags for the level to be written.
            return changeChannel(*this, "SetVolumeLevel", detailLevel, portId, isOutput, channel,
                                 [field](AudioControlDetailValue& value) { value.level = field; });
        });
}

// --- Switches ---

std::future<bool> SysEx1Device::MuteStatus(int portId, int isOutput, int channel)
{
    // Each getter and setter below goes through its switch row: getters via readSwitch, setters
    // via setSwitch and changeChannel's flag check.
    return answerNow<bool>([&] { return readSwitch(*this, muteSwitch, portId, isOutput, channel); });
}

std::future<bool> SysEx1Device::SetMuteStatus(int portId, int isOutput, int channel, bool mute)
{
    return answerNow<bool>([&] { return setSwitch(*this, muteSwitch, portId, isOutput, channel, mute); });
}

std::future<bool> SysEx1Device::PhantomPowerStatus(int portId, int isOutput, int channel)
{
    return answerNow<bool>([&] { return readSwitch(*this, phantomSwitch, portId, isOutput, channel); });
}

std::future<bool> SysEx1Device::SetPhantomPowerStatus(int portId, int isOutput, int channel, bool on)
{
    return answerNow<bool>([&] { return setSwitch(*this, phantomSwitch, portId, isOutput, channel, on); });
}

std::future<bool> SysEx1Device::HighImpedanceStatus(int portId, int isOutput, int channel)
{
    return answerNow<bool>([&] { return readSwitch(*this, impedanceSwitch, portId, isOutput, channel); });
}

std::future<bool> SysEx1Device::SetHighImpedanceStatus(int portId, int isOutput, int channel, bool on)
{
    return answerNow<bool>([&] { return setSwitch(*this, impedanceSwitch, portId, isOutput, channel, on); });
}

std::future<bool> SysEx1Device::StereoStatus(int portId, int isOutput, int channel)
{
    return answerNow<bool>([&] { return readSwitch(*this, stereoSwitch, portId, isOutput, channel); });
}

std::future<bool> SysEx1Device::SetStereoStatus(int portId, int isOutput, int channel, bool stereo)
{
    return answerNow<bool>([&] { return setSwitch(*this, stereoSwitch, portId, isOutput, channel, stereo); });
}

// --- Port meters ---

std::future<std::vector<double>> SysEx1Device::AudioPortSourceMeters(int port)
{
    // Returns the unfinished future of the meter request; the caller waits for the decoded values.
    return GetAudioPortMeterValue(port, sourceMeters);
}

std::future<std::vector<double>> SysEx1Device::AudioPortDestinationMeters(int port)
{
    return GetAudioPortMeterValue(port, destinationMeters);
}

} // namespace Corvane
