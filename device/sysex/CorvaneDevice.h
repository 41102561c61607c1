#pragma once

#include "device/sysex/ReadyFuture.h"

#include <cstdint>
#include <future>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// The one interface through which the application uses a connected interface
// (a MIDI or audio product) of either protocol generation. Everything above the
// device library holds devices as std::shared_ptr<CorvaneDevice>.
//
// Calling convention: every operation returns at once. A query returns a
// std::future of its result, which becomes ready when the interface has
// answered (or at once when the answer comes from a cache or a fixed value). It
// may never become ready, since nothing below keeps a time-out, so every
// caller bounds its wait. It may also end in std::future_error (broken
// promise) when the device drops the request. A command queues its request and
// returns nothing. Operations may be called on any thread.
//
// The operations themselves are listed once, in order, in
// CorvaneDeviceOperations.def; see there for the row format.
class CorvaneDevice
{
public:
    // A firmware version: shown as "major.minor.patch", with "b<build>"
    // appended for builds other than 0.
    struct DevFirmwareVersion
    {
        uint8_t major = 0;
        uint8_t minor = 0;
        uint8_t patch = 0;
        uint8_t build = 0;

        friend bool operator==(const DevFirmwareVersion&, const DevFirmwareVersion&) = default;
    };

    // A hardware version: shown as "major.minor".
    struct DevHardwareVersion
    {
        uint8_t major = 0;
        uint8_t minor = 0;

        friend bool operator==(const DevHardwareVersion&, const DevHardwareVersion&) = default;
    };

    // What the interface is running. Only a boot loader accepts a firmware upload.
    enum class DeviceMode : int
    {
        Application = 0,
        Bootloader = 1,
    };

    struct PanelButtonConfig
    {
        bool momentary = false;
        bool enabled = false;
        bool status = false;
        int inactiveColor = 0;
        int activeColor = 0;

        friend bool operator==(const PanelButtonConfig&, const PanelButtonConfig&) = default;
    };

    // The actions assigned to one control event.
    struct SystemEventBlock
    {
        int port1 = 0;
        int port2 = 0;
        int port3 = 0;
        int port4 = 0;
        int failoverArm = 0;
        bool failoverAlarmClear = false;
        int presetLoadMode = 0;
        int presetLoadNumber = 0;
        int sceneChangeMode = 0;
        int sceneChangeNumber = 0;
        int keyboardReportNumber = 0;
        int mixerChangeMode = 0;
        int mixerChangeNumber = 0;
        bool midiPanic = false;
        int midiGobNumber = 0;
        int automation1Mode = 0;
        int automation1Number = 0;
        int automation2Mode = 0;
        int automation2Number = 0;
        int automation3Mode = 0;
        int automation3Number = 0;
        int automation4Mode = 0;
        int automation4Number = 0;

        friend bool operator==(const SystemEventBlock&, const SystemEventBlock&) = default;
    };

    // A MIDI group: four entries of route, type, value and channel.
    struct MidiGobBlock
    {
        int route1 = 0;
        int type1 = 0;
        int value1 = 0;
        int channel1 = 0;
        int route2 = 0;
        int type2 = 0;
        int value2 = 0;
        int channel2 = 0;
        int route3 = 0;
        int type3 = 0;
        int value3 = 0;
        int channel3 = 0;
        int route4 = 0;
        int type4 = 0;
        int value4 = 0;
        int channel4 = 0;

        friend bool operator==(const MidiGobBlock&, const MidiGobBlock&) = default;
    };

    struct CCProcessorConfig
    {
        int mode = 0;
        int channelMask = 0;
        int ccid1 = 0;
        int ccid2 = 0;

        friend bool operator==(const CCProcessorConfig&, const CCProcessorConfig&) = default;
    };

    // One operator connection of the MIDI processor.
    struct AMPOpConnection
    {
        int algorithmId = 0;
        int flags = 0;
        int inputPin = 0;
        int outputPin = 0;
        int channel = 0;
        int outputOrder = 0;
        int yExit = 0;
        int nExit = 0;
        int mExit = 0;

        friend bool operator==(const AMPOpConnection&, const AMPOpConnection&) = default;
    };

    struct AMPOpMatchHeader
    {
        int flags = 0;
        int eventTypeMask = 0;
        int channelMask = 0;

        friend bool operator==(const AMPOpMatchHeader&, const AMPOpMatchHeader&) = default;
    };

    struct AMPOpModifyHeader
    {
        int flags = 0;
        int inEventTypeMask = 0;
        int inChannelMask = 0;
        int outEventType = 0;
        int outChannelMask = 0;

        friend bool operator==(const AMPOpModifyHeader&, const AMPOpModifyHeader&) = default;
    };

