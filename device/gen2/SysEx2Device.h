#pragma once

#include "device/gen2/AudioTables.h"
#include "device/gen2/ChannelSettings.h"
#include "device/gen2/DeviceCommandTable.h"
#include "device/gen2/DeviceInfoTable.h"
#include "device/gen2/EthernetSessionTable.h"
#include "device/gen2/HardwareInfoTable.h"
#include "device/gen2/MidiProcessingTable.h"
#include "device/gen2/UsbHostTable.h"
#include "device/gen2/NotificationSubscription.h"
#include "device/sysex/ParameterCache.h"
#include "device/gen2/PresetTransfer.h"
#include "device/gen2/FailoverFlagTable.h"
#include "device/gen2/MemoryCommandTable.h"
#include "device/gen2/SystemEventCodec.h"
#include "device/gen2/TriggerTable.h"
#include "device/sysex/SXDeviceInfo.h"
#include "device/sysex/SXHardwareInfo.h"
#include "device/sysex/SXType.h"
#include "device/sysex/SysEx2Message.h"
#include "device/sysex/Device.h"
#include "device/sysex/NotBuiltOperations.h"
#include "device/sysex/ReadyFuture.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace Corvane
{

// The device object of an interface that speaks the second-generation SysEx
// protocol (typed data blocks). Every operation returns at once; its future is
// settled on the thread that delivers the interface's reply. Operations that
// need other operations' results (composites) wait on the caller's thread,
// each inner wait bounded by compositeWait.
//
// Every request follows one pattern: a shared promise, a request message, and
// a reply callback that owns the promise. A callback that settles nothing
// leaves the caller's future with a broken promise once the transceiver
// releases it, which is how "no usable answer" reaches the caller.
class SysEx2Device : public NotBuiltOperations<Device>
{
public:
    // Each inner future of a composite operation is waited on for at most this long.
    static constexpr auto compositeWait = std::chrono::milliseconds(200);

    // Cache categories of the second generation.
    static constexpr unsigned deviceInfoCategory = 0x34;
    static constexpr unsigned midiPortCategory = 0x38;

    // Registration ids run from here up to lastNotificationId, shared by every
    // device of the process.
    static constexpr uint32_t firstNotificationId = 0x3F00;
    static constexpr uint32_t lastNotificationId = 0x3FFF;

    // Notification topics.
    static const std::vector<unsigned char> programTopic;
    static const std::vector<unsigned char> meterTopic;
    static const std::vector<unsigned char> failoverTopic;

    SysEx2Device(std::shared_ptr<MidiMessageSender> sender, std::string name, int sessionId, int firstTransactionId);
    SysEx2Device(std::shared_ptr<MidiInputPort> input, std::shared_ptr<MidiOutputPort> output, std::string name,
                 int sessionId, int firstTransactionId);
    ~SysEx2Device() override;

    // ---- Commands ----
#define SYSEX2_DECLARE_COMMAND(Name, id, sendText, answerText) void Name() override;
    SYSEX2_DEVICE_COMMANDS(SYSEX2_DECLARE_COMMAND)
#undef SYSEX2_DECLARE_COMMAND
    void SaveGlobal() override;

    // ---- Ethernet addressing ----
    std::future<CorvaneDevice::EthernetPortConfiguration> EthConfiguration() override;
    std::future<void> SetEthConfiguration() override;
    std::future<std::vector<std::string>> EthCurrentIp(int port) override;
    std::future<bool> EthDynamicAddressing(int port) override;
    std::future<bool> SetEthStaticIP(int port, std::vector<std::string> addresses) override;
    std::future<bool> SetEthDynamicAddressing(int port, bool enable) override;

    // ---- Device information ----
#define SYSEX2_DECLARE_DEVICE_INFO(Name, Result, id) std::future<Result> Name() override;
    SYSEX2_CACHED_DEVICE_INFO(SYSEX2_DECLARE_DEVICE_INFO)
#undef SYSEX2_DECLARE_DEVICE_INFO
    std::future<CorvaneDevice::DevFirmwareVersion> FirmwareVersion() override;
    std::future<CorvaneDevice::DevHardwareVersion> HardwareVersion() override;
    std::future<int> DevMIDIPortInfo() override;
    std::future<bool> FirmwareCapable() override;
    std::future<std::string> DevName() override;
    std::future<bool> SetDevName(std::string name) override;
    std::future<long> DevUserData() override;
    std::future<bool> SetDevUserData(long data) override;

    // One device-information parameter: from the cache when allowed and
    // present, else asked of the interface. Every value the interface states is
    // cached; a default given for a missing or unusable answer never is.
    template <typename T>
    std::future<T> getDeviceInfoParmImp(unsigned char id, bool cacheAllowed,
                                        std::function<T(std::shared_ptr<SXDeviceInfo>)> decode, T defaultValue);
    template <typename T>
    std::future<T> getDeviceInfoParm(unsigned char id, bool cacheAllowed);
    // Writes a text parameter, then asks the interface to save its settings.
    std::future<bool> setDeviceString(unsigned char id, std::string value);

    // ---- Hardware information and control inputs ----
#define SYSEX2_DECLARE_BY_INDEX(Name, Result, kind, parameter) std::future<Result> Name(int index) override;
#define SYSEX2_DECLARE_BY_DEVICE(Name, Result, kind, parameter) \
    std::future<Result> Name(int index, int device) override;
    SYSEX2_HARDWARE_INFO_BY_INDEX(SYSEX2_DECLARE_BY_INDEX)
    SYSEX2_HARDWARE_INFO_BY_DEVICE(SYSEX2_DECLARE_BY_DEVICE)
#undef SYSEX2_DECLARE_BY_INDEX
#undef SYSEX2_DECLARE_BY_DEVICE
#define SYSEX2_DECLARE_CONTROL_FLAG(Reader, Writer, bit) \
    std::future<bool> Reader(int control) override;      \
    std::future<bool> Writer(int control, bool on) override;
    SYSEX2_CONTROL_FLAGS(SYSEX2_DECLARE_CONTROL_FLAG)
#undef SYSEX2_DECLARE_CONTROL_FLAG
    std::future<int> USBHMIDIPortCountMax(int index, int device) override;

    template <typename T>
    std::future<T> getHardwareInfoParam(SXHardwareInfo::HWPortType kind, unsigned char parameter, unsigned char index,
                                        unsigned char subIndex);
    template <typename T>
    std::future<T> getHardwareInfoParamImp(SXHardwareInfo::HWPortType kind, unsigned char parameter, unsigned char index,
                                           unsigned char subIndex,
                                           std::function<T(std::shared_ptr<SysEx2Message>)> decoder);
    // Sets or clears the flag bits mask of a control input by reading the flag
    // byte and writing it back.
    std::future<bool> SetControlConfigFlags(int control, int mask, bool on);

    // ---- MIDI information counts ----
    // 0 to 127; a larger count is no count (an ERROR line and a broken
    // promise), since no request can name those ports.
    std::future<int> PortCount() override;
    std::future<int> MIDIPortNameMax() override;
    // Number of eight-port groups that cover the MIDI ports. Kept once the
    // interface has told its port count; 8 while it has not.
    int portGroupCount();

    // ---- MIDI port information and names ----
    std::future<std::string> PortNameIn(int port) override;
    std::future<std::string> PortNameOut(int port) override;
    std::future<bool> SetPortName(int port, std::string name) override;
    std::future<bool> SetPortNameIn(int port, std::string name) override;
    std::future<bool> SetPortNameOut(int port, std::string name) override;
    std::future<int> PortType(int port) override;
    std::future<int> PortInfoInt2(int port) override;
    std::future<bool> PortHasInput(int port) override;
    std::future<bool> PortHasOutput(int port) override;
    std::future<int> PortConnectFlags(int port) override;
    std::future<std::string> PortInfoString31(int port) override;
    std::future<bool> SetPortInfoString31(int port, std::string text) override;

    // A port-parameter request: argument 5 = port, argument 6 = subIndex
    // when it is 0 or more. A port or sub-index outside 0 to 127 cannot be
    // carried by its argument byte and throws std::out_of_range.
    static std::shared_ptr<SysEx2Message> makePortInfoMessage(int port, bool set, int subIndex);
    template <typename T, typename U>
    std::future<U> getPortInfoParmImp(unsigned char id, int port, bool useCache,
                                      std::function<U(std::shared_ptr<SysEx2Message>)> decode);
    template <typename T>
    std::future<T> getPortInfoParm(unsigned char id, int port, bool useCache);
    // A port parameter holding an IPv4 address, as dotted text.
    std::future<std::string> getPortInfoParm2(unsigned char id, int port, bool useCache);
    // Writes a port text whole, then asks the interface to save. Only a text
    // the frame cannot carry (a byte of 0x80 or more, more than 122 bytes)
    // throws std::invalid_argument, and then nothing is sent.
    std::future<bool> setPortString(unsigned char id, int port, std::string text);
    // The same with a text still to come: false when it is not ready within
    // compositeWait.
    std::future<bool> setPortString(unsigned char id, int port, std::future<std::string> text);
    // The result when ready within compositeWait, else false.
    static bool waitForBool(std::future<bool>& result);

    // ---- Port routes and feature flags ----
    // Destinations are port numbers 1 to the port count; another number
    // throws std::out_of_range and nothing is sent.
    std::future<bool> SetPortRoute(int port, std::vector<int> destinations) override;
    std::future<std::vector<int>> GetPortRoute(int port) override;
    // Features are bits 0 to 4, written exactly as given (the side's other
    // bits are cleared); another value throws std::out_of_range.
    std::future<bool> SetPortFeatureFlagsIn(int port, std::vector<CorvaneDevice::PortFeatures> flags) override;
    std::future<bool> SetPortFeatureFlagsOut(int port, std::vector<CorvaneDevice::PortFeatures> flags) override;
    std::future<std::vector<CorvaneDevice::PortFeatures>> PortFeatureFlagsIn(int port) override;
    std::future<std::vector<CorvaneDevice::PortFeatures>> PortFeatureFlagsOut(int port) override;

    // ---- Channel and system filters ----
    std::future<std::vector<CorvaneDevice::ChannelFilters>> FilterChannelIn(int port, int channel) override;
    std::future<std::vector<CorvaneDevice::ChannelFilters>> FilterChannelOut(int port, int channel) override;
    // Kinds 0 to 6; another value throws std::out_of_range and nothing is sent.
    std::future<bool> SetFilterChannelIn(int port, int channel,
                                         std::vector<CorvaneDevice::ChannelFilters> filters) override;
    std::future<bool> SetFilterChannelOut(int port, int channel,
                                          std::vector<CorvaneDevice::ChannelFilters> filters) override;
    std::future<std::vector<CorvaneDevice::SystemFilters>> FilterSystemIn(int port) override;
    std::future<std::vector<CorvaneDevice::SystemFilters>> FilterSystemOut(int port) override;
    // Kinds 0 to 6 and 8 to 14; another value throws std::out_of_range.
    std::future<bool> SetFilterSystemIn(int port, std::vector<CorvaneDevice::SystemFilters> filters) override;
    std::future<bool> SetFilterSystemOut(int port, std::vector<CorvaneDevice::SystemFilters> filters) override;

    // ---- Channel remaps ----
    std::future<CorvaneDevice::ChannelRemap> RemapChannelIn(int port, int channel) override;
    std::future<CorvaneDevice::ChannelRemap> RemapChannelOut(int port, int channel) override;
    // Kinds 0 to 6 and target channels 0 to 127; others throw std::out_of_range.
    std::future<bool> SetRemapChannelIn(int port, int channel, CorvaneDevice::ChannelRemap remap) override;
    std::future<bool> SetRemapChannelOut(int port, int channel, CorvaneDevice::ChannelRemap remap) override;
    // First-generation operations: throw std::runtime_error at once.
    std::future<CorvaneDevice::ChannelRemapSysEx1> RemapChannelInSysEx1(int port, int channel) override;
    std::future<CorvaneDevice::ChannelRemapSysEx1> RemapChannelOutSysEx1(int port, int channel) override;
    std::future<bool> SetRemapChannelInSysEx1(int port, int channel, CorvaneDevice::ChannelRemapSysEx1 remap) override;
    std::future<bool> SetRemapChannelOutSysEx1(int port, int channel,
                                               CorvaneDevice::ChannelRemapSysEx1 remap) override;

    // ---- USB host ports and reservation ----
#define SYSEX2_DECLARE_USB_HOST_READ(Name, Result, id) std::future<Result> Name(int port) override;
    SYSEX2_USB_HOST_READS(SYSEX2_DECLARE_USB_HOST_READ)
#undef SYSEX2_DECLARE_USB_HOST_READ
#define SYSEX2_DECLARE_USB_RESERVE_COPY(Name, Source, id) std::future<bool> Name(int port, int hostDevice) override;
    SYSEX2_USB_RESERVE_COPIES(SYSEX2_DECLARE_USB_RESERVE_COPY)
#undef SYSEX2_DECLARE_USB_RESERVE_COPY
    std::future<int> USBDJackNumber(int port) override;
    std::future<int> PortInfoInt37(int port) override;
    std::future<bool> SetUSBHostReserve(int port) override;
    std::future<bool> SetUSBReservePortNumber(int port, int reservePortNumber) override;
    std::future<bool> SetUSBReservation(int port, int hostDevice, int reservePortNumber,
                                        bool setSerialNumber) override;
    std::future<bool> ClearUSBReservation(int port) override;
    // The reservation command (0x0806). Arguments outside 0 to 127 throw
    // std::out_of_range.
    std::future<bool> SetUSBReservationNew(int port, int hostDevice, int reservePortNumber);

    // ---- Ethernet session parameters ----
#define SYSEX2_DECLARE_SESSION_READ(Name, Result, id, reader, useCache) std::future<Result> Name(int port) override;
    SYSEX2_ETHERNET_SESSION_READS(SYSEX2_DECLARE_SESSION_READ)
#undef SYSEX2_DECLARE_SESSION_READ
    std::future<bool> SetEthSesnFlags(int port, bool bit0, bool bit1, bool bit2) override;
    std::future<bool> SetEthSesnName(int port, std::string name) override;
    // A text that is not an IPv4 address throws std::invalid_argument.
    std::future<bool> SetEthIPAddressR(int port, std::string address) override;
    // 0 to 2097151 (three 7-bit digits); another number throws std::out_of_range.
    std::future<bool> SetEthPortNumberR(int port, int number) override;
    std::future<bool> SetEthSesnNameR(int port, std::string name) override;

    // ---- MIDI groups, keyboard groups, USB HID ----
    std::future<int> MidiGobSize(int gob);
    std::future<bool> SetMidiGobSize(int gob, int size);
    std::future<CorvaneDevice::MidiGobBlock> MidiGob(int gob) override;
    // Routes 0 to the port count, types 0 to 3, channels 1 to 16 and values
    // 0 to 127; anything else throws std::out_of_range and nothing is sent.
    std::future<bool> SetMidiGob(int gob, CorvaneDevice::MidiGobBlock block) override;
    std::future<bool> SetupKeyboardGroups(int mode) override;
    std::future<bool> SetUSBHID(int port, bool enable) override;

    // ---- Clear all ----
    // Every port: no routes, no filters, each channel remapped onto itself.
    // Runs on the caller's thread; a port count that does not come within
    // compositeWait leaves everything as it was.
    void ClearAll() override;

    // Turns the filtering features (0, 1, 2) of one side of a port on,
    // keeping its other feature flags; true once the interface acknowledged.
    bool switchFilterFeaturesOn(int port, bool inputSide);
    static void logWrongResponseOf(const char* operation, int opcode);

    // ---- Panel buttons, CC processors and the MIDI processor ----
    // The CC-processor and MIDI-processor readers decode a reply that holds
    // parameter values, whatever its opcode; a reply without any (an Ack, a
    // refusal) states no setting and ends in an ERROR line and a broken
    // promise. The panel-button reader decodes a RetParmVal only; any other
    // reply, or one without values, gives the default button. Writers refuse
    // a number its field cannot carry: false, an ERROR line, nothing sent.
    // Reading with an argument number outside 0 to 127 throws
    // std::out_of_range.
    std::future<CorvaneDevice::PanelButtonConfig> PanelButtonConfiguration(int button) override;
    std::future<bool> SetPanelButtonConfiguration(int button, const CorvaneDevice::PanelButtonConfig& config) override;
#define SYSEX2_DECLARE_CC_PROCESSOR(Reader, Writer, id, input)                               \
    std::future<CorvaneDevice::CCProcessorConfig> Reader(int port, int processor) override; \
    std::future<bool> Writer(int port, int processor, CorvaneDevice::CCProcessorConfig config) override;
    SYSEX2_CC_PROCESSORS(SYSEX2_DECLARE_CC_PROCESSOR)
#undef SYSEX2_DECLARE_CC_PROCESSOR
#define SYSEX2_DECLARE_LIMIT(Name, id) std::future<int> Name() override;
    SYSEX2_MIDI_PROCESSING_LIMITS(SYSEX2_DECLARE_LIMIT)
#undef SYSEX2_DECLARE_LIMIT
#define SYSEX2_DECLARE_OPERATOR_RECORD(Reader, Writer, Record, table, id) \
    std::future<CorvaneDevice::Record> Reader(int op) override;          \
    std::future<bool> Writer(int op, CorvaneDevice::Record record) override;
    SYSEX2_AMP_OPERATOR_RECORDS(SYSEX2_DECLARE_OPERATOR_RECORD)
#undef SYSEX2_DECLARE_OPERATOR_RECORD
#define SYSEX2_DECLARE_OPERATOR_2X8(Reader, Writer, table, id, secondId)  \
    std::future<CorvaneDevice::AMPOp2x8> Reader(int op, int which) override; \
    std::future<bool> Writer(int op, int which, CorvaneDevice::AMPOp2x8 settings) override;
    SYSEX2_AMP_OPERATOR_2X8(SYSEX2_DECLARE_OPERATOR_2X8)
#undef SYSEX2_DECLARE_OPERATOR_2X8
    std::future<std::vector<int>> AMPLookupTableGet(int table, int which) override;
    // More than lookupTableCapacity entries, or one outside 0 to 127, is refused.
    std::future<bool> AMPLookupTableSet(int table, int which, std::vector<int> values) override;
#define SYSEX2_DECLARE_ALGORITHM(Reader, Writer, id, input) \
    std::future<int> Reader(int port) override;             \
    std::future<bool> Writer(int port, int algorithm) override;
    SYSEX2_AMP_ALGORITHMS(SYSEX2_DECLARE_ALGORITHM)
#undef SYSEX2_DECLARE_ALGORITHM

    // The most entries one lookup-table parameter carries: a value block
    // holds at most 125 bytes, less its count, the parameter's length and id,
    // and the table's leading byte.
    static constexpr size_t lookupTableCapacity = 121;
    // How long an algorithm write waits for its port side's features.
    static constexpr auto algorithmFeatureWait = std::chrono::seconds(1);

    // The shared algorithm write (MidiProcessing.h) sends as the device does.
    friend std::future<bool> ampAlgorithmSet(SysEx2Device* device, int port, unsigned char parameter, int value,
                                             bool input);

    // The bytes of one parameter of the reply to request (empty when the
    // reply holds values but not this one), decoded by decode. Defined in
    // MidiProcessing.h.
    template <typename T>
    std::future<T> askParameter(const std::shared_ptr<SysEx2Message>& request, uint8_t parameter,
                                std::function<T(const std::vector<uint8_t>&)> decode, const char* operation);
    // Writes exactly these features of one port side and waits at most
    // deadline; true once the interface acknowledged.
    bool featuresWritten(int port, bool input, std::vector<CorvaneDevice::PortFeatures> features,
                         std::chrono::milliseconds deadline);
    // A value's bytes as 7-bit digits, most significant first; 0 when empty.
    static int digitsOf(const std::vector<uint8_t>& bytes);

    // ---- Audio: sample rate, clock, mute, channels, mixer, meters, headphones, automation ----
    // A number that its field cannot carry (a port, channel or index outside
    // 0 to 127, a code or value outside its byte) is refused: an ERROR line,
    // nothing sent, false from a setter and a broken promise from a getter.
#define SYSEX2_DECLARE_AUDIO_INFO(Getter, Setter, parameter, argument, offset, save) \
    std::future<int> Getter() override;                                              \
    std::future<bool> Setter(int value) override;
    SYSEX2_AUDIO_INFO(SYSEX2_DECLARE_AUDIO_INFO)
#undef SYSEX2_DECLARE_AUDIO_INFO
    std::future<int> AudioGlobalMute() override;
    std::future<bool> SetAudioGlobalMute(int value) override;
#define SYSEX2_DECLARE_FIXED_ANSWER(Name, Result, Params, Args, answer, says) std::future<Result> Name Params override;
    SYSEX2_FIXED_ANSWERS(SYSEX2_DECLARE_FIXED_ANSWER)
#undef SYSEX2_DECLARE_FIXED_ANSWER
#define SYSEX2_DECLARE_CHANNEL_READ(Name, Result, field) \
    std::future<Result> Name(int portId, int isOutput, int channel) override;
#define SYSEX2_DECLARE_CHANNEL_FLAG(Name, tag) \
    std::future<bool> Name(int portId, int isOutput, int channel, bool on) override;
    SYSEX2_CHANNEL_SETTING_READS(SYSEX2_DECLARE_CHANNEL_READ)
    SYSEX2_CHANNEL_FLAG_WRITES(SYSEX2_DECLARE_CHANNEL_FLAG)
#undef SYSEX2_DECLARE_CHANNEL_READ
#undef SYSEX2_DECLARE_CHANNEL_FLAG
    std::future<bool> SetVolumeLevel(int portId, int isOutput, int channel, double level) override;
#define SYSEX2_DECLARE_MIXER_READ(Name, Result, field) std::future<Result> Name(int, int, int mixerInput) override;
#define SYSEX2_DECLARE_MIXER_FLAG(Name, tag) std::future<bool> Name(int, int, int mixerInput, bool on) override;
    SYSEX2_MIXER_INPUT_READS(SYSEX2_DECLARE_MIXER_READ)
    SYSEX2_MIXER_INPUT_FLAG_WRITES(SYSEX2_DECLARE_MIXER_FLAG)
#undef SYSEX2_DECLARE_MIXER_READ
#undef SYSEX2_DECLARE_MIXER_FLAG
    std::future<bool> SetMixerInputLevel(int, int, int mixerInput, double level) override;
    std::future<bool> SetMixerInputPan(int, int, int mixerInput, int pan) override;
    std::future<double> MixerOutputLevel(int) override;
    std::future<bool> SetMixerOutputLevel(int, double level) override;
    std::future<bool> MixerOutputMuteStatus(int output) override;
    std::future<bool> SetMixerOutputMuteStatus(int output, bool mute) override;
    // The audio port that carries the mixer: 5 on the model sound-kc, else 4
    // (also while the model text is unknown after 500 ms).
    int mixerPortId();
    std::future<std::vector<double>> AudioPortSourceMeters(int port) override;
    std::future<std::vector<double>> AudioPortDestinationMeters(int port) override;
    std::future<std::vector<double>> GetMixerMeters(int) override;
    void SetMeterNotifications(bool on) override;
    std::future<std::vector<double>> DestinationMetersHelper(int port, int output);
    std::future<std::vector<double>> SourceMetersHelper(int port, int output);
    void handleMeterNotification(const std::shared_ptr<SysEx2Message>& message);
    std::optional<std::vector<double>> cachedMeters(int port, int parameter, int output);
    std::future<CorvaneDevice::AudioAutomationControlEntry> GetAudioAutomationControlEntry(int index) override;
    std::future<bool> SetAudioAutomationControlEntry(int index, CorvaneDevice::AudioAutomationControlEntry entry) override;
    std::future<bool> AudioAutomationControlAssignCommand(int index) override;
    std::future<int> HeadphoneSetupStatus() override;
    std::future<bool> SetupHeadphones() override;
    std::future<bool> SetupOutputs() override;
    std::future<std::vector<uint8_t>> HeadphoneGetHelper(int channel);
    std::future<bool> HeadphoneSetHelper(int channel, int source, int sourceChannel);
    std::future<bool> HeadphoneUnlinkHelper();
    std::future<CorvaneDevice::AudioChannelDataEntry> AudioChannelData(int portId, int channel) override;
    std::future<CorvaneDevice::AudioChannelDataMap> AudioMultiChannelData(int portId, std::vector<int> channels) override;
    std::future<CorvaneDevice::AudioChannelsDataEntry> AudioChannelsData(int portId, int count) override;

    // ---- Notifications ----
    unsigned int RegisterNotifications(std::vector<unsigned char> topic,
                                       std::function<void(std::shared_ptr<SysEx2Message>)> handler);
    void UnregisterNotifications(std::vector<unsigned char> topic, unsigned int notificationId);
    void SetFailoverNotifications(bool on) override;
    void SetProgramNotifications(bool on) override;
    void handleFailoverNotification(const std::shared_ptr<SysEx2Message>& message);
    void handleProgramNotification(const std::shared_ptr<SysEx2Message>& message);

    ParameterCache& parameterCache() { return cache; }

    // The values last notified (-1: nothing notified while subscribed).
    std::atomic<int32_t> notifiedFailoverArmed{-1};
    std::atomic<int32_t> notifiedFailoverAlarm{-1};
    std::atomic<int32_t> notifiedPresetNumber{-1};

    // ---- Presets and scenes ----
    std::future<int> PresetNumber() override;
    std::future<std::string> PresetName() override;
    std::future<std::string> PresetName(int preset) override;
    // Names with bytes of 0x80 or more, or longer than 122 bytes, are refused
    // (false); the interface judges the rest.
    std::future<bool> SetPresetName(std::string name) override;
    std::future<int> GetScene() override;
    std::future<bool> SetScene(int scene) override;
    std::future<bool> SaveCurrentScene() override;

    // ---- Save and restore ----
#define SYSEX2_DECLARE_PRESET_COMMAND(Name, id) void Name(unsigned char preset) override;
    SYSEX2_PRESET_COMMANDS(SYSEX2_DECLARE_PRESET_COMMAND)
#undef SYSEX2_DECLARE_PRESET_COMMAND
    void RestoreGlobal() override;

    // ---- Preset backup and restore ----
    // Asks for a dump of every preset (0) or of one (1 to 127) and writes it
    // to path once every message is in; true once the interface accepted the
    // request. The file is replaced only by a complete dump (the outcome is
    // logged). A number outside 0 to 127, or a transfer of this device still
    // running, gives false and nothing is sent.
    std::future<bool> BackupPresets(int preset, std::string path) override;
    // Sends the messages of a backup file back, each after the answer to the
    // previous one; true once the first is answered. A file that is not a
    // backup of this interface is refused whole (false, nothing sent).
    std::future<bool> RestorePresets(std::string path) override;
    void setPresetTransferSettings(PresetTransferSettings settings);
    void setBulkRoute(std::shared_ptr<BulkRoute> route);
    // Whether a backup or restore of this device is still running.
    bool presetTransferRunning();

    // ---- Failover ----
    // A flag reader or writer waits this long for each of its requests.
    static constexpr auto failoverFlagsWait = std::chrono::milliseconds(500);
    std::future<bool> FailoverArmed() override;
    std::future<bool> SetFailoverArmed(bool armed) override;
    std::future<bool> FailoverAlarm() override;
    std::future<bool> ClearFailoverAlarm() override;
    std::future<int> FailoverMode() override;
    std::future<bool> SetFailoverMode(int mode) override;
    std::future<int> FailoverFlags();
    std::future<bool> SetFailoverFlags(int flags);
#define SYSEX2_DECLARE_FAILOVER_FLAG(Reader, Writer, bit) \
    std::future<bool> Reader() override;                  \
    std::future<bool> Writer(bool on) override;
    SYSEX2_FAILOVER_FLAGS(SYSEX2_DECLARE_FAILOVER_FLAG)
#undef SYSEX2_DECLARE_FAILOVER_FLAG

    // ---- Control events ----
    std::future<CorvaneDevice::SystemEventBlock> ControlEvent(int port) override;
    std::future<bool> SetControlEvent(int port, CorvaneDevice::SystemEventBlock block) override;
    // Writes the two records of one scene in the layout of model.
    std::future<bool> SetControlEventHelper(int port, int scene, CorvaneDevice::SystemEventBlock block,
                                            const std::string& model);

    // ---- Triggers ----
    // A trigger setter waits this long for the trigger it changes.
    static constexpr auto triggerReadWait = std::chrono::milliseconds(500);
    std::future<int> TriggerMode() override;
    std::future<bool> SetTriggerMode(int mode) override;
#define SYSEX2_DECLARE_TRIGGER_FIELD(Getter, Setter, parameter, field, minimum, maximum) \
    std::future<int> Getter() override;                                                  \
    std::future<bool> Setter(int value) override;
    SYSEX2_TRIGGER_FIELDS(SYSEX2_DECLARE_TRIGGER_FIELD)
#undef SYSEX2_DECLARE_TRIGGER_FIELD
    // The trigger (parameter 22 audio, 23 MIDI) as last read or written.
    SystemEvent lastTrigger(unsigned char id);

protected:
    using ReplyHandler = std::function<void(const std::shared_ptr<SysEx2Message>&)>;

    // Queues one request; the reply, re-read as a second-generation message,
    // goes to onReply on the receiving thread.
    void sendRequest(const std::shared_ptr<SysEx2Message>& request, ReplyHandler onReply,
                     std::optional<uint32_t> transactionId = std::nullopt);

    // The request pattern for a value: decode's result settles the future; no
    // result leaves it to end in a broken promise.
    template <typename T>
    std::future<T> ask(const std::shared_ptr<SysEx2Message>& request,
                       std::function<std::optional<T>(const std::shared_ptr<SysEx2Message>&)> decode);

    // The request pattern for a write: true exactly for an Ack without error.
    // A refusal is logged under the operation's name. With saveAfter the
    // interface is asked to save its settings once the answer is in.
    std::future<bool> write(const std::shared_ptr<SysEx2Message>& request, const char* operation, bool saveAfter);

    // A SetCmdVal request holding one command (entry 0).
    static std::shared_ptr<SysEx2Message> makeCommand(uint16_t commandId, std::vector<uint8_t> data);

    // A request of the hardware-information kind with its argument block.
    static std::shared_ptr<SysEx2Message> makeHardwareRequest(int opcode, SXHardwareInfo::HWPortType kind, unsigned char index,
                                                             unsigned char subIndex);

    // Logs "<operation> get a response with wrong response type" with the opcode.
    static void logWrongResponse(const char* operation, int opcode);

    // One setting of one audio channel (AudioRequests.h). No arguments: the
    // numbers were refused, nothing is sent.
    template <typename T>
    std::future<T> readChannelSetting(std::optional<std::map<int, uint8_t>> arguments, uint8_t parameter,
                                      T (*field)(const ChannelSettings&));
    std::future<bool> writeChannelSetting(std::optional<std::map<int, uint8_t>> arguments, uint8_t parameter,
                                          std::optional<std::vector<uint8_t>> entry, const char* operation);
    // One meter query (parameter 8 or 9) of a port, and of a mixer output
    // when output > 0.
    std::future<std::vector<double>> meterQuery(int port, int output, uint8_t parameter, const char* operation);
    // The source (or destination) meters of a port, from the meter cache
    // while notifications are on and it holds them, else asked.
    std::future<std::vector<double>> portMeters(int port, bool sourceSide);
    // Writes one audio-information parameter as one byte (0 to 127).
    std::future<bool> writeAudioInfo(uint8_t parameter, int argument, long long value, bool saveAfter,
                                     const char* operation);

private:
    template <typename T>
    std::future<T> askDeviceInfo(unsigned char id, bool cacheAllowed,
                                 std::function<std::optional<T>(const SysEx2Message&, bool& remember)> decode,
                                 T defaultValue,
                                 const char* operation);
    std::future<bool> controlFlag(int control, int bit);
    bool portHas(int port, int presenceMask);
    std::future<std::vector<CorvaneDevice::ChannelFilters>> readChannelFilters(int port, int channel, unsigned char id,
                                                                               const char* operation);
    std::future<std::vector<CorvaneDevice::SystemFilters>> readSystemFilters(int port, unsigned char id,
                                                                             const char* operation);
    std::future<bool> writeFilterValue(int port, int channel, bool inputSide, unsigned char id,
                                       std::vector<uint8_t> value, const char* operation);
    std::future<CorvaneDevice::ChannelRemap> readRemap(int port, int channel, unsigned char id, const char* operation);
    std::future<bool> writeRemap(int port, int channel, bool inputSide, unsigned char id,
                                 const CorvaneDevice::ChannelRemap& table, const char* operation);
    std::future<bool> writePortValue(int port, unsigned char id, std::vector<uint8_t> value, const char* operation);
    std::future<bool> copyReserveValue(int port, unsigned char id, std::future<int> value, const char* operation);
    std::future<bool> copyReserveValue(int port, unsigned char id, std::future<std::string> value,
                                       const char* operation);
    // The reservation written parameter by parameter, each write awaited;
    // every value is fetched and checked before the first write.
    bool reserveParameterByParameter(int port, int hostDevice, int reservePortNumber, bool setSerialNumber);
    static uint8_t featureByte(const std::vector<CorvaneDevice::PortFeatures>& flags);
    std::future<bool> writeFeatureFlags(int port, unsigned char id,
                                        const std::vector<CorvaneDevice::PortFeatures>& flags, const char* operation);
    std::future<std::vector<CorvaneDevice::PortFeatures>> readFeatureFlags(int port, unsigned char id,
                                                                           const char* operation);
    static void checkPortText(const std::string& text);
    uint32_t takeNotificationId();
    void switchNotifications(bool on, NotificationSubscription& subscription, const std::vector<unsigned char>& topic,
                             void (SysEx2Device::*handler)(const std::shared_ptr<SysEx2Message>&),
                             const char* subscribedText, const char* unsubscribedText,
                             std::function<void()> forgetNotified);

    // Members in the order the device's neighbours expect them.
    ParameterCache cache;

    std::mutex meterMutex;
    std::map<std::tuple<int, int, int>, std::vector<double>> meterValues;

    NotificationSubscription meterSubscription;
    NotificationSubscription failoverSubscription;
    NotificationSubscription programSubscription;

    // Trigger and preset backup state of the preset and failover operations.
    int lastTriggerSettings = 0;

    // Preset backup and restore: one transfer at a time, ended by its
    // watcher thread (which also writes the backup file, away from the
    // thread that delivers messages under the device manager's lock).
    // Makes transfer, set up by its caller, this device's running one and
    // starts its watcher; false when a transfer still runs or the device is
    // closing. A transfer whose watcher cannot start has failed on return.
    bool startPresetTransfer(const std::shared_ptr<PresetTransfer>& transfer, std::future<bool>& result);
    void watchPresetTransfer(std::shared_ptr<PresetTransfer> transfer);
    void concludePresetTransfer(const std::shared_ptr<PresetTransfer>& transfer, bool& fileReplaced);
    void finishPresetTransfer(const std::shared_ptr<PresetTransfer>& transfer, PresetTransfer::Phase phase,
                              std::string failure);
    void onDumpRequestReply(const std::shared_ptr<PresetTransfer>& transfer,
                            const std::shared_ptr<SysEx2Message>& reply);
    void onBulkMessage(const std::shared_ptr<PresetTransfer>& transfer, int sequence,
                       const std::shared_ptr<SysExMessage>& message);
    void sendBulkTransferAck(const std::shared_ptr<PresetTransfer>& transfer, int sequence, bool final);
    void sendNextBulkTransferMessage(const std::shared_ptr<PresetTransfer>& transfer,
                                     const std::shared_ptr<SysExMessage>& answer);
    std::optional<std::string> checkRestoreRuns(const std::vector<std::vector<uint8_t>>& runs);
    std::mutex transferStartMutex; // serialises the start of transfers
    std::mutex transferMutex;
    std::condition_variable transferWake;
    std::shared_ptr<PresetTransfer> presetTransfer;
    bool transferActive = false;
    bool transfersStopping = false;
    std::thread transferWatcher;
    PresetTransferSettings transferSettings;
    std::shared_ptr<BulkRoute> bulkRoute;

    // 0 until portGroupCount has a count the interface stated.
    std::atomic<int> portGroups{0};
    // The port count portGroupCount last got from the interface (0: none yet).
    std::atomic<int> portCountSeen{0};

    // Notification ids this device holds registered; a new registration never
    // gets one of them, even after the process-wide counter has wrapped.
    std::mutex notificationIdsMutex;
    std::set<uint32_t> liveNotificationIds;

    // Held across the read-modify-write of a control input's flag byte, so two
    // concurrent flag changes cannot overwrite each other.
    std::mutex controlFlagsMutex;
    // Held across the read-modify-write of a port side's feature flags.
    std::mutex featureFlagsMutex;

    // Presets, failover and triggers.
    std::future<bool> failoverState(std::atomic<int32_t>& cached, unsigned char id, const char* operation);
    std::future<bool> failoverFlag(int bit);
    std::future<bool> setFailoverFlag(int bit, bool on, const char* operation);
    SystemEvent& triggerRecord(unsigned char id);
    // The trigger of a RetParmVal reply, kept as the device's record (all
    // zero when the reply lacks it; present says which); nothing, logged,
    // for another reply.
    std::optional<SystemEvent> getSystemEventImp(const SysEx2Message& reply, unsigned char id, bool& present);
    std::future<int> triggerField(unsigned char id, int32_t SystemEvent::*field);
    // The trigger as the interface holds it; nothing when its reply lacks it.
    std::future<std::optional<SystemEvent>> readTrigger(unsigned char id);
    std::future<bool> setTriggerField(unsigned char id, int32_t SystemEvent::*field, int value, int minimum,
                                      int maximum, const char* operation);
    // Guards audioTrigger and midiTrigger between callers and the reply thread.
    std::mutex triggerMutex;
    SystemEvent audioTrigger;
    SystemEvent midiTrigger;
    // Held across a trigger's read-modify-write, and across the flags word's.
    std::mutex triggerWriteMutex;
    std::mutex failoverFlagsMutex;
};

template <typename T>
std::future<T> SysEx2Device::ask(const std::shared_ptr<SysEx2Message>& request,
                                 std::function<std::optional<T>(const std::shared_ptr<SysEx2Message>&)> decode)
{
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    sendRequest(request, [promise, decode = std::move(decode)](const std::shared_ptr<SysEx2Message>& reply) {
        if (auto value = decode(reply))
            promise->set_value(std::move(*value));
    });
    return future;
}

} // namespace Corvane
