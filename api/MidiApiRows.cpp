/*
 * Builds the MIDI table, pairing each page operation name with a waiting form. Getters encode the
 * device's answer at reply [1], using encodeRecord for the CC processor and MIDI processor
 * records. Setters pass the page's values through parameter types that turn page arrays into flag
 * lists, remap objects into filter-to-channel maps and dictionaries into records. No row here is
 * unanswered: every call waits up to the reply deadline and answers with the device's value.
 */
#include "api/OperationForms.h"
#include "api/Records.h"

// MIDI ports, filters, remaps, routes, USB MIDI ports, CC processors and the
// MIDI processor, in the table's order.

namespace
{

using namespace ApiParam;
using D = CorvaneDevice;
using ChannelFilters = D::ChannelFilters;
using SystemFilters = D::SystemFilters;

// The first USB host socket (or USB device port) of the device's hardware
// information: the page cannot ask about another.
using FirstHardwarePort = Fixed<1>;

} // namespace

// Returns the one list, built on the first call as a function-local static, with its rows in the
// table's order.
const ApiRowList& midiApiRows()
{
    // FirstHardwarePort reads no page parameter, so the next parameter type starts at page
    // parameter 0. For GetUSBHMIDIPortCountIn the starts are {0, 0}: the device gets 1 and the
    // page's first value. Dictionary rows read into a zeroed record before the fields are written,
    // and a missing dictionary leaves nothing at [1] because the form returns before the call.
    // IntList<ChannelFilters> casts each page int to the flag enumeration, while IntList<int>
    // keeps plain ints for routes and lookup tables. The SysEx1 rows read the first generation's
    // object with "filters" and "channel" instead of a map.
    static const ApiRowList rows = {
        {"GetPortCount", waiting<&D::PortCount>},
        {"GetPortType", waiting<&D::PortType, Int>},
        {"GetPortHasInput", waiting<&D::PortHasInput, Int>},
        {"GetPortHasOutput", waiting<&D::PortHasOutput, Int>},
        {"GetPortNameIn", waiting<&D::PortNameIn, Int>},
        {"GetPortNameOut", waiting<&D::PortNameOut, Int>},
        {"SetPortName", waiting<&D::SetPortName, Int, String>},
        {"GetPortConnectFlags", waiting<&D::PortConnectFlags, Int>},

        {"GetFilterChannelIn", waiting<&D::FilterChannelIn, Int, Int>},
        {"SetFilterChannelIn", waiting<&D::SetFilterChannelIn, Int, Int, IntList<ChannelFilters>>},
        {"GetFilterChannelOut", waiting<&D::FilterChannelOut, Int, Int>},
        {"SetFilterChannelOut", waiting<&D::SetFilterChannelOut, Int, Int, IntList<ChannelFilters>>},
        {"GetFilterSystemIn", waiting<&D::FilterSystemIn, Int>},
        {"SetFilterSystemIn", waiting<&D::SetFilterSystemIn, Int, IntList<SystemFilters>>},
        {"GetFilterSystemOut", waiting<&D::FilterSystemOut, Int>},
        {"SetFilterSystemOut", waiting<&D::SetFilterSystemOut, Int, IntList<SystemFilters>>},
        {"GetRemapChannelIn", waiting<&D::RemapChannelIn, Int, Int>},
        {"SetRemapChannelIn", waiting<&D::SetRemapChannelIn, Int, Int, Remap>},
        {"GetRemapChannelOut", waiting<&D::RemapChannelOut, Int, Int>},
        {"SetRemapChannelOut", waiting<&D::SetRemapChannelOut, Int, Int, Remap>},
        {"GetRemapChannelInSysEx1", waiting<&D::RemapChannelInSysEx1, Int, Int>},
        {"SetRemapChannelInSysEx1", waiting<&D::SetRemapChannelInSysEx1, Int, Int, SysEx1Remap>},
        {"GetRemapChannelOutSysEx1", waiting<&D::RemapChannelOutSysEx1, Int, Int>},
        {"SetRemapChannelOutSysEx1", waiting<&D::SetRemapChannelOutSysEx1, Int, Int, SysEx1Remap>},

        {"GetPortRoute", waiting<&D::GetPortRoute, Int>},
        {"SetPortRoute", waiting<&D::SetPortRoute, Int, IntList<int>>},

        {"GetUSBHMIDIPortCount", waiting<&D::USBHMIDIPortCount, FirstHardwarePort>},
        {"GetUSBHMIDIPortCountIn", waiting<&D::USBHMIDIPortCountIn, FirstHardwarePort, Int>},
        {"GetUSBHMIDIPortCountOut", waiting<&D::USBHMIDIPortCountOut, FirstHardwarePort, Int>},
        {"GetUSBHMIDIVName", waiting<&D::USBHMIDIVName, FirstHardwarePort, Int>},
        {"GetUSBHMIDIPName", waiting<&D::USBHMIDIPName, FirstHardwarePort, Int>},
        {"GetUSBReservePortNumber", waiting<&D::USBReservePortNumber, Int>},
        {"GetUSBHostPortNumber", waiting<&D::USBHostPortNumber, Int>},
        {"GetUSBDPortCount", waiting<&D::USBDPortCount, FirstHardwarePort>},
        {"GetUSBDJackNumber", waiting<&D::USBDJackNumber, Int>},
        {"GetUSBHostSerialNumber", waiting<&D::USBHostSerialNumber, Int>},
        {"GetUSBReserveSerialNumber", waiting<&D::USBReserveSerialNumber, Int>},
        {"GetUSBHMIDISerialNum", waiting<&D::USBHMIDISerialNum, FirstHardwarePort, Int>},
        {"GetDevMIDIPortInfo", waiting<&D::DevMIDIPortInfo>},

        {"GetCCProcessorMax", waiting<&D::CCProcessorMax>},
        {"GetCCProcessorIn", waitingWith<&D::CCProcessorIn, encodeRecord<CCProcessorConfig, ccProcessorFields>, Int, Int>},
        {"GetCCProcessorOut", waitingWith<&D::CCProcessorOut, encodeRecord<CCProcessorConfig, ccProcessorFields>, Int, Int>},
        {"SetCCProcessorIn", waiting<&D::SetCCProcessorIn, Int, Int, Dictionary<CCProcessorConfig, ccProcessorFields>>},
        {"SetCCProcessorOut", waiting<&D::SetCCProcessorOut, Int, Int, Dictionary<CCProcessorConfig, ccProcessorFields>>},

        {"GetAMPAlgMax", waiting<&D::AMPAlgMax>},
        {"GetAMPOpMax", waiting<&D::AMPOpMax>},
        {"GetAMPOPAMax", waiting<&D::AMPOPAMax>},
        {"GetAMPLUTMax", waiting<&D::AMPLUTMax>},
        {"GetAMPAlgorithmIn", waiting<&D::AMPAlgorithmInGet, Int>},
        {"GetAMPAlgorithmOut", waiting<&D::AMPAlgorithmOutGet, Int>},
        {"SetAMPAlgorithmIn", waiting<&D::AMPAlgorithmInSet, Int, Int>},
        {"SetAMPAlgorithmOut", waiting<&D::AMPAlgorithmOutSet, Int, Int>},
        {"GetAMPOpConnection", waitingWith<&D::AMPOpConnectionGet, encodeRecord<AMPOpConnection, connectionFields>, Int>},
        {"SetAMPOpConnection", waiting<&D::AMPOpConnectionSet, Int, Dictionary<AMPOpConnection, connectionFields>>},
        {"GetAMPOpMatchHeader",
         waitingWith<&D::AMPOpMatchHeaderGet, encodeRecord<AMPOpMatchHeader, matchHeaderFields>, Int>},
        {"SetAMPOpMatchHeader", waiting<&D::AMPOpMatchHeaderSet, Int, Dictionary<AMPOpMatchHeader, matchHeaderFields>>},
        {"GetAMPOpModifyHeader",
         waitingWith<&D::AMPOpModifyHeaderGet, encodeRecord<AMPOpModifyHeader, modifyHeaderFields>, Int>},
        {"SetAMPOpModifyHeader",
         waiting<&D::AMPOpModifyHeaderSet, Int, Dictionary<AMPOpModifyHeader, modifyHeaderFields>>},
        {"GetAMPOpMatch2x8", waitingWith<&D::AMPOpMatch2x8Get, encodeRecord<AMPOp2x8, match2x8Fields>, Int, Int>},
        {"SetAMPOpMatch2x8", waiting<&D::AMPOpMatch2x8Set, Int, Int, Dictionary<AMPOp2x8, match2x8Fields>>},
        {"GetAMPOpModify2x8", waitingWith<&D::AMPOpModify2x8Get, encodeRecord<AMPOp2x8, modify2x8Fields>, Int, Int>},
        {"SetAMPOpModify2x8", waiting<&D::AMPOpModify2x8Set, Int, Int, Dictionary<AMPOp2x8, modify2x8Fields>>},
        {"GetAMPLookupTable", waiting<&D::AMPLookupTableGet, Int, Int>},
        {"SetAMPLookupTable", waiting<&D::AMPLookupTableSet, Int, Int, IntList<int>>},
    };
    // Hands back a reference to the static list, so all callers share the one table. C++
    // initializes the static once even when the first calls race.
    return rows;
}