    // The lookup-table fields of a 2x8 operator. Match operators use flags,
    // lutId, lutMatchVal, minIn and maxIn; modify operators all but lutMatchVal.
    struct AMPOp2x8
    {
        int flags = 0;
        int lutId = 0;
        int lutMatchVal = 0;
        int minIn = 0;
        int maxIn = 0;
        int minOut = 0;
        int maxOut = 0;
        int minDefaultMode = 0;
        int minDefaultVal = 0;
        int maxDefaultMode = 0;
        int maxDefaultVal = 0;
        int modifyDefaultVal = 0;

        friend bool operator==(const AMPOp2x8&, const AMPOp2x8&) = default;
    };

    struct AudioAutomationControlEntry
    {
        int acaid = 0;
        int audioPortId = 0;
        int destination = 0;
        int audioChannel = 0;
        int audioSrcChannel = 0;
        int audioControlId = 0;
        int audioControlMin = 0;
        int audioControlMax = 0;
        std::vector<int> midiChannels;
        int midiCCID = 0;

        friend bool operator==(const AudioAutomationControlEntry&, const AudioAutomationControlEntry&) = default;
    };

    struct AudioChannelDataEntry
    {
        double level = 0.0;
        bool mute = false;
        double pan = 0.0;
        bool solo = false;
        bool stereo = false;

        friend bool operator==(const AudioChannelDataEntry&, const AudioChannelDataEntry&) = default;
    };

    // The settings of AudioChannelDataEntry as parallel lists over channels.
    struct AudioChannelsDataEntry
    {
        std::vector<double> levels;
        std::vector<bool> mutes;
        std::vector<double> pans;
        std::vector<bool> solos;
        std::vector<bool> stereos;

        friend bool operator==(const AudioChannelsDataEntry&, const AudioChannelsDataEntry&) = default;
    };

    // Five texts of an Ethernet port. Neither device class fills or reads them.
    struct EthernetPortConfiguration
    {
        std::string value1;
        std::string value2;
        std::string value3;
        std::string value4;
        std::string value5;

        friend bool operator==(const EthernetPortConfiguration&, const EthernetPortConfiguration&) = default;
    };

    // The three flag enumerations have no named kinds: their values travel as
    // plain numbers between the page and the device, and each value is a bit
    // number. ChannelFilters: bit of the per-channel filter byte (0 to 7) and key
    // of a channel remap. SystemFilters: bit of the 16-bit system filter word
    // (0 to 15). PortFeatures: bit of a port's feature byte (0 to 2 filtering,
    // 3 CC processors, 4 the MIDI processor). The fixed underlying type keeps every such number a valid value.
    enum class ChannelFilters : int
    {
    };
    enum class SystemFilters : int
    {
    };
    enum class PortFeatures : int
    {
    };

    // Result types whose spelling holds a comma, named so that the operation
    // list can pass them through a macro argument.
    using ChannelRemap = std::map<ChannelFilters, int>;
    // The first generation's remap: the message kinds remapped and the channel.
    using ChannelRemapSysEx1 = std::pair<std::vector<ChannelFilters>, int>;
    using AudioChannelDataMap = std::map<int, AudioChannelDataEntry>;

    virtual ~CorvaneDevice() = default;

    // Every operation, in the interface's order. Five of them carry a default
    // body here, kept by the first generation, which lacks them: AudioGlobalMute
    // and SetAudioGlobalMute answer at once with -1 and false, and the three
    // notification switches do nothing. UpdateFirmware is implemented once, by
    // the device base Device.
#define CORVANE_OP(Name, Result, Params, Args) virtual std::future<Result> Name Params = 0;
#define CORVANE_COMMAND(Name, Params, Args) virtual void Name Params = 0;
#define CORVANE_OP_WITH_DEFAULT(Name, Result, Params, Args, Value) \
    virtual std::future<Result> Name Params                          \
    {                                                                \
        (void)std::forward_as_tuple Args;                            \
        return Corvane::makeReadyFuture<Result>(Value);              \
    }
#define CORVANE_COMMAND_WITH_DEFAULT(Name, Params, Args) \
    virtual void Name Params                            \
    {                                                   \
        (void)std::forward_as_tuple Args;               \
    }
#include "device/sysex/CorvaneDeviceOperations.def"

protected:
    CorvaneDevice() = default;
    CorvaneDevice(const CorvaneDevice&) = delete;
    CorvaneDevice& operator=(const CorvaneDevice&) = delete;

};

// Four bytes major, minor, patch, build; any other length gives the zero version.
CorvaneDevice::DevFirmwareVersion firmwareVersionFromBytes(const std::vector<uint8_t>& bytes);

// "1.4.2" for build 0, "1.4.2b7" for build 7: plain decimals, no fill.
std::string firmwareVersionText(const CorvaneDevice::DevFirmwareVersion& v);

// Two bytes major, minor; any other length gives the zero version.
CorvaneDevice::DevHardwareVersion hardwareVersionFromBytes(const std::vector<uint8_t>& bytes);

// "2.1": plain decimals, no fill.
std::string hardwareVersionText(const CorvaneDevice::DevHardwareVersion& v);
