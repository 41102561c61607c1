#include "device/sysex/CorvaneDevice.h"

CorvaneDevice::DevFirmwareVersion firmwareVersionFromBytes(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() != 4)
        return {};
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

std::string firmwareVersionText(const CorvaneDevice::DevFirmwareVersion& v)
{
    // uint8_t would stream as a character; std::to_string takes it as a number.
    std::string text = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about a
    // literal added to a temporary string.
    if (v.build != 0)
        text.append("b").append(std::to_string(v.build));
    return text;
}

CorvaneDevice::DevHardwareVersion hardwareVersionFromBytes(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() != 2)
        return {};
    return {bytes[0], bytes[1]};
}

std::string hardwareVersionText(const CorvaneDevice::DevHardwareVersion& v)
{
    return std::to_string(v.major) + "." + std::to_string(v.minor);
}
