/*
 * Checks the four operation tables against fixed name lists. Each table's row list must name every
 * expected operation exactly once and in the listed order, its built map must hold the same
 * function pointers under the same names, and no name may appear in two tables. A separate test
 * checks that the audio rows follow the page's order, and another that FindApiFunction matches
 * names exactly and reaches every table.
 */
#include "api/ApiFunction.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <string>
#include <vector>

namespace
{

using Names = std::vector<std::string>;

// The device table's 35 operations, in the order its rows must appear.
const Names expectedDeviceNames = {
    "GetSerialNumber", "GetFirmwareVersion", "GetHardwareVersion", "GetFirmwareCapable", "GetPresetMax",
    "GetPresetNameMax", "GetPresetNumber", "SavePreset", "RestorePreset", "SaveGlobal", "RestoreGlobal",
    "GetPresetName", "GetIsBootloader", "UpdateFirmware", "Reboot", "RebootBL", "GetUSBHostProductName",
    "GetUSBHostVendorName", "GetUSBReserveVendorName", "GetUSBReserveProductName", "GetUSBHostReserve",
    "SetUSBReservation", "ClearUSBReservation", "SetPresetName", "GetProductName", "FactoryReset",
    "GetCurrentPresetName", "GetDevName", "SetDevName", "DownloadFirmware", "LoadLocalFirmware", "BackupPresets",
    "RestorePresets", "GetPanelButtonConfiguration", "SetPanelButtonConfiguration"};

// The midi table's 64 operations, in row order.
const Names expectedMidiNames = {
    "GetPortCount", "GetPortType", "GetPortHasInput", "GetPortHasOutput", "GetPortNameIn", "GetPortNameOut",
    "SetPortName", "GetPortConnectFlags", "GetFilterChannelIn", "SetFilterChannelIn", "GetFilterChannelOut",
    "SetFilterChannelOut", "GetFilterSystemIn", "SetFilterSystemIn", "GetFilterSystemOut", "SetFilterSystemOut",
    "GetRemapChannelIn", "SetRemapChannelIn", "GetRemapChannelOut", "SetRemapChannelOut",
    "GetRemapChannelInSysEx1", "SetRemapChannelInSysEx1", "GetRemapChannelOutSysEx1", "SetRemapChannelOutSysEx1",
    "GetPortRoute", "SetPortRoute", "GetUSBHMIDIPortCount", "GetUSBHMIDIPortCountIn", "GetUSBHMIDIPortCountOut",
    "GetUSBHMIDIVName", "GetUSBHMIDIPName", "GetUSBReservePortNumber", "GetUSBHostPortNumber", "GetUSBDPortCount",
    "GetUSBDJackNumber", "GetUSBHostSerialNumber", "GetUSBReserveSerialNumber", "GetUSBHMIDISerialNum",
    "GetDevMIDIPortInfo", "GetCCProcessorMax", "GetCCProcessorIn", "GetCCProcessorOut", "SetCCProcessorIn",
    "SetCCProcessorOut", "GetAMPAlgMax", "GetAMPOpMax", "GetAMPOPAMax", "GetAMPLUTMax", "GetAMPAlgorithmIn",
    "GetAMPAlgorithmOut", "SetAMPAlgorithmIn", "SetAMPAlgorithmOut", "GetAMPOpConnection", "SetAMPOpConnection",
    "GetAMPOpMatchHeader", "SetAMPOpMatchHeader", "GetAMPOpModifyHeader", "SetAMPOpModifyHeader",
    "GetAMPOpMatch2x8", "SetAMPOpMatch2x8", "GetAMPOpModify2x8", "SetAMPOpModify2x8", "GetAMPLookupTable",
    "SetAMPLookupTable"};

// The ethernet table's 19 operations, in row order.
const Names expectedEthernetNames = {
    "GetEthDynamicAddressing", "GetEthCurrentIp", "SetEthDynamicAddressing", "SetEthCurrentIp", "GetEthSesnFlags",
    "SetEthSesnFlags", "GetEthIPAddressR", "SetEthIPAddressR", "GetEthPortNumberR", "SetEthPortNumberR",
    "GetEthSesnNameR", "SetEthSesnNameR", "GetEthPortNumber", "GetEthSesnName", "SetEthSesnName",
    "GetEthSesnNameN", "GetEthIPAddressX", "GetEthPortNumberX", "GetEthSesnNameX"};

// The audio table's operations in the page's list order.
const Names completeAudioOrder = {
    "GetAudioPortSourceMeters", "GetAudioPortDestinationMeters", "SetMeterNotifications",
    "SetFailoverNotifications", "SetProgramNotifications", "GetVolumeLevel", "SetVolumeLevel", "GetMuteStatus",
    "SetMuteStatus", "GetStereoStatus", "SetStereoStatus", "GetPhantomPowerStatus", "SetPhantomPowerStatus",
    "GetHighImpedanceStatus", "SetHighImpedanceStatus", "GetAudioBitDepth", "SetAudioBitDepth",
    "GetAudioSampleRate", "SetAudioSampleRate", "GetAudioClockSource", "SetAudioClockSource", "GetAudioGlobalMute",
    "SetAudioGlobalMute", "GetTriggerMode", "SetTriggerMode", "GetAudioTriggerLevel", "SetAudioTriggerLevel",
    "GetAudioTriggerChannel", "SetAudioTriggerChannel", "GetAudioTimeout", "SetAudioTimeout", "GetMidiTriggerLevel",
    "SetMidiTriggerLevel", "GetMidiTriggerChannel", "SetMidiTriggerChannel", "GetMidiTimeout", "SetMidiTimeout",
    "GetMidiRecoveryMode", "SetMidiRecoveryMode", "GetRecoveryFlags", "SetRecoveryFlags", "GetRecoveryChannels",
    "SetRecoveryChannels", "GetRecoveryPorts", "SetRecoveryPorts", "GetFailoverAlarm", "ClearFailoverAlarm",
    "GetFailoverArmed", "SetFailoverArmed", "SaveCurrentScene", "GetScene", "SetScene", "AutoRoute", "GetAutoArm",
    "SetAutoArm", "GetAutoSwitchScene", "SetAutoSwitchScene", "GetMixerInputLevel", "SetMixerInputLevel",
    "GetMixerInputMute", "SetMixerInputMute", "GetMixerInputStereo", "SetMixerInputStereo", "GetMixerInputSolo",
    "SetMixerInputSolo", "GetMixerInputPan", "SetMixerInputPan", "GetMixerOutputMute", "SetMixerOutputMute",
    "GetMixerOutputLevel", "SetMixerOutputLevel", "GetMixerMeterValue", "GetMixerMeters", "GetHeadphoneSetupStatus",
    "SetupBase", "SetupHeadphones", "SetupOutputs", "GetVantorMode", "SetupVantorBase", "SetupVantorMode",
    "GetPellinMode", "SetupPellinBase", "SetupPellinMode", "ClearAll", "GetControlMomentary", "SetControlMomentary",
    "GetControlInvert", "SetControlInvert", "GetControlInput", "SetControlInput", "GetControlEnable",
    "SetControlEnable", "GetControlState", "GetFailoverMode", "SetFailoverMode", "GetFailoverMidiPanic",
    "SetFailoverMidiPanic", "GetFailoverClearAlarm", "SetFailoverClearAlarm", "GetAudioChannelData",
    "GetAudioChannelsData", "AudioAutomationControlAssignCommand", "GetAudioAutomationControlEntry",
    "SetAudioAutomationControlEntry", "GetMidiGob", "SetMidiGob", "GetControlEvent", "SetupKeyboardGroups",
    "SetUSBHID", "SetControlEvent"};

// The audio table holds them all.
const Names& expectedAudioNames = completeAudioOrder;

// Reduces a row list to its names, in order, so it can be compared with an expected list.
Names namesOf(const ApiRowList& rows)
{
    Names names;
    for (const auto& row : rows)
        names.emplace_back(row.name);
    return names;
}

} // namespace

