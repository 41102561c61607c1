/*
 * Builds the tables of API operation cases. Each row made by row names an Ops member, the
 * operation's name, the parameters as the page sends them, the result the call hands back, the
 * expected text of the arguments the call receives and the expected text of the reply. commandRow
 * rows carry only the parameters and the argument text. waitingCases joins the device, audio, MIDI
 * and Ethernet groups into one list, while commandCases and acknowledgedCases each return a list
 * of their own. The group functions sit in the anonymous namespace, so other files reach their
 * rows only through these three functions.
 */
#include "OperationCases.h"

namespace ApiTest
{

namespace
{

using D = CorvaneDevice;
using CF = D::ChannelFilters;
using SF = D::SystemFilters;
using Text = std::string;

// Reply text for button 2, listing momentary, enabled, status, inactiveColor and activeColor in
// that order, matching PanelButtonConfig{true, false, true, 2, 5}.
const char* const panelDictionary =
    "{momentary: true, enabled: false, status: true, inactiveColor: 2, activeColor: 5}";

// Fills the twelve fields of an AMPOp2x8 with 1 to 12, so each number in a reply names the field
// it came from: the match reply shows 1 to 5, while the modify reply skips 3.
AMPOp2x8 numbered2x8()
{
    // Brace order is member order, so lutMatchVal takes the third value, as the match reply's
    // lutMatchVal: 3 shows.
    return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
}

// Indices in the parameters reach the call unchanged as the first numbers of its argument text, as
// with 7 for GetPresetName or 2 for the USB host names.
std::vector<OperationCase> deviceCases()
{
    // The text columns show how values are rendered: DevFirmwareVersion{1, 4, 2, 17} becomes
    // '1.4.2b17', DevHardwareVersion{1, 10} becomes '1.10', DeviceMode::Bootloader becomes true,
    // and an empty name is still a value, ''. SetUSBReservation receives its three numbers
    // followed by true, and path strings reach BackupPresets and RestorePresets quoted. For
    // SetPanelButtonConfiguration, keys the page leaves out of the object reach the call as false
    // or 0, so enabled arrives false and activeColor 0 in the full record.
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

// Several USB rows expect a leading 1 the page never sends: GetUSBDPortCount with no parameters
// reaches its call as "1", and GetUSBHMIDIPortCountIn with 2 reaches it as "1, 2".
std::vector<OperationCase> midiCases()
{
    // Page-side remap object keyed by channel numbers written as strings; SetRemapChannelIn turns
    // {"1": 5, "3": 2} into the argument text {1: 5, 3: 2}.
    const auto remapObject = objectOf({{"1", I(5)}, {"3", I(2)}});
    // A first-generation remap arrives as a filters list plus one channel and reaches the call as
    // "[4, 5] channel 9", though the get rows reply with the same pair as an object.
    const auto sysEx1Remap = objectOf({{"filters", intArray({4, 5})}, {"channel", I(9)}});
    // Listed with channel 3 first, yet GetRemapChannelIn replies {1: 5, 3: 2}, so the reply lists
    // channels in ascending order.
    const D::ChannelRemap remap = {{CF{3}, 2}, {CF{1}, 5}};
    // Filters 4 and 5 with channel 9, which both SysEx1 get rows reply as {filters: [4, 5],
    // channel: 9}.
    const D::ChannelRemapSysEx1 pair = {{CF{4}, CF{5}}, 9};
    // Every field is 0 except channel, the one key SetAMPOpConnection's object supplies, so the
    // fields left out reach the call as 0.
    const char* const zeroConnection = "{algorithmId: 0, flags: 0, inputPin: 0, outputPin: 0, channel: 2, "
                                       "outputOrder: 0, yExit: 0, nExit: 0, mExit: 0}";
    // A double such as 7.5 for ccid1 of SetCCProcessorOut, or 1.5 for flags of
    // SetAMPOpMatchHeader, reaches the call as 0, and so does a bool given as flags to
    // SetAMPOpModifyHeader. In the 2x8 sets, lutMatchVal reaches the call for match but not for
    // modify and minOut for modify but not for match, the same split as the two get replies. Lists
    // such as [3, 1, 3] reach SetPortRoute unchanged, and GetCCProcessorOut passes the index -1 as
    // given.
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

// Each Ethernet row takes the port as its first parameter and passes it first to the call, as 0 or
// 2 here.
std::vector<OperationCase> ethernetCases()
{
    // Address, mask and gateway, which GetEthCurrentIp replies as three separate quoted strings
    // rather than one list.
    const std::vector<std::string> addressing = {"192.168.1.5", "255.255.255.0", "192.168.1.1"};
    // SetEthCurrentIp sends address, mask and gateway as three parameters, and the call receives
    // them gathered into one list after the port; SetEthSesnFlags passes its three bools through
    // in order.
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


// Object keys the page leaves out of a record reach the call as 0 or false, as SetMidiGob with
// only route1 and SetControlEvent with four keys show.
std::vector<OperationCase> audioCases()
{
    using Doubles = std::vector<double>;
    // Reply text for GetMidiGob: four groups of route, type, value and channel, numbered 1 to 16
    // to match gob.
    const char* const gobDictionary =
        "{route1: 1, type1: 2, value1: 3, channel1: 4, route2: 5, type2: 6, value2: 7, channel2: 8, route3: 9, "
        "type3: 10, value3: 11, channel3: 12, route4: 13, type4: 14, value4: 15, channel4: 16}";
    // Reply text for GetControlEvent, in which every number is its position among the values of
    // event.
    const char* const eventDictionary =
        "{port1: 1, port2: 2, port3: 3, port4: 4, failoverArm: 5, failoverAlarmClear: true, presetLoadMode: 6, "
        "presetLoadNumber: 7, sceneChangeMode: 8, sceneChangeNumber: 9, keyboardReportNumber: 10, "
        "mixerChangeMode: 11, mixerChangeNumber: 12, midiPanic: false, midiGobNumber: 13, automation1Mode: 14, "
        "automation1Number: 15, automation2Mode: 16, automation2Number: 17, automation3Mode: 18, "
        "automation3Number: 19, automation4Mode: 20, automation4Number: 21}";
    // Each field holds its position, so the reply text shows which field each key reads.
    const MidiGobBlock gob{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // true and false stand sixth and fourteenth as the record's two bools, and the numbers 1 to 21
    // run around them.
    const SystemEventBlock event{1, 2, 3, 4, 5, true, 6, 7, 8, 9, 10, 11, 12, false, 13, 14, 15, 16, 17, 18, 19, 20,
                                 21};
    // The list {1, 10} comes ninth and 7 last, yet the reply names midiCCID: 7 before
    // midiChannels: [1, 10].
    AudioAutomationControlEntry entry{3, 1, 2, 4, 5, 6, -10, 10, {1, 10}, 7};
    // Whole doubles print without a fraction, so -129.0 replies "-129", and the int 0x8001 replies
    // "32769". GetAudioChannelData cuts the pan -12.7 to -12 and prints its bools as 1 and 0,
    // while GetAudioChannelsData keeps -12.7 and true. Set rows pass values through unchanged, as
    // with the pan -200 and the recovery ports [5, 1, 5]. SetupBase drops its parameter 9, since
    // its expected argument text is empty.
    return {
        row<&Ops::AudioPortSourceMeters>("GetAudioPortSourceMeters", {I(2)}, Doubles{-12.5, -3}, "2",
                                         "[-12.5, -3]"),
        row<&Ops::AudioPortDestinationMeters>("GetAudioPortDestinationMeters", {I(2)}, Doubles{}, "2", "[]"),
        row<&Ops::VolumeLevel>("GetVolumeLevel", {I(1), I(0), I(3)}, -6.5, "1, 0, 3", "-6.5"),
        row<&Ops::SetVolumeLevel>("SetVolumeLevel", {I(1), I(1), I(3), I(-6)}, true, "1, 1, 3, -6", "true"),
        row<&Ops::MuteStatus>("GetMuteStatus", {I(1), I(0), I(3)}, true, "1, 0, 3", "true"),
        row<&Ops::SetMuteStatus>("SetMuteStatus", {I(1), I(0), I(3), B(true)}, true, "1, 0, 3, true", "true"),
        row<&Ops::StereoStatus>("GetStereoStatus", {I(1), I(0), I(3)}, false, "1, 0, 3", "false"),
        row<&Ops::SetStereoStatus>("SetStereoStatus", {I(1), I(0), I(3), B(false)}, false, "1, 0, 3, false", "false"),
        row<&Ops::PhantomPowerStatus>("GetPhantomPowerStatus", {I(1), I(0), I(2)}, true, "1, 0, 2", "true"),
        row<&Ops::SetPhantomPowerStatus>("SetPhantomPowerStatus", {I(1), I(0), I(2), B(true)}, true, "1, 0, 2, true",
                                         "true"),
        row<&Ops::HighImpedanceStatus>("GetHighImpedanceStatus", {I(1), I(0), I(1)}, true, "1, 0, 1", "true"),
        row<&Ops::SetHighImpedanceStatus>("SetHighImpedanceStatus", {I(1), I(0), I(1), B(true)}, true,
                                          "1, 0, 1, true", "true"),
        row<&Ops::AudioBitDepth>("GetAudioBitDepth", {}, 2, "", "2"),
        row<&Ops::SetAudioBitDepth>("SetAudioBitDepth", {I(1)}, true, "1", "true"),
        row<&Ops::AudioSampleRate>("GetAudioSampleRate", {}, 4, "", "4"),
        row<&Ops::SetAudioSampleRate>("SetAudioSampleRate", {I(3)}, true, "3", "true"),
        row<&Ops::AudioClockSource>("GetAudioClockSource", {}, 1, "", "1"),
        row<&Ops::SetAudioClockSource>("SetAudioClockSource", {I(2)}, true, "2", "true"),
        row<&Ops::AudioGlobalMute>("GetAudioGlobalMute", {}, -1, "", "-1"),
        row<&Ops::SetAudioGlobalMute>("SetAudioGlobalMute", {I(1)}, false, "1", "false"),

        row<&Ops::TriggerMode>("GetTriggerMode", {}, 3, "", "3"),
        row<&Ops::SetTriggerMode>("SetTriggerMode", {I(4)}, true, "4", "true"),
        row<&Ops::AudioTriggerLevel>("GetAudioTriggerLevel", {}, 2, "", "2"),
        row<&Ops::SetAudioTriggerLevel>("SetAudioTriggerLevel", {I(3)}, true, "3", "true"),
        row<&Ops::AudioTriggerChannel>("GetAudioTriggerChannel", {}, 14, "", "14"),
        row<&Ops::SetAudioTriggerChannel>("SetAudioTriggerChannel", {I(1)}, true, "1", "true"),
        row<&Ops::AudioTimeout>("GetAudioTimeout", {}, 16363, "", "16363"),
        row<&Ops::SetAudioTimeout>("SetAudioTimeout", {I(16364)}, false, "16364", "false"),
        row<&Ops::MidiTriggerLevel>("GetMidiTriggerLevel", {}, 1, "", "1"),
        row<&Ops::SetMidiTriggerLevel>("SetMidiTriggerLevel", {I(2)}, true, "2", "true"),
        row<&Ops::MidiTriggerChannel>("GetMidiTriggerChannel", {}, 16, "", "16"),
        row<&Ops::SetMidiTriggerChannel>("SetMidiTriggerChannel", {I(10)}, true, "10", "true"),
        row<&Ops::MidiTimeout>("GetMidiTimeout", {}, 500, "", "500"),
        row<&Ops::SetMidiTimeout>("SetMidiTimeout", {I(0)}, false, "0", "false"),
        row<&Ops::MidiRecoveryMode>("GetMidiRecoveryMode", {}, true, "", "true"),
        row<&Ops::SetMidiRecoveryMode>("SetMidiRecoveryMode", {B(true)}, true, "true", "true"),
        row<&Ops::RecoveryFlags>("GetRecoveryFlags", {}, 5, "", "5"),
        row<&Ops::SetRecoveryFlags>("SetRecoveryFlags", {I(6)}, true, "6", "true"),
        row<&Ops::RecoveryChannels>("GetRecoveryChannels", {}, 0x8001, "", "32769"),
        row<&Ops::SetRecoveryChannels>("SetRecoveryChannels", {I(3)}, true, "3", "true"),
        row<&Ops::RecoveryPorts>("GetRecoveryPorts", {}, std::vector<int>{1, 5}, "", "[1, 5]"),
        row<&Ops::SetRecoveryPorts>("SetRecoveryPorts", {intArray({5, 1, 5})}, true, "[5, 1, 5]", "true"),

        row<&Ops::FailoverAlarm>("GetFailoverAlarm", {}, true, "", "true"),
        row<&Ops::ClearFailoverAlarm>("ClearFailoverAlarm", {}, true, "", "true"),
        row<&Ops::FailoverArmed>("GetFailoverArmed", {}, true, "", "true"),
        row<&Ops::SetFailoverArmed>("SetFailoverArmed", {B(true)}, true, "true", "true"),
        row<&Ops::SaveCurrentScene>("SaveCurrentScene", {}, false, "", "false"),
        row<&Ops::GetScene>("GetScene", {}, 2, "", "2"),
        row<&Ops::SetScene>("SetScene", {I(3)}, true, "3", "true"),
        row<&Ops::AutoRoute>("AutoRoute", {}, true, "", "true"),
        row<&Ops::AutoArm>("GetAutoArm", {}, true, "", "true"),
        row<&Ops::SetAutoArm>("SetAutoArm", {B(false)}, true, "false", "true"),
        row<&Ops::AutoSwitchScene>("GetAutoSwitchScene", {}, false, "", "false"),
        row<&Ops::SetAutoSwitchScene>("SetAutoSwitchScene", {B(true)}, true, "true", "true"),

        row<&Ops::MixerInputLevel>("GetMixerInputLevel", {I(2), I(2), I(3)}, -0.25, "2, 2, 3", "-0.25"),
        row<&Ops::SetMixerInputLevel>("SetMixerInputLevel", {I(1), I(1), I(3), I(10)}, true, "1, 1, 3, 10", "true"),
        row<&Ops::MixerInputMute>("GetMixerInputMute", {I(1), I(1), I(3)}, true, "1, 1, 3", "true"),
        row<&Ops::SetMixerInputMute>("SetMixerInputMute", {I(1), I(1), I(3), B(true)}, true, "1, 1, 3, true",
                                     "true"),
        row<&Ops::MixerInputStereo>("GetMixerInputStereo", {I(1), I(2), I(3)}, true, "1, 2, 3", "true"),
        row<&Ops::SetMixerInputStereo>("SetMixerInputStereo", {I(1), I(2), I(3), B(false)}, true, "1, 2, 3, false",
                                       "true"),
        row<&Ops::MixerInputSolo>("GetMixerInputSolo", {I(1), I(2), I(4)}, false, "1, 2, 4", "false"),
        row<&Ops::SetMixerInputSolo>("SetMixerInputSolo", {I(1), I(2), I(4), B(true)}, true, "1, 2, 4, true",
                                     "true"),
        row<&Ops::MixerInputPan>("GetMixerInputPan", {I(1), I(1), I(2)}, -64, "1, 1, 2", "-64"),
        row<&Ops::SetMixerInputPan>("SetMixerInputPan", {I(1), I(1), I(2), I(-200)}, true, "1, 1, 2, -200", "true"),
        row<&Ops::MixerOutputMuteStatus>("GetMixerOutputMute", {I(2)}, true, "2", "true"),
        row<&Ops::SetMixerOutputMuteStatus>("SetMixerOutputMute", {I(2), B(true)}, true, "2, true", "true"),
        row<&Ops::MixerOutputLevel>("GetMixerOutputLevel", {I(2)}, -129.0, "2", "-129"),
        row<&Ops::SetMixerOutputLevel>("SetMixerOutputLevel", {I(2), I(-20)}, true, "2, -20", "true"),
        row<&Ops::GetMixerMeterValue>("GetMixerMeterValue", {I(1), I(2), I(1)}, Doubles{}, "1, 2, 1", "[]"),
        row<&Ops::GetMixerMeters>("GetMixerMeters", {I(1)}, Doubles{-1.5, 0}, "1", "[-1.5, 0]"),

        row<&Ops::HeadphoneSetupStatus>("GetHeadphoneSetupStatus", {}, 3, "", "3"),
        row<&Ops::SetupBase>("SetupBase", {I(9)}, true, "", "true"),
        row<&Ops::SetupHeadphones>("SetupHeadphones", {}, true, "", "true"),
        row<&Ops::SetupOutputs>("SetupOutputs", {}, false, "", "false"),
        row<&Ops::VantorMode>("GetVantorMode", {}, -1, "", "-1"),
        row<&Ops::SetupVantorBase>("SetupVantorBase", {}, true, "", "true"),
        row<&Ops::SetupVantorMode>("SetupVantorMode", {I(2)}, true, "2", "true"),
        row<&Ops::PellinMode>("GetPellinMode", {}, 4, "", "4"),
        row<&Ops::SetupPellinBase>("SetupPellinBase", {}, true, "", "true"),
        row<&Ops::SetupPellinMode>("SetupPellinMode", {I(9)}, false, "9", "false"),

        row<&Ops::ControlMomentary>("GetControlMomentary", {I(2)}, true, "2", "true"),
        row<&Ops::SetControlMomentary>("SetControlMomentary", {I(2), B(true)}, true, "2, true", "true"),
        row<&Ops::ControlInvert>("GetControlInvert", {I(2)}, false, "2", "false"),
        row<&Ops::SetControlInvert>("SetControlInvert", {I(2), B(false)}, true, "2, false", "true"),
        row<&Ops::ControlInput>("GetControlInput", {I(3)}, true, "3", "true"),
        row<&Ops::SetControlInput>("SetControlInput", {I(3), B(true)}, true, "3, true", "true"),
        row<&Ops::ControlEnable>("GetControlEnable", {I(3)}, true, "3", "true"),
        row<&Ops::SetControlEnable>("SetControlEnable", {I(3), B(true)}, false, "3, true", "false"),
        row<&Ops::ControlState>("GetControlState", {I(4)}, true, "4", "true"),

        row<&Ops::FailoverMode>("GetFailoverMode", {}, 2, "", "2"),
        row<&Ops::SetFailoverMode>("SetFailoverMode", {I(1)}, true, "1", "true"),
        row<&Ops::FailoverMidiPanic>("GetFailoverMidiPanic", {}, true, "", "true"),
        row<&Ops::SetFailoverMidiPanic>("SetFailoverMidiPanic", {B(true)}, true, "true", "true"),
        row<&Ops::FailoverClearAlarm>("GetFailoverClearAlarm", {}, false, "", "false"),
        row<&Ops::SetFailoverClearAlarm>("SetFailoverClearAlarm", {B(false)}, true, "false", "true"),

        row<&Ops::AudioChannelData>("GetAudioChannelData", {I(1), I(2)},
                                    AudioChannelDataEntry{-3.5, true, -12.7, false, true}, "1, 2",
                                    "{level: -3.5, mute: 1, pan: -12, solo: 0, stereo: 1}"),
        row<&Ops::AudioChannelsData>("GetAudioChannelsData", {I(1), I(2)},
                                     AudioChannelsDataEntry{{-3.5, 0}, {true, false}, {-12.7, 12.7}, {false, true},
                                                            {true, true}},
                                     "1, 2",
                                     "{levels: [-3.5, 0], mutes: [true, false], pans: [-12.7, 12.7], "
                                     "solos: [false, true], stereos: [true, true]}"),

        row<&Ops::AudioAutomationControlAssignCommand>("AudioAutomationControlAssignCommand", {I(3)}, true, "3",
                                                       "true"),
        row<&Ops::GetAudioAutomationControlEntry>(
            "GetAudioAutomationControlEntry", {I(3)}, entry, "3",
            "{acaid: 3, audioPortId: 1, destination: 2, audioChannel: 4, audioSrcChannel: 5, audioControlId: 6, "
            "audioControlMin: -10, audioControlMax: 10, midiCCID: 7, midiChannels: [1, 10]}"),
        // The entry is chosen by parameter 0; the record's own number goes along as the page gave it.
        row<&Ops::SetAudioAutomationControlEntry>(
            "SetAudioAutomationControlEntry",
            {I(2), objectOf({{"acaid", I(7)}, {"audioChannel", I(4)}, {"midiCCID", I(74)},
                             {"midiChannels", intArray({1, 10})}})},
            true,
            "2, {acaid: 7, audioPortId: 0, destination: 0, audioChannel: 4, audioSrcChannel: 0, audioControlId: 0, "
            "audioControlMin: 0, audioControlMax: 0, midiCCID: 74, midiChannels: [1, 10]}",
            "true"),
        row<&Ops::MidiGob>("GetMidiGob", {I(1)}, gob, "1", gobDictionary),
        row<&Ops::SetMidiGob>("SetMidiGob", {I(1), objectOf({{"route1", I(3)}})}, true,
                              "1, {route1: 3, type1: 0, value1: 0, channel1: 0, route2: 0, type2: 0, value2: 0, "
                              "channel2: 0, route3: 0, type3: 0, value3: 0, channel3: 0, route4: 0, type4: 0, "
                              "value4: 0, channel4: 0}",
                              "true"),
        row<&Ops::ControlEvent>("GetControlEvent", {I(5)}, event, "5", eventDictionary),
        row<&Ops::SetupKeyboardGroups>("SetupKeyboardGroups", {I(1)}, true, "1", "true"),
        row<&Ops::SetUSBHID>("SetUSBHID", {I(2), B(true)}, true, "2, true", "true"),
        // A switch of a record is a bool: 1 is not true here.
        row<&Ops::SetControlEvent>("SetControlEvent",
                                   {I(5), objectOf({{"port2", I(1)}, {"midiPanic", I(1)},
                                                    {"failoverAlarmClear", B(true)}, {"automation4Number", I(9)}})},
                                   true,
                                   "5, {port1: 0, port2: 1, port3: 0, port4: 0, failoverArm: 0, "
                                   "failoverAlarmClear: true, presetLoadMode: 0, presetLoadNumber: 0, "
                                   "sceneChangeMode: 0, sceneChangeNumber: 0, keyboardReportNumber: 0, "
                                   "mixerChangeMode: 0, mixerChangeNumber: 0, midiPanic: false, midiGobNumber: 0, "
                                   "automation1Mode: 0, automation1Number: 0, automation2Mode: 0, "
                                   "automation2Number: 0, automation3Mode: 0, automation3Number: 0, "
                                   "automation4Mode: 0, automation4Number: 9}",
                                   "true"),
    };
}

} // namespace

// Joins the groups in the order device, audio, MIDI, Ethernet; each group function builds a new
// vector on every call.
std::vector<OperationCase> waitingCases()
{
    // Device rows come first, so their positions in the joined list match their positions in
    // deviceCases.
    std::vector<OperationCase> cases = deviceCases();
    // The braced list holds copies of the three vectors, and they live until the loop ends, so
    // each insert reads from a live vector.
    for (auto&& group : {audioCases(), midiCases(), ethernetCases()})
        cases.insert(cases.end(), group.begin(), group.end());
    return cases;
}

// These rows carry no result or reply text, only the parameters and the argument text the call
// must receive, such as 127 for RestorePreset and the quoted path for UpdateFirmware.
std::vector<OperationCase> commandCases()
{
    // API names need not match Ops members: Reboot reaches RebootApp and FactoryReset reaches
    // EraseRebootApp.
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

// The notification switches use the same commandRow shape but are returned as a list of their own;
// each bool reaches its call as sent.
std::vector<OperationCase> acknowledgedCases()
{
    // SetProgramNotifications is sent false, so the three rows cover both bool values.
    return {
        commandRow<&Ops::SetMeterNotifications>("SetMeterNotifications", {B(true)}, "true"),
        commandRow<&Ops::SetFailoverNotifications>("SetFailoverNotifications", {B(true)}, "true"),
        commandRow<&Ops::SetProgramNotifications>("SetProgramNotifications", {B(false)}, "false"),
    };
}

} // namespace ApiTest
