#pragma once

#include <array>
#include <string_view>

namespace Corvane
{

// Operations of the device interface that an older interface has no command
// for and that callers must see fail: their futures are ready at once and
// raise the broken-promise error, so a caller cannot mistake a made-up
// value for a setting of the interface. Keys as in CorvaneDeviceOperations.def.
inline constexpr std::array abandonedOperations = std::to_array<std::string_view>({
    // Device information.
    "DeviceInfoString2", "DeviceInfoInt7", "DeviceInfoInt8", "DeviceInfoInt9", "DeviceInfoInt10",
    "DeviceInfoInt11", "DeviceInfoInt12", "DeviceInfoInt13", "DeviceInfoInt14", "DeviceInfoInt15",
    "DeviceInfoInt16", "DeviceInfoInt17", "PresetNameMax", "DeviceInfoInt22", "DeviceInfoInt23",
    "DeviceInfoInt24",
    // Control events and hardware information.
    "ControlEvent", "SetControlEvent", "HardwareInfoString1", "HardwareInfoString2", "HardwareInfoString3",
    "HardwareInfoString4", "USBDInfoInt17", "USBDInfoInt18", "USBDPortCount",
    // Controls.
    "ControlMomentary", "ControlInvert", "ControlInput", "ControlEnable", "ControlState", "SetControlMomentary",
    "SetControlInvert", "SetControlInput", "SetControlEnable",
    // Ports and USB host.
    "MIDIPortNameMax", "PortInfoInt2", "USBHInfoInt32", "USBHInfoInt33", "USBHInfoInt35", "USBHInfoInt36",
    "USBHMIDIPortCountMax", "USBHMIDIInfoInt47", "PortInfoString31", "SetPortInfoString31", "PortInfoInt37",
    // Port feature flags.
    "SetPortFeatureFlagsIn", "SetPortFeatureFlagsOut", "PortFeatureFlagsIn", "PortFeatureFlagsOut",
    // CC processors.
    "CCProcessorIn", "CCProcessorOut", "SetCCProcessorIn", "SetCCProcessorOut", "CCProcessorMax",
    // MIDI processor.
    "AMPOpConnectionGet", "AMPOpConnectionSet", "AMPOpMatchHeaderGet", "AMPOpMatchHeaderSet", "AMPOpMatch2x8Get",
    "AMPOpMatch2x8Set", "AMPOpModifyHeaderGet", "AMPOpModifyHeaderSet", "AMPOpModify2x8Get", "AMPOpModify2x8Set",
    "AMPLookupTableGet", "AMPLookupTableSet", "AMPAlgorithmInGet", "AMPAlgorithmOutGet", "AMPAlgorithmInSet",
    "AMPAlgorithmOutSet", "AMPAlgMax", "AMPOpMax", "AMPOPAMax", "AMPLUTMax",
    // USB reservation.
    "USBReserveVendorID", "USBReserveProductID", "SetUSBHostReserve", "SetUSBReserveVendorID",
    "SetUSBReserveProductID", "SetUSBReserveVendorName", "SetUSBReserveProductName", "SetUSBReserveSerialNumber",
    "SetUSBReservePortNumber",
    // Keyboard groups and USB HID.
    "SetupKeyboardGroups", "SetUSBHID",
    // Presets, automation, channels and panel buttons.
    "BackupPresets", "RestorePresets", "GetAudioAutomationControlEntry", "SetAudioAutomationControlEntry",
    "AudioAutomationControlAssignCommand", "AudioChannelData", "AudioChannelsData", "AudioMultiChannelData",
    "PanelButtonConfiguration", "SetPanelButtonConfiguration",
});

static_assert(abandonedOperations.size() == 95);

constexpr bool isAbandonedOperation(std::string_view key)
{
    for (auto name : abandonedOperations)
        if (name == key)
            return true;
    return false;
}

} // namespace Corvane
