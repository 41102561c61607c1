/*
 * Builds the device table, pairing each page operation name with the form that serves it. Getters
 * are waiting forms that encode the device's answer at reply [1]. Saves, restores and reboots are
 * unanswered commands, and four firmware rows go to the firmware operations. Preset numbers pass
 * through Preset or PresetByte, so a number outside 0 to 127 ends in a failure line with nothing
 * sent.
 */
#include "api/FirmwareOperations.h"
#include "api/OperationForms.h"
#include "api/Records.h"

// Identity, versions, presets, firmware, reboot, USB host reservation, preset
// backup and panel buttons, in the table's order.

namespace
{

using namespace ApiParam;
using D = CorvaneDevice;

// PresetName is overloaded, so each cast picks one overload as a constant member pointer that the
// forms can take as a template argument. This one takes no argument and serves
// GetCurrentPresetName; the next takes the preset number for GetPresetName.
constexpr auto currentPresetName = static_cast<std::future<std::string> (D::*)()>(&D::PresetName);
constexpr auto presetNameOf = static_cast<std::future<std::string> (D::*)(int)>(&D::PresetName);

using PanelButtonDictionary = RecordOf<PanelButtonConfig, panelButtonFields, newPanelButtonConfig>;

} // namespace

const ApiRowList& deviceApiRows()
{
    // Built once, on the first call, as a function-local static. SetUSBReservation's Fixed<true>
    // has width 0, so the page sends only the three ints. PanelButtonDictionary starts from
    // newPanelButtonConfig, so anything panelButtonFields does not write keeps that start's value.
    static const ApiRowList rows = {
        {"GetSerialNumber", waiting<&D::SerialNumber>},
        {"GetFirmwareVersion", waiting<&D::FirmwareVersion>},
        {"GetHardwareVersion", waiting<&D::HardwareVersion>},
        {"GetFirmwareCapable", waiting<&D::FirmwareCapable>},
        {"GetPresetMax", waiting<&D::PresetMax>},
        {"GetPresetNameMax", waiting<&D::PresetNameMax>},
        {"GetPresetNumber", waiting<&D::PresetNumber>},
        {"SavePreset", unanswered<&D::SavePreset, PresetByte>},
        {"RestorePreset", unanswered<&D::RestorePreset, PresetByte>},
        {"SaveGlobal", unanswered<&D::SaveGlobal>},
        {"RestoreGlobal", unanswered<&D::RestoreGlobal>},
        {"GetPresetName", waiting<presetNameOf, Preset>},
        {"GetIsBootloader", waiting<&D::DevOpMode>},
        {"UpdateFirmware", updateFirmwareOperation},
        {"Reboot", unanswered<&D::RebootApp>},
        {"RebootBL", rebootBootloaderOperation},
        {"GetUSBHostProductName", waiting<&D::USBHostProductName, Int>},
        {"GetUSBHostVendorName", waiting<&D::USBHostVendorName, Int>},
        {"GetUSBReserveVendorName", waiting<&D::USBReserveVendorName, Int>},
        {"GetUSBReserveProductName", waiting<&D::USBReserveProductName, Int>},
        {"GetUSBHostReserve", waiting<&D::USBHostReserve, Int>},
        // The device also records the attached device's serial number.
        {"SetUSBReservation", waiting<&D::SetUSBReservation, Int, Int, Int, Fixed<true>>},
        {"ClearUSBReservation", waiting<&D::ClearUSBReservation, Int>},
        {"SetPresetName", waiting<&D::SetPresetName, String>},
        {"GetProductName", waiting<&D::ProductName>},
        {"FactoryReset", unanswered<&D::EraseRebootApp>},
        {"GetCurrentPresetName", waiting<currentPresetName>},
        {"GetDevName", waiting<&D::DevName>},
        {"SetDevName", waiting<&D::SetDevName, String>},
        {"DownloadFirmware", downloadFirmwareOperation},
        {"LoadLocalFirmware", loadLocalFirmwareOperation},
        // 0 backs up every preset, 1 to 127 that one preset.
        {"BackupPresets", waiting<&D::BackupPresets, Preset, String>},
        {"RestorePresets", waiting<&D::RestorePresets, String>},
        {"GetPanelButtonConfiguration",
         waitingWith<&D::PanelButtonConfiguration, encodeRecord<PanelButtonConfig, panelButtonFields>, Int>},
        {"SetPanelButtonConfiguration", waiting<&D::SetPanelButtonConfiguration, Int, PanelButtonDictionary>},
    };
    return rows;
}