TEST(ApiTables, RowsHoldEveryOperationOnceInTableOrder)
{
    // Binds each table's row list, built map and expected names under a label that SCOPED_TRACE
    // adds to any failure.
    struct Case
    {
        const char* table;
        const ApiRowList& rows;
        const ApiTable& built;
        const Names& expected;
    };
    // The cases run in the order device, audio, midi, ethernet, matching the order of the counts
    // summed below.
    const std::vector<Case> cases = {
        {"device", deviceApiRows(), deviceApiFunctions, expectedDeviceNames},
        {"audio", audioApiRows(), audioApiFunctions, expectedAudioNames},
        {"midi", midiApiRows(), midiApiFunctions, expectedMidiNames},
        {"ethernet", ethernetApiRows(), ethernetApiFunctions, expectedEthernetNames},
    };
    // Collects names across all four tables; it ends up smaller than total if any name is
    // repeated.
    std::set<std::string> all;
    std::size_t total = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.table);
        // Comparing whole vectors checks the count, the order and the absence of duplicates within
        // a table in one step.
        EXPECT_EQ(namesOf(c.rows), c.expected);
        // The built map must be exactly as large as the list, so a missing row or an extra entry
        // fails here.
        EXPECT_EQ(c.built.size(), c.expected.size());
        for (const auto& row : c.rows)
        {
            EXPECT_NE(row.function, nullptr) << row.name;
            // ASSERT stops the test when a name is missing, so the at() call below never throws
            // std::out_of_range.
            ASSERT_EQ(c.built.count(row.name), 1u) << row.name;
            // The map must point to the same function as the row, not just some function
            // registered under that name.
            EXPECT_EQ(c.built.at(row.name), row.function) << row.name;
            all.insert(row.name);
        }
        total += c.rows.size();
    }
    // 35 device, 110 audio, 64 midi and 19 ethernet operations; this fixes the counts
    // independently of the lists.
    EXPECT_EQ(total, 35u + 110u + 64u + 19u);
    // A set keeps one copy of each name, so a name shared by two tables makes its size smaller
    // than total.
    EXPECT_EQ(all.size(), total) << "a name occurs in two tables";
}

