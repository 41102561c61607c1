#include "api/AudioParameters.h"
#include "api/AudioReplyEncoders.h"
#include "api/OperationForms.h"

// The audio, mixer, trigger, recovery, failover, scene, control, automation,
// MIDI group and control-event operations, in the table's order.
//
// Levels go to the device as whole dB (a fractional one rounded); switches
// are read as a bool or the 0 or 1 the page gets back from the channel data.
// The setters whose default could do harm (failover arming, the recovery
// ports, the control flags) refuse a missing or mistyped parameter with false
// instead of sending the default.

namespace
{

using namespace ApiParam;
using D = CorvaneDevice;

} // namespace

const ApiRowList& audioApiRows()
{
    static const ApiRowList rows = {
        {"GetAudioPortSourceMeters", waiting<&D::AudioPortSourceMeters, Int>},
        {"GetAudioPortDestinationMeters", waiting<&D::AudioPortDestinationMeters, Int>},
        // Notification switches: the page is told true at once.
        {"SetMeterNotifications", acknowledged<&D::SetMeterNotifications, Switch>},
        {"SetFailoverNotifications", acknowledged<&D::SetFailoverNotifications, Switch>},
        {"SetProgramNotifications", acknowledged<&D::SetProgramNotifications, Switch>},

        // Channel selector: port, side (0 input, else output), channel.
        {"GetVolumeLevel", waiting<&D::VolumeLevel, Int, Int, Int>},
        {"SetVolumeLevel", waiting<&D::SetVolumeLevel, Int, Int, Int, Level>},
        {"GetMuteStatus", waiting<&D::MuteStatus, Int, Int, Int>},
        {"SetMuteStatus", waiting<&D::SetMuteStatus, Int, Int, Int, Switch>},
        {"GetStereoStatus", waiting<&D::StereoStatus, Int, Int, Int>},
        {"SetStereoStatus", waiting<&D::SetStereoStatus, Int, Int, Int, Switch>},
        {"GetPhantomPowerStatus", waiting<&D::PhantomPowerStatus, Int, Int, Int>},
        {"SetPhantomPowerStatus", waiting<&D::SetPhantomPowerStatus, Int, Int, Int, Switch>},
        {"GetHighImpedanceStatus", waiting<&D::HighImpedanceStatus, Int, Int, Int>},
        {"SetHighImpedanceStatus", waiting<&D::SetHighImpedanceStatus, Int, Int, Int, Switch>},
        {"GetAudioBitDepth", waiting<&D::AudioBitDepth>},
        {"SetAudioBitDepth", waiting<&D::SetAudioBitDepth, Int>},
        {"GetAudioSampleRate", waiting<&D::AudioSampleRate>},
        {"SetAudioSampleRate", waiting<&D::SetAudioSampleRate, Int>},
        {"GetAudioClockSource", waiting<&D::AudioClockSource>},
        {"SetAudioClockSource", waiting<&D::SetAudioClockSource, Int>},
        {"GetAudioGlobalMute", waiting<&D::AudioGlobalMute>},
        {"SetAudioGlobalMute", waiting<&D::SetAudioGlobalMute, Int>},

        {"GetTriggerMode", waiting<&D::TriggerMode>},
        {"SetTriggerMode", waiting<&D::SetTriggerMode, Int>},
        {"GetAudioTriggerLevel", waiting<&D::AudioTriggerLevel>},
        {"SetAudioTriggerLevel", waiting<&D::SetAudioTriggerLevel, Int>},
        {"GetAudioTriggerChannel", waiting<&D::AudioTriggerChannel>},
        {"SetAudioTriggerChannel", waiting<&D::SetAudioTriggerChannel, Int>},
        {"GetAudioTimeout", waiting<&D::AudioTimeout>},
        {"SetAudioTimeout", waiting<&D::SetAudioTimeout, Int>},
        {"GetMidiTriggerLevel", waiting<&D::MidiTriggerLevel>},
        {"SetMidiTriggerLevel", waiting<&D::SetMidiTriggerLevel, Int>},
        {"GetMidiTriggerChannel", waiting<&D::MidiTriggerChannel>},
        {"SetMidiTriggerChannel", waiting<&D::SetMidiTriggerChannel, Int>},
        {"GetMidiTimeout", waiting<&D::MidiTimeout>},
        {"SetMidiTimeout", waiting<&D::SetMidiTimeout, Int>},
        {"GetMidiRecoveryMode", waiting<&D::MidiRecoveryMode>},
        {"SetMidiRecoveryMode", waiting<&D::SetMidiRecoveryMode, Switch>},
        {"GetRecoveryFlags", waiting<&D::RecoveryFlags>},
        {"SetRecoveryFlags", waiting<&D::SetRecoveryFlags, Int>},
        {"GetRecoveryChannels", waiting<&D::RecoveryChannels>},
        {"SetRecoveryChannels", waiting<&D::SetRecoveryChannels, Int>},
        {"GetRecoveryPorts", waiting<&D::RecoveryPorts>},
        // An empty array clears every recovery port.
        {"SetRecoveryPorts", waiting<&D::SetRecoveryPorts, RequiredIntList>},

        {"GetFailoverAlarm", waiting<&D::FailoverAlarm>},
        {"ClearFailoverAlarm", waiting<&D::ClearFailoverAlarm>},
        {"GetFailoverArmed", waiting<&D::FailoverArmed>},
        {"SetFailoverArmed", waiting<&D::SetFailoverArmed, RequiredSwitch>},
        {"SaveCurrentScene", waiting<&D::SaveCurrentScene>},
        {"GetScene", waiting<&D::GetScene>},
        {"SetScene", waiting<&D::SetScene, Int>},
        {"AutoRoute", waiting<&D::AutoRoute>},
        {"GetAutoArm", waiting<&D::AutoArm>},
        {"SetAutoArm", waiting<&D::SetAutoArm, Switch>},
        {"GetAutoSwitchScene", waiting<&D::AutoSwitchScene>},
        {"SetAutoSwitchScene", waiting<&D::SetAutoSwitchScene, Switch>},

        // Mixer address: port, mixer output, mixer input.
        {"GetMixerInputLevel", waiting<&D::MixerInputLevel, Int, Int, Int>},
        {"SetMixerInputLevel", waiting<&D::SetMixerInputLevel, Int, Int, Int, Level>},
        {"GetMixerInputMute", waiting<&D::MixerInputMute, Int, Int, Int>},
        {"SetMixerInputMute", waiting<&D::SetMixerInputMute, Int, Int, Int, Switch>},
        {"GetMixerInputStereo", waiting<&D::MixerInputStereo, Int, Int, Int>},
        {"SetMixerInputStereo", waiting<&D::SetMixerInputStereo, Int, Int, Int, Switch>},
        {"GetMixerInputSolo", waiting<&D::MixerInputSolo, Int, Int, Int>},
        {"SetMixerInputSolo", waiting<&D::SetMixerInputSolo, Int, Int, Int, Switch>},
        {"GetMixerInputPan", waiting<&D::MixerInputPan, Int, Int, Int>},
        {"SetMixerInputPan", waiting<&D::SetMixerInputPan, Int, Int, Int, Int>},
        {"GetMixerOutputMute", waiting<&D::MixerOutputMuteStatus, Int>},
        {"SetMixerOutputMute", waiting<&D::SetMixerOutputMuteStatus, Int, Switch>},
        {"GetMixerOutputLevel", waiting<&D::MixerOutputLevel, Int>},
        {"SetMixerOutputLevel", waiting<&D::SetMixerOutputLevel, Int, Level>},
        {"GetMixerMeterValue", waiting<&D::GetMixerMeterValue, Int, Int, Int>},
        {"GetMixerMeters", waiting<&D::GetMixerMeters, Int>},

        // Layouts: the device operations do their own requests and waits.
        {"GetHeadphoneSetupStatus", waiting<&D::HeadphoneSetupStatus>},
        {"SetupBase", waiting<&D::SetupBase>},
        {"SetupHeadphones", waiting<&D::SetupHeadphones>},
        {"SetupOutputs", waiting<&D::SetupOutputs>},
        {"GetVantorMode", waiting<&D::VantorMode>},
        {"SetupVantorBase", waiting<&D::SetupVantorBase>},
        {"SetupVantorMode", waiting<&D::SetupVantorMode, Int>},
        {"GetPellinMode", waiting<&D::PellinMode>},
        {"SetupPellinBase", waiting<&D::SetupPellinBase>},
        {"SetupPellinMode", waiting<&D::SetupPellinMode, Int>},
        // Resets every port's routes, filters and remaps; the device waits
        // for its own requests, the page gets no value.
        {"ClearAll", unanswered<&D::ClearAll>},

        {"GetControlMomentary", waiting<&D::ControlMomentary, Int>},
        {"SetControlMomentary", waiting<&D::SetControlMomentary, RequiredInt, RequiredSwitch>},
        {"GetControlInvert", waiting<&D::ControlInvert, Int>},
        {"SetControlInvert", waiting<&D::SetControlInvert, RequiredInt, RequiredSwitch>},
        {"GetControlInput", waiting<&D::ControlInput, Int>},
        {"SetControlInput", waiting<&D::SetControlInput, RequiredInt, RequiredSwitch>},
        {"GetControlEnable", waiting<&D::ControlEnable, Int>},
        {"SetControlEnable", waiting<&D::SetControlEnable, RequiredInt, RequiredSwitch>},
        {"GetControlState", waiting<&D::ControlState, Int>},

        {"GetFailoverMode", waiting<&D::FailoverMode>},
        {"SetFailoverMode", waiting<&D::SetFailoverMode, Int>},
        {"GetFailoverMidiPanic", waiting<&D::FailoverMidiPanic>},
        {"SetFailoverMidiPanic", waiting<&D::SetFailoverMidiPanic, Switch>},
        {"GetFailoverClearAlarm", waiting<&D::FailoverClearAlarm>},
        {"SetFailoverClearAlarm", waiting<&D::SetFailoverClearAlarm, Switch>},

        // Input channels of the port: one channel, or channels 1 to count.
        {"GetAudioChannelData", waitingWith<&D::AudioChannelData, encodeChannelData, Int, Int>},
        {"GetAudioChannelsData", waitingWith<&D::AudioChannelsData, encodeChannelsData, Int, Int>},

        {"AudioAutomationControlAssignCommand", waiting<&D::AudioAutomationControlAssignCommand, Int>},
        {"GetAudioAutomationControlEntry", waitingWith<&D::GetAudioAutomationControlEntry, encodeAutomationEntry, Int>},
        // Parameter 0 chooses the entry; the record's own number is not sent.
        {"SetAudioAutomationControlEntry", waiting<&D::SetAudioAutomationControlEntry, Int, AutomationEntry>},
        {"GetMidiGob", waitingWith<&D::MidiGob, encodeRecord<MidiGobBlock, midiGobFields>, Int>},
        {"SetMidiGob", waiting<&D::SetMidiGob, Int, Dictionary<MidiGobBlock, midiGobFields>>},
        // Ports below 5 are external ports, from 5 on the buttons.
        {"GetControlEvent", waitingWith<&D::ControlEvent, encodeRecord<SystemEventBlock, systemEventFields>, Int>},
        {"SetupKeyboardGroups", waiting<&D::SetupKeyboardGroups, Int>},
        {"SetUSBHID", waiting<&D::SetUSBHID, Int, Switch>},
        {"SetControlEvent", waiting<&D::SetControlEvent, Int, Dictionary<SystemEventBlock, systemEventFields>>},
    };
    return rows;
}
