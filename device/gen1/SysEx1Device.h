#pragma once

#include "device/gen1/ReplyReader.h"
#include "device/gen1/SysEx1Commands.h"
#include "device/gen1/SysEx1Records.h"
#include "device/gen1/SysEx1AudioRecords.h"
#include "device/gen1/SysEx1HardwareRecords.h"
#include "device/gen1/IsFutureReady.h"
#include "device/sysex/ParameterCache.h"
#include "device/gen1/SysEx1Unsupported.h"
#include "device/sysex/LogStream.h"
#include "device/sysex/SysEx1Message.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Corvane
{

// The interface answered a request with an acknowledgement that carries a
// non-zero error code: the request failed, whatever the caller expected.
class DeviceErrorReply : public std::runtime_error
{
public:
    DeviceErrorReply(const std::string& request, int code)
        : std::runtime_error(request + " was refused by the interface with error code " + std::to_string(code)),
          errorCode(code)
    {
    }
    int errorCode;
};

// The device object of an interface that speaks the first-generation SysEx
// command protocol (protocol byte 0x7E). Every request is one command
// message; its reply comes back under the same transaction id and is
// decoded on the reply-delivery thread into the request's promise.
//
// Operations that need the interface wait for their request at most
// replyDeadline and then answer a default with an ERROR line; requests that
// the operation tables wait on themselves (the direct form) return the
// request's future at once.
class SysEx1Device : public SysEx1Unsupported,
                     public SysEx1Records,
                     public SysEx1AudioRecords,
                     public SysEx1HardwareRecords
{
public:
    static constexpr auto replyDeadline = std::chrono::milliseconds(500);

    SysEx1Device(std::shared_ptr<MidiInputPort> input, std::shared_ptr<MidiOutputPort> output,
                 std::string portName, int appSessionId, int firstTransactionId);
    SysEx1Device(std::shared_ptr<MidiMessageSender> sender, std::string sessionName, int appSessionId,
                 int firstTransactionId);
    ~SysEx1Device() override;

    // What the device has learnt of the interface: identity written by the
    // device manager at creation, texts and mode from the replies.
    ParameterCache parameterCache;

    // Copies a received message into a first-generation message and logs at
    // ERROR when its command is not the expected one; decoding goes on.
    static std::shared_ptr<SysEx1Message> castReply(std::shared_ptr<SysExMessage> reply, int expectedCommand);
    // The error code of an acknowledgement by which the interface refuses a
    // request; 0 for every other reply.
    static uint8_t refusalCode(const SysEx1Message& reply);

    // Waits for one request until replyDeadline from now. On time-out logs
    // timeoutText at ERROR and answers nothing; an exception in the future
    // leaves here to the caller.
    template <typename T>
    static std::optional<T> awaitReply(std::future<T> future, const std::string& timeoutText);

    // Read, change, write back: waits for the record (time-out text
    // "Timeout while waiting for <operation> - <request>"), lets change edit
    // it, writes it with write and waits for that. false when either wait
    // runs out or the interface refuses the write.
    template <typename Record, typename Change, typename Write>
    static bool changeRecord(const std::string& operation, const SysEx1Command& read, std::future<Record> record,
                             const SysEx1Command& written, Change change, Write write);

    static std::string timeoutText(const std::string& operation, const SysEx1Command& request)
    {
        return "Timeout while waiting for " + operation + " - " + request.name;
    }

    // --- Request builders (return at once; the reply fulfils the future) ---
    std::future<std::string> GetInfo(int infoId);
    std::future<MidiInfo> GetMIDIInfo();
    std::future<MidiPortInfo> GetMIDIPortInfo(int port);
    std::future<MidiPortDetail> GetMIDIPortDetail(int port);
    std::future<bool> SetMIDIPortDetail(MidiPortDetail detail);
    std::future<USBHostMIDIDeviceDetail> GetUSBHostMIDIDeviceDetail(int hostPort);

    // --- Identity, versions and operating mode ---
    std::future<std::string> SerialNumber() override;
    std::future<std::string> ProductName() override;
    std::future<std::string> ModelNumber() override;
    std::future<std::string> DevName() override;
    std::future<bool> SetDevName(std::string name) override;
    std::future<DeviceMode> DevOpMode() override;
    std::future<DevFirmwareVersion> FirmwareVersion() override;
    std::future<DevHardwareVersion> HardwareVersion() override;

    // --- MIDI information and ports ---
    std::future<int> DevMIDIPortInfo() override;
    std::future<bool> FirmwareCapable() override;
    std::future<int> PortCount() override;
    std::future<std::string> PortNameIn(int port) override;
    std::future<std::string> PortNameOut(int port) override;
    std::future<bool> SetPortName(int port, std::string name) override;
    std::future<bool> SetPortNameIn(int port, std::string name) override;
    std::future<bool> SetPortNameOut(int port, std::string name) override;
    std::future<int> PortType(int port) override;
    std::future<int> PortConnectFlags(int port) override;
    std::future<int> USBHMIDIPortCount(int index) override;
    std::future<int> USBHMIDIVID(int index, int hostPort) override;
    std::future<int> USBHMIDIPID(int index, int hostPort) override;
    std::future<std::string> USBHMIDIVName(int index, int hostPort) override;
    std::future<std::string> USBHMIDIPName(int index, int hostPort) override;
    std::future<int> USBHMIDIPortCountIn(int index, int hostPort) override;
    std::future<int> USBHMIDIPortCountOut(int index, int hostPort) override;

    // --- Routes ---
    std::future<std::vector<int>> GetPortRoute(int port) override;
    std::future<bool> SetPortRoute(int port, std::vector<int> ports) override;

    // --- Filters and remaps (direction 1 input, 2 output) ---
    std::future<MIDIPortFilter> GetMIDIPortFilter(int port, int direction);
    std::future<bool> SetMIDIPortFilter(MIDIPortFilter filter);
    std::future<MIDIPortRemap> GetMIDIPortRemap(int port, int direction);
    std::future<bool> SetMIDIPortRemap(MIDIPortRemap remap);
    std::future<std::vector<ChannelFilters>> FilterChannel(int port, int channel, int direction);
    std::future<bool> SetFilterChannel(int port, int channel, std::vector<ChannelFilters> filters, int direction);
    std::future<std::vector<SystemFilters>> FilterSystem(int port, int direction);
    std::future<bool> SetFilterSystem(int port, std::vector<SystemFilters> filters, int direction);
    std::future<ChannelRemapSysEx1> RemapChannelSysEx1(int port, int channel, int direction);
    std::future<bool> SetRemapChannelSysEx1(int port, int channel, int direction, ChannelRemapSysEx1 remap);

    std::future<std::vector<ChannelFilters>> FilterChannelIn(int port, int channel) override;
    std::future<std::vector<ChannelFilters>> FilterChannelOut(int port, int channel) override;
    std::future<bool> SetFilterChannelIn(int port, int channel, std::vector<ChannelFilters> filters) override;
    std::future<bool> SetFilterChannelOut(int port, int channel, std::vector<ChannelFilters> filters) override;
    std::future<std::vector<SystemFilters>> FilterSystemIn(int port) override;
    std::future<std::vector<SystemFilters>> FilterSystemOut(int port) override;
    std::future<bool> SetFilterSystemIn(int port, std::vector<SystemFilters> filters) override;
    std::future<bool> SetFilterSystemOut(int port, std::vector<SystemFilters> filters) override;
    std::future<ChannelRemap> RemapChannelIn(int port, int channel) override;
    std::future<ChannelRemap> RemapChannelOut(int port, int channel) override;
    std::future<ChannelRemapSysEx1> RemapChannelInSysEx1(int port, int channel) override;
    std::future<ChannelRemapSysEx1> RemapChannelOutSysEx1(int port, int channel) override;
    std::future<bool> SetRemapChannelIn(int port, int channel, ChannelRemap remap) override;
    std::future<bool> SetRemapChannelOut(int port, int channel, ChannelRemap remap) override;
    std::future<bool> SetRemapChannelInSysEx1(int port, int channel, ChannelRemapSysEx1 remap) override;
    std::future<bool> SetRemapChannelOutSysEx1(int port, int channel, ChannelRemapSysEx1 remap) override;

    // --- USB host ports, reservation and clearing ---
    std::future<int> USBDJackNumber(int port) override;
    std::future<int> USBHostVendorID(int port) override;
    std::future<int> USBHostProductID(int port) override;
    std::future<std::string> USBHostVendorName(int port) override;
    std::future<std::string> USBHostProductName(int port) override;
    std::future<int> USBHostPortNumber(int port) override;
    std::future<bool> USBHostReserve(int port) override;
    std::future<std::string> USBReserveVendorName(int port) override;
    std::future<std::string> USBReserveProductName(int port) override;
    std::future<int> USBReservePortNumber(int port) override;
    std::future<bool> SetUSBReservation(int port, int hostDevice, int reservePortNumber, bool setSerialNumber) override;
    std::future<bool> ClearUSBReservation(int port) override;
    void ClearAll() override;

    // --- Reset, save and restore ---
    std::future<bool> Reset(bool toApplication);
    std::future<bool> SaveRestore(int code);
    void RebootApp() override;
    void RebootBL() override;
    void EraseRebootApp() override;
    void SaveGlobalAndPreset(unsigned char preset) override;
    void SaveGlobal() override;
    void SavePreset(unsigned char preset) override;
    void RestoreGlobalAndPreset(unsigned char preset) override;
    void RestoreGlobal() override;
    void RestorePreset(unsigned char preset) override;

    // --- Ethernet port settings ---
    std::future<EthernetPortInfo> GetEthernetPortInfo();
    std::future<bool> SetEthernetPortInfo(EthernetPortInfo info);
    std::future<std::vector<std::string>> EthCurrentIp(int port) override;
    std::future<bool> EthDynamicAddressing(int port) override;
    std::future<bool> SetEthStaticIP(int port, std::vector<std::string> addresses) override;
    std::future<bool> SetEthDynamicAddressing(int port, bool enable) override;
    std::future<EthernetPortConfiguration> EthConfiguration() override;
    std::future<void> SetEthConfiguration() override;

    // --- RTP-MIDI connection parameters and details ---
    std::future<RTPMIDIConnectionParm> GetRTPMIDIConnectionParm(int port);
    std::future<bool> SetRTPMIDIConnectionParm(RTPMIDIConnectionParm parm);
    std::future<RTPMIDIConnectionDetail> GetRTPMIDIConnectionDetail(int port);
    std::future<int> EthSesnFlags(int port) override;
    std::future<bool> SetEthSesnFlags(int port, bool bit0, bool bit1, bool bit2) override;
    std::future<int> EthPortNumber(int port) override;
    std::future<std::string> EthSesnName(int port) override;
    std::future<bool> SetEthSesnName(int port, std::string name) override;
    std::future<std::string> EthSesnNameN(int port) override;
    std::future<std::string> EthIPAddressX(int port) override;
    std::future<int> EthPortNumberX(int port) override;
    std::future<std::string> EthSesnNameX(int port) override;
    std::future<std::string> EthIPAddressR(int port) override;
    std::future<bool> SetEthIPAddressR(int port, std::string address) override;
    std::future<int> EthPortNumberR(int port) override;
    std::future<bool> SetEthPortNumberR(int port, int number) override;
    std::future<std::string> EthSesnNameR(int port) override;
    std::future<bool> SetEthSesnNameR(int port, std::string name) override;

    // --- Answered without the interface: logged defaults and fixed values ---
    void EraseRebootBL() override;
    void Shutdown() override;
    std::future<long> DevUserData() override;
    std::future<bool> SetDevUserData(long data) override;
    std::future<int> PresetNumber() override;
    std::future<std::string> PresetName() override;
    std::future<std::string> PresetName(int preset) override;
    std::future<bool> SetPresetName(std::string name) override;
    std::future<std::string> USBHMIDISerialNum(int index, int device) override;
    std::future<int> PresetMax() override;
    std::future<bool> PortHasInput(int port) override;
    std::future<bool> PortHasOutput(int port) override;
    std::future<std::string> USBHostSerialNumber(int port) override;
    std::future<std::string> USBReserveSerialNumber(int port) override;
    std::future<MidiGobBlock> MidiGob(int gob) override;
    std::future<bool> SetMidiGob(int gob, MidiGobBlock block) override;

    // --- Audio: configuration, clock, channel controls, port meters, port
    // and mixer layout, mixer controls and meters, scenes (SysEx1Audio*.cpp).
    // Builders return at once; the operations wait themselves. ---
    static constexpr auto mixerMeterDeadline = std::chrono::milliseconds(70);
    std::future<AudioGlobalParm> GetAudioConfigInfo();
    std::future<bool> SetAudioConfigInfo(AudioGlobalParm parm);
    std::future<AudioGlobalParm> GetAudioGlobalParm();
    std::future<bool> SetAudioGlobalParm(AudioGlobalParm parm);
    std::future<int> GetAudioClockInfo();
    std::future<bool> SetAudioClockInfo(int source);
    std::future<AudioClockParm> GetAudioClockParm();
    std::future<bool> SetAudioClockParm(AudioClockParm parm);
    std::future<AudioControlDetailValue> GetAudioControlDetailValue(int portId, int isOutput, int channel);
    std::future<bool> SetAudioControlDetailValue(AudioControlDetailValue value);
    std::future<std::vector<double>> GetAudioPortMeterValue(int port, int kind);
    std::future<AudioPortParm> GetAudioPortParm(int portId);
    std::future<bool> SetAudioPortParm(AudioPortParm parm);
    std::future<AudioPatchbayParm> GetAudioPatchbayParm(int portId);
    std::future<bool> SetAudioPatchbayParm(AudioPatchbayParm parm);
    std::future<bool> SetMixerConfig(int config);
    std::future<std::vector<MixerPortParm>> GetMixerPortsConfig();
    std::future<bool> SetMixerPortsConfig(std::vector<MixerPortParm> ports);
    std::future<MixerInputParm> GetMixerInputParm(int portId, int mixerInputNumber);
    std::future<bool> SetMixerInputParm(MixerInputParm parm);
    std::future<MixerOutputParm> GetMixerOutputParm(int portId, int mixerOutputNumber);
    std::future<bool> SetMixerOutputParm(MixerOutputParm parm);
    std::future<MixerControlValue> GetMixerInputControlValue(int portId, int mixerOutputNumber, int mixerInputNumber);
    std::future<bool> SetMixerInputControlValue(MixerControlValue value);
    std::future<MixerControlValue> GetMixerOutputControlValue(int portId, int mixerOutputNumber);
    std::future<bool> SetMixerOutputControlValue(MixerControlValue value);
    std::future<int> AudioBitDepth() override;
    std::future<bool> SetAudioBitDepth(int bitDepth) override;
    std::future<int> AudioSampleRate() override;
    std::future<bool> SetAudioSampleRate(int sampleRate) override;
    std::future<int> AudioClockSource() override;
    std::future<bool> SetAudioClockSource(int source) override;
    std::future<double> VolumeLevel(int portId, int isOutput, int channel) override;
    std::future<bool> SetVolumeLevel(int portId, int isOutput, int channel, double level) override;
    std::future<bool> MuteStatus(int portId, int isOutput, int channel) override;
    std::future<bool> SetMuteStatus(int portId, int isOutput, int channel, bool mute) override;
    std::future<bool> StereoStatus(int portId, int isOutput, int channel) override;
    std::future<bool> SetStereoStatus(int portId, int isOutput, int channel, bool stereo) override;
    std::future<bool> PhantomPowerStatus(int portId, int isOutput, int channel) override;
    std::future<bool> SetPhantomPowerStatus(int portId, int isOutput, int channel, bool on) override;
    std::future<bool> HighImpedanceStatus(int portId, int isOutput, int channel) override;
    std::future<bool> SetHighImpedanceStatus(int portId, int isOutput, int channel, bool on) override;
    std::future<std::vector<double>> AudioPortSourceMeters(int port) override;
    std::future<std::vector<double>> AudioPortDestinationMeters(int port) override;
    std::future<double> MixerInputLevel(int portId, int mixerOutputNumber, int mixerInputNumber) override;
    std::future<bool> SetMixerInputLevel(int portId, int mixerOutputNumber, int mixerInputNumber, double level) override;
    std::future<bool> MixerInputMute(int portId, int mixerOutputNumber, int mixerInputNumber) override;
    std::future<bool> SetMixerInputMute(int portId, int mixerOutputNumber, int mixerInputNumber, bool mute) override;
    std::future<bool> MixerInputStereo(int portId, int mixerOutputNumber, int mixerInputNumber) override;
    std::future<bool> SetMixerInputStereo(int portId, int mixerOutputNumber, int mixerInputNumber, bool stereo) override;
    std::future<bool> MixerInputSolo(int portId, int mixerOutputNumber, int mixerInputNumber) override;
    std::future<bool> SetMixerInputSolo(int portId, int mixerOutputNumber, int mixerInputNumber, bool solo) override;
    std::future<int> MixerInputPan(int portId, int mixerOutputNumber, int mixerInputNumber) override;
    std::future<bool> SetMixerInputPan(int portId, int mixerOutputNumber, int mixerInputNumber, int pan) override;
    std::future<double> MixerOutputLevel(int portId) override;
    std::future<bool> SetMixerOutputLevel(int portId, double level) override;
    std::future<bool> MixerOutputMuteStatus(int portId) override;
    std::future<bool> SetMixerOutputMuteStatus(int portId, bool mute) override;
    std::future<std::vector<double>> GetMixerMeterValue(int portId, int mixerOutputNumber, int meterGroup) override;
    std::future<std::vector<double>> GetMixerMeters(int portId) override;
    std::future<int> GetScene() override;
    std::future<bool> SaveCurrentScene() override;
    std::future<bool> SetScene(int scene) override;

    // --- Layout modes: headphone and output layouts of audio port 3, the
    // Vantor and Pellin layouts (HeadphoneSetups.cpp, LayoutMode*.cpp). Each
    // waits itself and answers a ready future. ---
    std::future<int> HeadphoneSetupStatus() override;
    std::future<bool> SetupBase() override;
    std::future<bool> SetupHeadphones() override;
    std::future<bool> SetupOutputs() override;
    std::future<int> VantorMode() override;
    std::future<bool> SetupVantorBase() override;
    std::future<bool> SetupVantorMode(int mode) override;
    std::future<int> PellinMode() override;
    std::future<bool> SetupPellinBase() override;
    std::future<bool> SetupPellinMode(int mode) override;

    // --- Hardware parameters: triggers, time-outs, MIDI recovery and
    // failover (SysEx1Hardware*.cpp). Builders return at once; the
    // operations wait themselves and answer ready futures. ---
    static constexpr auto failoverStateDeadline = std::chrono::milliseconds(70);
    std::future<HardwareParm> GetHardwareParm();
    std::future<bool> SetHardwareParm(HardwareParm parm);
    std::future<HardwareValue> GetHardwareValue();
    std::future<bool> SetHardwareValue(bool failoverAlarm, bool failoverArmed);
    std::future<int> TriggerMode() override;
    std::future<bool> SetTriggerMode(int mode) override;
    std::future<int> AudioTriggerLevel() override;
    std::future<bool> SetAudioTriggerLevel(int level) override;
    std::future<int> AudioTriggerChannel() override;
    std::future<bool> SetAudioTriggerChannel(int channel) override;
    std::future<int> AudioTimeout() override;
    std::future<bool> SetAudioTimeout(int timeout) override;
    std::future<int> MidiTriggerLevel() override;
    std::future<bool> SetMidiTriggerLevel(int level) override;
    std::future<int> MidiTriggerChannel() override;
    std::future<bool> SetMidiTriggerChannel(int channel) override;
    std::future<int> MidiTimeout() override;
    std::future<bool> SetMidiTimeout(int timeout) override;
    std::future<bool> MidiRecoveryMode() override;
    std::future<bool> SetMidiRecoveryMode(bool on) override;
    std::future<int> RecoveryFlags() override;
    std::future<bool> SetRecoveryFlags(int flags) override;
    std::future<int> RecoveryChannels() override;
    std::future<bool> SetRecoveryChannels(int channels) override;
    std::future<std::vector<int>> RecoveryPorts() override;
    std::future<bool> SetRecoveryPorts(std::vector<int> ports) override;
    std::future<bool> AutoArm() override;
    std::future<bool> SetAutoArm(bool on) override;
    std::future<bool> AutoSwitchScene() override;
    std::future<bool> SetAutoSwitchScene(bool on) override;
    std::future<bool> AutoRoute() override;
    std::future<bool> FailoverAlarm() override;
    std::future<bool> FailoverArmed() override;
    std::future<bool> ClearFailoverAlarm() override;
    std::future<bool> SetFailoverArmed(bool armed) override;
    std::future<int> FailoverMode() override;
    std::future<bool> SetFailoverMode(int mode) override;
    std::future<bool> FailoverMidiPanic() override;
    std::future<bool> SetFailoverMidiPanic(bool on) override;
    std::future<bool> FailoverClearAlarm() override;
    std::future<bool> SetFailoverClearAlarm(bool on) override;

protected:
    // A set whose payload encode builds; a record that cannot travel
    // (encode throws std::invalid_argument) is logged at ERROR and answered
    // false with nothing sent.
    std::future<bool> sendAudioSet(const SysEx1Command& command, const std::function<std::vector<uint8_t>()>& encode);
    // The model code, which picks the form of the configuration and clock
    // requests; nothing when it was not answered in time.
    std::optional<std::string> audioModel();
    // The audio configuration in the global-parameter or configuration-info
    // form; nothing after a failed read.
    std::optional<AudioGlobalParm> readAudioFormat(bool globalForm);
    // Switches to the block that pairs value with the other half of the
    // block in force; false when there is none or a step fails.
    bool switchConfigBlock(int value, bool bitDepth);
    // Reads the scene in force and queues its save; nothing (and nothing
    // sent) when the scene was not answered.
    std::optional<std::future<bool>> saveSceneInForce();

protected:
    // Sends one get request. decode reads the reply payload (it may store
    // into the cache) and runs on the reply-delivery thread. An error
    // acknowledgement or a reply too short for its layout leaves the future
    // holding DeviceErrorReply or ShortReplyError.
    template <typename T>
    std::future<T> sendGet(const SysEx1Command& command, std::vector<uint8_t> payload,
                           std::function<T(ReplyReader&)> decode);

    // Sends one set request: true for any reply but an error acknowledgement.
    std::future<bool> sendSet(const SysEx1Command& command, std::vector<uint8_t> payload);

    // The waiting form of an operation: TRACE "Entering", the body computes
    // the answer, TRACE "Returning", a ready future.
    template <typename T, typename Body>
    static std::future<T> answerNow(Body body);

    // The port count for a write that sizes itself by it; nothing when the
    // interface did not tell it in time.
    std::optional<int> knownPortCount();


private:
    std::future<std::string> cachedOrAsk(int category, int infoId);
    template <typename Version>
    Version readVersion(int infoId, int parts);
};

// A number that the frame carries in `digits` 7-bit bytes; anything outside
// 0 to 2^(7 digits) - 1 would be masked onto another value, so it is refused.
void checkSevenBitField(int value, int digits, const char* what);

// A text that travels raw inside SysEx data: every byte must stay below
// 0x80, and it must fit the room the frame leaves for it.
void checkSysExText(const std::string& text, std::size_t maxLength, const char* what);

inline void traceLine(const char* text)
{
    LogStream::create(LogLevel::TRACE) << text;
}

template <typename T>
std::future<T> SysEx1Device::sendGet(const SysEx1Command& command, std::vector<uint8_t> payload,
                                     std::function<T(ReplyReader&)> decode)
{
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    auto request = std::make_shared<SysEx1Message>();
    request->command = command.request;
    request->data = std::move(payload);
    sendMessage(
        request,
        [promise, command, decode = std::move(decode)](std::shared_ptr<SysExMessage> reply)
        {
            auto message = castReply(std::move(reply), command.reply);
            if (const uint8_t code = refusalCode(*message))
            {
                DeviceErrorReply error(command.name, code);
                LogStream::create(LogLevel::ERROR) << error.what();
                promise->set_exception(std::make_exception_ptr(error));
                return;
            }
            try
            {
                ReplyReader reader(message->data, command.name);
                promise->set_value(decode(reader));
            }
            catch (const ShortReplyError& error)
            {
                LogStream::create(LogLevel::ERROR) << error.what();
                promise->set_exception(std::current_exception());
            }
        },
        std::nullopt);
    return future;
}

template <typename T>
std::optional<T> SysEx1Device::awaitReply(std::future<T> future, const std::string& timeoutText)
{
    if (future.wait_until(std::chrono::steady_clock::now() + replyDeadline) != std::future_status::ready)
    {
        LogStream::create(LogLevel::ERROR) << timeoutText;
        return std::nullopt;
    }
    return future.get();
}

template <typename Record, typename Change, typename Write>
bool SysEx1Device::changeRecord(const std::string& operation, const SysEx1Command& read, std::future<Record> record,
                                const SysEx1Command& written, Change change, Write write)
{
    auto value = awaitReply(std::move(record), timeoutText(operation, read));
    if (!value)
        return false;
    change(*value);
    return awaitReply(write(std::move(*value)), timeoutText(operation, written)).value_or(false);
}

template <typename T, typename Body>
std::future<T> SysEx1Device::answerNow(Body body)
{
    traceLine("Entering");
    std::promise<T> promise;
    auto future = promise.get_future();
    promise.set_value(body());
    traceLine("Returning");
    return future;
}

} // namespace Corvane
