#include "api/ApiFunction.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{

using Names = std::vector<std::string>;

const Names expectedDeviceNames = {
    "GetSerialNumber", "GetFirmwareVersion", "GetHardwareVersion", "GetFirmwareCapable", "GetPresetMax",
    "GetPresetNameMax", "GetPresetNumber", "SavePreset", "RestorePreset", "SaveGlobal", "RestoreGlobal",
    "GetPresetName", "GetIsBootloader", "UpdateFirmware", "Reboot", "RebootBL", "GetUSBHostProductName",
    "GetUSBHostVendorName", "GetUSBReserveVendorName", "GetUSBReserveProductName", "GetUSBHostReserve",
    "SetUSBReservation", "ClearUSBReservation", "SetPresetName", "GetProductName", "FactoryReset",
    "GetCurrentPresetName", "GetDevName", "SetDevName", "DownloadFirmware", "LoadLocalFirmware", "BackupPresets",
    "RestorePresets", "GetPanelButtonConfiguration", "SetPanelButtonConfiguration"};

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

const Names expectedEthernetNames = {
    "GetEthDynamicAddressing", "GetEthCurrentIp", "SetEthDynamicAddressing", "SetEthCurrentIp", "GetEthSesnFlags",
    "SetEthSesnFlags", "GetEthIPAddressR", "SetEthIPAddressR", "GetEthPortNumberR", "SetEthPortNumberR",
    "GetEthSesnNameR", "SetEthSesnNameR", "GetEthPortNumber", "GetEthSesnName", "SetEthSesnName",
    "GetEthSesnNameN", "GetEthIPAddressX", "GetEthPortNumberX", "GetEthSesnNameX"};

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
    struct Case
    {
        const char* table;
        const ApiRowList& rows;
        const ApiTable& built;
        const Names& expected;
    };
    const std::vector<Case> cases = {
        {"device", deviceApiRows(), deviceApiFunctions, expectedDeviceNames},
        {"midi", midiApiRows(), midiApiFunctions, expectedMidiNames},
        {"ethernet", ethernetApiRows(), ethernetApiFunctions, expectedEthernetNames},
    };
    std::set<std::string> all;
    std::size_t total = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(namesOf(c.rows), c.expected);
        EXPECT_EQ(c.built.size(), c.expected.size());
        for (const auto& row : c.rows)
        {
            EXPECT_NE(row.function, nullptr) << row.name;
            ASSERT_EQ(c.built.count(row.name), 1u) << row.name;
            EXPECT_EQ(c.built.at(row.name), row.function) << row.name;
            all.insert(row.name);
        }
        total += c.rows.size();
    }
    EXPECT_EQ(total, 35u + 64u + 19u);
    EXPECT_EQ(all.size(), total) << "a name occurs in two tables";
    for (const auto& row : audioApiRows())
        EXPECT_EQ(all.count(row.name), 0u) << row.name;
}

TEST(ApiTables, LookupIsExactAndCoversEveryTable)
{
    EXPECT_EQ(FindApiFunction("getSerialNumber"), nullptr);
    EXPECT_EQ(FindApiFunction("GetSerialNumber "), nullptr);
    EXPECT_EQ(FindApiFunction(""), nullptr);
    EXPECT_EQ(FindApiFunction("GetSerialNumber"), deviceApiFunctions.at("GetSerialNumber"));
    EXPECT_EQ(FindApiFunction("SetAMPLookupTable"), midiApiFunctions.at("SetAMPLookupTable"));
    EXPECT_EQ(FindApiFunction("GetEthSesnNameX"), ethernetApiFunctions.at("GetEthSesnNameX"));
    EXPECT_LE(deviceApiFunctions.max_load_factor(), 1.0f);
}
