#pragma once

// The device-information parameters that share one shape: a getter of one
// parameter id and one result type, answered from the cache once the
// interface has told its value. Rows: X(Operation, Result, parameter id).
// DevName (64, never cached), the versions (5, 6), the two readers of
// parameter 19 and the user value (65) have shapes of their own.
#define SYSEX2_CACHED_DEVICE_INFO(X)                    \
    X(SerialNumber, std::string, 4)                     \
    X(ProductName, std::string, 1)                      \
    X(DeviceInfoString2, std::string, 2)                \
    X(ModelNumber, std::string, 3)                      \
    X(DeviceInfoInt7, int, 7)                           \
    X(DeviceInfoInt8, int, 8)                           \
    X(DeviceInfoInt9, int, 9)                           \
    X(DeviceInfoInt10, int, 10)                         \
    X(DeviceInfoInt11, int, 11)                         \
    X(DeviceInfoInt12, int, 12)                         \
    X(DeviceInfoInt13, int, 13)                         \
    X(DeviceInfoInt14, int, 14)                         \
    X(DeviceInfoInt15, int, 15)                         \
    X(DeviceInfoInt16, int, 16)                         \
    X(DeviceInfoInt17, int, 17)                         \
    X(DevOpMode, CorvaneDevice::DeviceMode, 18)         \
    X(PresetMax, int, 20)                               \
    X(PresetNameMax, int, 21)                           \
    X(DeviceInfoInt22, int, 22)                         \
    X(DeviceInfoInt23, int, 23)                         \
    X(DeviceInfoInt24, int, 24)
