#include "OperationCases.h"

namespace ApiTest
{

namespace
{

using D = CorvaneDevice;
using CF = D::ChannelFilters;
using SF = D::SystemFilters;
using Text = std::string;

const char* const panelDictionary =
    "{momentary: true, enabled: false, status: true, inactiveColor: 2, activeColor: 5}";

AMPOp2x8 numbered2x8()
{
    return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
}

std::vector<OperationCase> deviceCases()
{
    return {
        row<&Ops::SerialNumber>("GetSerialNumber", {}, Text("ABC"), "", "'ABC'"),
        row<&Ops::FirmwareVersion>("GetFirmwareVersion", {}, D::DevFirmwareVersion{1, 4, 2, 17}, "", "'1.4.2b17'"),
        row<&Ops::HardwareVersion>("GetHardwareVersion", {}, D::DevHardwareVersion{1, 10}, "", "'1.10'"),
        row<&Ops::FirmwareCapable>("GetFirmwareCapable", {}, true, "", "true"),
        row<&Ops::PresetMax>("GetPresetMax", {}, 64, "", "64"),
        row<&Ops::PresetNameMax>("GetPresetNameMax", {}, 16, "", "16"),
        row<&Ops::PresetNumber>("GetPresetNumber", {}, 5, "", "5"),
        row<&Ops::PresetNameOf>("GetPresetName", {I(7)}, Text("Lead"), "7", "'Lead'"),
        row<&Ops::DevOpMode>("GetIsBootloader", {}, D::DeviceMode::Bootloader, "", "true"),
        row<&Ops::USBHostProductName>("GetUSBHostProductName", {I(2)}, Text("Keys"), "2", "'Keys'"),
        row<&Ops::USBHostVendorName>("GetUSBHostVendorName", {I(2)}, Text("Maker"), "2", "'Maker'"),
        row<&Ops::USBReserveVendorName>("GetUSBReserveVendorName", {I(2)}, Text("RV"), "2", "'RV'"),
        row<&Ops::USBReserveProductName>("GetUSBReserveProductName", {I(2)}, Text("RP"), "2", "'RP'"),
        row<&Ops::USBHostReserve>("GetUSBHostReserve", {I(1)}, true, "1", "true"),
        row<&Ops::SetUSBReservation>("SetUSBReservation", {I(2), I(1), I(3)}, true, "2, 1, 3, true", "true"),
        row<&Ops::ClearUSBReservation>("ClearUSBReservation", {I(2)}, false, "2", "false"),
        row<&Ops::SetPresetName>("SetPresetName", {S("Pad")}, true, "'Pad'", "true"),
        row<&Ops::ProductName>("GetProductName", {}, Text("Box"), "", "'Box'"),
        row<&Ops::PresetName>("GetCurrentPresetName", {}, Text("Now"), "", "'Now'"),
        row<&Ops::DevName>("GetDevName", {}, Text(""), "", "''"),
        row<&Ops::SetDevName>("SetDevName", {S("Stage")}, true, "'Stage'", "true"),
        row<&Ops::BackupPresets>("BackupPresets", {I(4), S("/b/x.syx")}, true, "4, '/b/x.syx'", "true"),
        row<&Ops::RestorePresets>("RestorePresets", {S("/b/x.syx")}, true, "'/b/x.syx'", "true"),
        row<&Ops::PanelButtonConfiguration>("GetPanelButtonConfiguration", {I(2)},
                                            PanelButtonConfig{true, false, true, 2, 5}, "2", panelDictionary),
        row<&Ops::SetPanelButtonConfiguration>(
            "SetPanelButtonConfiguration",
            {I(2), objectOf({{"momentary", B(true)}, {"status", B(true)}, {"inactiveColor", I(3)}})}, true,
            "2, {momentary: true, enabled: false, status: false, inactiveColor: 3, activeColor: 0}", "true"),
    };
}

std::vector<OperationCase> midiCases()
{
    const auto remapObject = objectOf({{"1", I(5)}, {"3", I(2)}});
    const auto sysEx1Remap = objectOf({{"filters", intArray({4, 5})}, {"channel", I(9)}});
    const D::ChannelRemap remap = {{CF{3}, 2}, {CF{1}, 5}};
    const D::ChannelRemapSysEx1 pair = {{CF{4}, CF{5}}, 9};
    const char* const zeroConnection = "{algorithmId: 0, flags: 0, inputPin: 0, outputPin: 0, channel: 2, "
                                       "outputOrder: 0, yExit: 0, nExit: 0, mExit: 0}";
    return {
        row<&Ops::PortCount>("GetPortCount", {}, 8, "", "8"),
        row<&Ops::PortType>("GetPortType", {I(3)}, 2, "3", "2"),
        row<&Ops::PortHasInput>("GetPortHasInput", {I(3)}, true, "3", "true"),
        row<&Ops::PortHasOutput>("GetPortHasOutput", {I(3)}, false, "3", "false"),
        row<&Ops::PortNameIn>("GetPortNameIn", {I(3)}, Text("In 3"), "3", "'In 3'"),
        row<&Ops::PortNameOut>("GetPortNameOut", {I(3)}, Text("Out 3"), "3", "'Out 3'"),
        row<&Ops::SetPortName>("SetPortName", {I(3), S("Synth")}, true, "3, 'Synth'", "true"),
        row<&Ops::PortConnectFlags>("GetPortConnectFlags", {I(3)}, 5, "3", "5"),

        row<&Ops::FilterChannelIn>("GetFilterChannelIn", {I(1), I(2)}, std::vector<CF>{CF{1}, CF{3}}, "1, 2",
                                   "[1, 3]"),
        row<&Ops::SetFilterChannelIn>("SetFilterChannelIn", {I(1), I(2), intArray({1, 3})}, true, "1, 2, [1, 3]",
                                      "true"),
        row<&Ops::FilterChannelOut>("GetFilterChannelOut", {I(1), I(2)}, std::vector<CF>{CF{7}}, "1, 2", "[7]"),
        row<&Ops::SetFilterChannelOut>("SetFilterChannelOut", {I(1), I(2), intArray({})}, true, "1, 2, []", "true"),
        row<&Ops::FilterSystemIn>("GetFilterSystemIn", {I(1)}, std::vector<SF>{SF{0}, SF{9}}, "1", "[0, 9]"),
        row<&Ops::SetFilterSystemIn>("SetFilterSystemIn", {I(1), intArray({0, 9})}, true, "1, [0, 9]", "true"),
        row<&Ops::FilterSystemOut>("GetFilterSystemOut", {I(1)}, std::vector<SF>{}, "1", "[]"),
        row<&Ops::SetFilterSystemOut>("SetFilterSystemOut", {I(1), intArray({15})}, false, "1, [15]", "false"),
        row<&Ops::RemapChannelIn>("GetRemapChannelIn", {I(1), I(2)}, remap, "1, 2", "{1: 5, 3: 2}"),
        row<&Ops::SetRemapChannelIn>("SetRemapChannelIn", {I(1), I(2), remapObject}, true, "1, 2, {1: 5, 3: 2}",
                                     "true"),
        row<&Ops::RemapChannelOut>("GetRemapChannelOut", {I(1), I(2)}, D::ChannelRemap{}, "1, 2", "{}"),
        row<&Ops::SetRemapChannelOut>("SetRemapChannelOut", {I(1), I(2), remapObject}, true, "1, 2, {1: 5, 3: 2}",
                                      "true"),
        row<&Ops::RemapChannelInSysEx1>("GetRemapChannelInSysEx1", {I(1), I(2)}, pair, "1, 2",
                                        "{filters: [4, 5], channel: 9}"),
        row<&Ops::SetRemapChannelInSysEx1>("SetRemapChannelInSysEx1", {I(1), I(2), sysEx1Remap}, true,
                                           "1, 2, [4, 5] channel 9", "true"),
        row<&Ops::RemapChannelOutSysEx1>("GetRemapChannelOutSysEx1", {I(1), I(2)}, pair, "1, 2",
                                         "{filters: [4, 5], channel: 9}"),
        row<&Ops::SetRemapChannelOutSysEx1>("SetRemapChannelOutSysEx1", {I(1), I(2), sysEx1Remap}, true,
                                            "1, 2, [4, 5] channel 9", "true"),

        row<&Ops::GetPortRoute>("GetPortRoute", {I(2)}, std::vector<int>{3, 1, 3}, "2", "[3, 1, 3]"),
        row<&Ops::SetPortRoute>("SetPortRoute", {I(2), intArray({3, 1, 3})}, true, "2, [3, 1, 3]", "true"),

        row<&Ops::USBHMIDIPortCount>("GetUSBHMIDIPortCount", {}, 4, "1", "4"),
        row<&Ops::USBHMIDIPortCountIn>("GetUSBHMIDIPortCountIn", {I(2)}, 2, "1, 2", "2"),
        row<&Ops::USBHMIDIPortCountOut>("GetUSBHMIDIPortCountOut", {I(2)}, 3, "1, 2", "3"),
        row<&Ops::USBHMIDIVName>("GetUSBHMIDIVName", {I(2)}, Text("Vendor"), "1, 2", "'Vendor'"),
        row<&Ops::USBHMIDIPName>("GetUSBHMIDIPName", {I(2)}, Text("Pads"), "1, 2", "'Pads'"),
        row<&Ops::USBReservePortNumber>("GetUSBReservePortNumber", {I(3)}, 6, "3", "6"),
        row<&Ops::USBHostPortNumber>("GetUSBHostPortNumber", {I(3)}, 7, "3", "7"),
        row<&Ops::USBDPortCount>("GetUSBDPortCount", {}, 2, "1", "2"),
        row<&Ops::USBDJackNumber>("GetUSBDJackNumber", {I(3)}, 4, "3", "4"),
        row<&Ops::USBHostSerialNumber>("GetUSBHostSerialNumber", {I(3)}, Text(""), "3", "''"),
        row<&Ops::USBReserveSerialNumber>("GetUSBReserveSerialNumber", {I(3)}, Text("S1"), "3", "'S1'"),
        row<&Ops::USBHMIDISerialNum>("GetUSBHMIDISerialNum", {I(2)}, Text("S2"), "1, 2", "'S2'"),
        row<&Ops::DevMIDIPortInfo>("GetDevMIDIPortInfo", {}, 9, "", "9"),

        row<&Ops::CCProcessorMax>("GetCCProcessorMax", {}, 4, "", "4"),
        row<&Ops::CCProcessorIn>("GetCCProcessorIn", {I(1), I(0)}, CCProcessorConfig{2, 127, 7, 10}, "1, 0",
                                 "{mode: 2, channelMask: 127, ccid1: 7, ccid2: 10}"),
        row<&Ops::CCProcessorOut>("GetCCProcessorOut", {I(1), I(-1)}, CCProcessorConfig{1, 2, 3, 4}, "1, -1",
                                  "{mode: 1, channelMask: 2, ccid1: 3, ccid2: 4}"),
        row<&Ops::SetCCProcessorIn>("SetCCProcessorIn", {I(1), I(0), objectOf({{"mode", I(2)}})}, true,
                                    "1, 0, {mode: 2, channelMask: 0, ccid1: 0, ccid2: 0}", "true"),
        row<&Ops::SetCCProcessorOut>("SetCCProcessorOut",
                                     {I(1), I(0), objectOf({{"ccid2", I(5)}, {"ccid1", doubleValue(7.5)}})}, true,
                                     "1, 0, {mode: 0, channelMask: 0, ccid1: 0, ccid2: 5}", "true"),

        row<&Ops::AMPAlgMax>("GetAMPAlgMax", {}, 8, "", "8"),
        row<&Ops::AMPOpMax>("GetAMPOpMax", {}, 16, "", "16"),
        row<&Ops::AMPOPAMax>("GetAMPOPAMax", {}, 4, "", "4"),
        row<&Ops::AMPLUTMax>("GetAMPLUTMax", {}, 2, "", "2"),
        row<&Ops::AMPAlgorithmInGet>("GetAMPAlgorithmIn", {I(3)}, 1, "3", "1"),
        row<&Ops::AMPAlgorithmOutGet>("GetAMPAlgorithmOut", {I(3)}, 2, "3", "2"),
        row<&Ops::AMPAlgorithmInSet>("SetAMPAlgorithmIn", {I(3), I(2)}, true, "3, 2", "true"),
        row<&Ops::AMPAlgorithmOutSet>("SetAMPAlgorithmOut", {I(3), I(1)}, true, "3, 1", "true"),
        row<&Ops::AMPOpConnectionGet>("GetAMPOpConnection", {I(3)}, AMPOpConnection{1, 2, 3, 4, 5, 6, 7, 8, 9}, "3",
                                      "{algorithmId: 1, flags: 2, inputPin: 3, outputPin: 4, channel: 5, "
                                      "outputOrder: 6, yExit: 7, nExit: 8, mExit: 9}"),
        row<&Ops::AMPOpConnectionSet>("SetAMPOpConnection", {I(3), objectOf({{"channel", I(2)}})}, true,
                                      std::string("3, ") + zeroConnection, "true"),
        row<&Ops::AMPOpMatchHeaderGet>("GetAMPOpMatchHeader", {I(3)}, AMPOpMatchHeader{1, 2, 3}, "3",
                                       "{flags: 1, eventTypeMask: 2, channelMask: 3}"),
        row<&Ops::AMPOpMatchHeaderSet>("SetAMPOpMatchHeader", {I(3), objectOf({{"flags", doubleValue(1.5)},
                                                                               {"channelMask", I(7)}})},
                                       true, "3, {flags: 0, eventTypeMask: 0, channelMask: 7}", "true"),
        row<&Ops::AMPOpModifyHeaderGet>("GetAMPOpModifyHeader", {I(3)}, AMPOpModifyHeader{1, 2, 3, 4, 5}, "3",
                                        "{flags: 1, inEventTypeMask: 2, inChannelMask: 3, outEventType: 4, "
                                        "outChannelMask: 5}"),
        row<&Ops::AMPOpModifyHeaderSet>("SetAMPOpModifyHeader", {I(3), objectOf({{"flags", B(true)},
                                                                                 {"outEventType", I(4)}})},
                                        true,
                                        "3, {flags: 0, inEventTypeMask: 0, inChannelMask: 0, outEventType: 4, "
                                        "outChannelMask: 0}",
                                        "true"),
        row<&Ops::AMPOpMatch2x8Get>("GetAMPOpMatch2x8", {I(3), I(1)}, numbered2x8(), "3, 1",
                                    "{flags: 1, lutId: 2, lutMatchVal: 3, minIn: 4, maxIn: 5}"),
        row<&Ops::AMPOpMatch2x8Set>(
            "SetAMPOpMatch2x8", {I(3), I(1), objectOf({{"lutMatchVal", I(5)}, {"minOut", I(9)}})}, true,
            "3, 1, {flags: 0, lutId: 0, lutMatchVal: 5, minIn: 0, maxIn: 0, minOut: 0, maxOut: 0, "
            "minDefaultMode: 0, minDefaultVal: 0, maxDefaultMode: 0, maxDefaultVal: 0, modifyDefaultVal: 0}",
            "true"),
        row<&Ops::AMPOpModify2x8Get>("GetAMPOpModify2x8", {I(3), I(0)}, numbered2x8(), "3, 0",
                                     "{flags: 1, lutId: 2, minIn: 4, maxIn: 5, minOut: 6, maxOut: 7, "
                                     "minDefaultMode: 8, minDefaultVal: 9, maxDefaultMode: 10, maxDefaultVal: 11, "
                                     "modifyDefaultVal: 12}"),
        row<&Ops::AMPOpModify2x8Set>(
            "SetAMPOpModify2x8", {I(3), I(0), objectOf({{"lutMatchVal", I(5)}, {"minOut", I(9)}})}, true,
            "3, 0, {flags: 0, lutId: 0, lutMatchVal: 0, minIn: 0, maxIn: 0, minOut: 9, maxOut: 0, "
            "minDefaultMode: 0, minDefaultVal: 0, maxDefaultMode: 0, maxDefaultVal: 0, modifyDefaultVal: 0}",
            "true"),
        row<&Ops::AMPLookupTableGet>("GetAMPLookupTable", {I(0), I(1)}, std::vector<int>{4, 5, 6}, "0, 1",
                                     "[4, 5, 6]"),
        row<&Ops::AMPLookupTableSet>("SetAMPLookupTable", {I(0), I(1), intArray({4, 5, 6})}, true,
                                     "0, 1, [4, 5, 6]", "true"),
    };
}

std::vector<OperationCase> ethernetCases()
{
    const std::vector<std::string> addressing = {"192.168.1.5", "255.255.255.0", "192.168.1.1"};
    return {
        row<&Ops::EthDynamicAddressing>("GetEthDynamicAddressing", {I(0)}, true, "0", "true"),
        row<&Ops::EthCurrentIp>("GetEthCurrentIp", {I(0)}, addressing, "0",
                                "'192.168.1.5', '255.255.255.0', '192.168.1.1'"),
        row<&Ops::SetEthDynamicAddressing>("SetEthDynamicAddressing", {I(0), B(false)}, true, "0, false", "true"),
        row<&Ops::SetEthStaticIP>("SetEthCurrentIp", {I(0), S("10.0.0.9"), S("255.0.0.0"), S("10.0.0.1")}, true,
                                  "0, ['10.0.0.9', '255.0.0.0', '10.0.0.1']", "true"),
        row<&Ops::EthSesnFlags>("GetEthSesnFlags", {I(2)}, 5, "2", "5"),
        row<&Ops::SetEthSesnFlags>("SetEthSesnFlags", {I(2), B(true), B(false), B(true)}, true,
                                   "2, true, false, true", "true"),
        row<&Ops::EthIPAddressR>("GetEthIPAddressR", {I(2)}, Text("10.0.0.2"), "2", "'10.0.0.2'"),
        row<&Ops::SetEthIPAddressR>("SetEthIPAddressR", {I(2), S("10.0.0.3")}, true, "2, '10.0.0.3'", "true"),
        row<&Ops::EthPortNumberR>("GetEthPortNumberR", {I(2)}, 5004, "2", "5004"),
        row<&Ops::SetEthPortNumberR>("SetEthPortNumberR", {I(2), I(5006)}, true, "2, 5006", "true"),
        row<&Ops::EthSesnNameR>("GetEthSesnNameR", {I(2)}, Text("Remote"), "2", "'Remote'"),
        row<&Ops::SetEthSesnNameR>("SetEthSesnNameR", {I(2), S("Far")}, true, "2, 'Far'", "true"),
        row<&Ops::EthPortNumber>("GetEthPortNumber", {I(2)}, 5004, "2", "5004"),
        row<&Ops::EthSesnName>("GetEthSesnName", {I(2)}, Text("Stage"), "2", "'Stage'"),
        row<&Ops::SetEthSesnName>("SetEthSesnName", {I(2), S("Booth")}, true, "2, 'Booth'", "true"),
        row<&Ops::EthSesnNameN>("GetEthSesnNameN", {I(2)}, Text("Other"), "2", "'Other'"),
        row<&Ops::EthIPAddressX>("GetEthIPAddressX", {I(2)}, Text("10.0.0.7"), "2", "'10.0.0.7'"),
        row<&Ops::EthPortNumberX>("GetEthPortNumberX", {I(2)}, 5008, "2", "5008"),
        row<&Ops::EthSesnNameX>("GetEthSesnNameX", {I(2)}, Text("Seen"), "2", "'Seen'"),
    };
}

} // namespace

std::vector<OperationCase> waitingCases()
{
    std::vector<OperationCase> cases = deviceCases();
    for (auto&& group : {midiCases(), ethernetCases()})
        cases.insert(cases.end(), group.begin(), group.end());
    return cases;
}

std::vector<OperationCase> commandCases()
{
    return {
        commandRow<&Ops::SavePreset>("SavePreset", {I(3)}, "3"),
        commandRow<&Ops::RestorePreset>("RestorePreset", {I(127)}, "127"),
        commandRow<&Ops::SaveGlobal>("SaveGlobal", {}, ""),
        commandRow<&Ops::RestoreGlobal>("RestoreGlobal", {}, ""),
        commandRow<&Ops::RebootApp>("Reboot", {}, ""),
        commandRow<&Ops::RebootBL>("RebootBL", {}, ""),
        commandRow<&Ops::EraseRebootApp>("FactoryReset", {}, ""),
        commandRow<&Ops::UpdateFirmware>("UpdateFirmware", {S("/fw/unit.mid")}, "'/fw/unit.mid'"),
        commandRow<&Ops::ClearAll>("ClearAll", {}, ""),
    };
}

std::vector<OperationCase> acknowledgedCases()
{
    return {
        commandRow<&Ops::SetMeterNotifications>("SetMeterNotifications", {B(true)}, "true"),
        commandRow<&Ops::SetFailoverNotifications>("SetFailoverNotifications", {B(true)}, "true"),
        commandRow<&Ops::SetProgramNotifications>("SetProgramNotifications", {B(false)}, "false"),
    };
}

} // namespace ApiTest
