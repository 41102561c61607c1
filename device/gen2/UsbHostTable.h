#pragma once

// Plain reads of the USB host parameters of a MIDI port (never from the
// cache). Rows: X(Operation, Result, parameter id).
#define SYSEX2_USB_HOST_READS(X)                     \
    X(USBHostVendorID, int, 32)                      \
    X(USBHostProductID, int, 33)                     \
    X(USBHostVendorName, std::string, 34)            \
    X(USBHostProductName, std::string, 35)           \
    X(USBHostSerialNumber, std::string, 36)          \
    X(USBHostPortNumber, int, 40)                    \
    X(USBHostReserve, bool, 41)                      \
    X(USBReserveVendorID, int, 42)                   \
    X(USBReserveProductID, int, 43)                  \
    X(USBReserveVendorName, std::string, 44)         \
    X(USBReserveProductName, std::string, 45)        \
    X(USBReserveSerialNumber, std::string, 46)       \
    X(USBReservePortNumber, int, 47)

// Setters that copy a value of the attached USB device into the port's
// reservation. Rows: X(Operation, reading operation, parameter id).
#define SYSEX2_USB_RESERVE_COPIES(X)                       \
    X(SetUSBReserveVendorID, USBHMIDIVID, 42)              \
    X(SetUSBReserveProductID, USBHMIDIPID, 43)             \
    X(SetUSBReserveVendorName, USBHMIDIVName, 44)          \
    X(SetUSBReserveProductName, USBHMIDIPName, 45)         \
    X(SetUSBReserveSerialNumber, USBHMIDISerialNum, 46)