TEST(ApiTables, AudioRowsKeepTheCompleteTablesOrder)
{
    // The page's list has 110 entries, and the set check below shows that none of them is
    // repeated.
    EXPECT_EQ(completeAudioOrder.size(), 110u);
    EXPECT_EQ(std::set<std::string>(completeAudioOrder.begin(), completeAudioOrder.end()).size(), 110u);
    // Each row stands after the one before it in the page's order.
    auto place = completeAudioOrder.begin();
    // Each search starts just after the previous match, so the rows must be a subsequence of the
    // page's order. A row that comes too early, or appears twice, is not found.
    for (const auto& row : audioApiRows())
    {
        const auto found = std::find(place, completeAudioOrder.end(), std::string(row.name));
        ASSERT_NE(found, completeAudioOrder.end()) << row.name << " is out of order or not an audio operation";
        place = found + 1;
    }
}

TEST(ApiTables, LookupIsExactAndCoversEveryTable)
{
    // Lookup is case-sensitive, does not trim spaces and gives null for the empty name.
    EXPECT_EQ(FindApiFunction("getSerialNumber"), nullptr);
    EXPECT_EQ(FindApiFunction("GetSerialNumber "), nullptr);
    EXPECT_EQ(FindApiFunction(""), nullptr);
    // A hit returns the very pointer stored in the table that holds the name, whichever of the
    // four tables that is.
    EXPECT_EQ(FindApiFunction("GetSerialNumber"), deviceApiFunctions.at("GetSerialNumber"));
    EXPECT_EQ(FindApiFunction("SetAMPLookupTable"), midiApiFunctions.at("SetAMPLookupTable"));
    EXPECT_EQ(FindApiFunction("GetEthSesnNameX"), ethernetApiFunctions.at("GetEthSesnNameX"));
    EXPECT_EQ(FindApiFunction("ClearAll"), audioApiFunctions.at("ClearAll"));
    // The device table must not have been configured with a maximum load factor above 1.
    EXPECT_LE(deviceApiFunctions.max_load_factor(), 1.0f);
}
