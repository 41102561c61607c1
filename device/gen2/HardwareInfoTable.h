#pragma once

#include "device/sysex/SXHardwareInfo.h"

// Hardware-information reads that hand on the interface's value unchanged.
// Rows: X(Operation, Result, port kind, parameter id).
// The first list takes (int index) and addresses no attached device; the
// second takes (int index, int device), the device going out as sub-index.
#define SYSEX2_HARDWARE_INFO_BY_INDEX(X)         \
    X(HardwareInfoString1, std::string, SXHardwareInfo::HWPortKind1, 1)    \
    X(HardwareInfoString2, std::string, SXHardwareInfo::HWPortKind2, 1)    \
    X(HardwareInfoString3, std::string, SXHardwareInfo::USBDevicePort, 1)    \
    X(HardwareInfoString4, std::string, SXHardwareInfo::USBHostPort, 1)    \
    X(USBDInfoInt17, int, SXHardwareInfo::USBDevicePort, 17)                 \
    X(USBDInfoInt18, int, SXHardwareInfo::USBDevicePort, 18)                 \
    X(USBDPortCount, int, SXHardwareInfo::USBDevicePort, 19)                 \
    X(ControlState, bool, SXHardwareInfo::ControlInput, 68)                 \
    X(USBHInfoInt32, int, SXHardwareInfo::USBHostPort, 32)                 \
    X(USBHInfoInt33, int, SXHardwareInfo::USBHostPort, 33)                 \
    X(USBHMIDIPortCount, int, SXHardwareInfo::USBHostPort, 34)             \
    X(USBHInfoInt35, int, SXHardwareInfo::USBHostPort, 35)                 \
    X(USBHInfoInt36, int, SXHardwareInfo::USBHostPort, 36)

#define SYSEX2_HARDWARE_INFO_BY_DEVICE(X)        \
    X(USBHMIDIVID, int, SXHardwareInfo::USBHostPort, 40)                   \
    X(USBHMIDIPID, int, SXHardwareInfo::USBHostPort, 41)                   \
    X(USBHMIDIVName, std::string, SXHardwareInfo::USBHostPort, 42)         \
    X(USBHMIDIPName, std::string, SXHardwareInfo::USBHostPort, 43)         \
    X(USBHMIDISerialNum, std::string, SXHardwareInfo::USBHostPort, 44)     \
    X(USBHMIDIPortCountIn, int, SXHardwareInfo::USBHostPort, 45)           \
    X(USBHMIDIPortCountOut, int, SXHardwareInfo::USBHostPort, 46)          \
    X(USBHMIDIInfoInt47, int, SXHardwareInfo::USBHostPort, 47)

// The configuration flags of a control input (parameter 66 of kind 6):
// X(reader, writer, bit value).
#define SYSEX2_CONTROL_FLAGS(X)                        \
    X(ControlMomentary, SetControlMomentary, 8)        \
    X(ControlInvert, SetControlInvert, 4)              \
    X(ControlInput, SetControlInput, 2)                \
    X(ControlEnable, SetControlEnable, 1)
