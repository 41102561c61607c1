#pragma once

#include "device/sysex/SysEx2Message.h"

#include <map>

namespace Corvane
{

// A hardware-information read: GetParmVal of HardwareInfo with an argument
// block (key 4, written first) that names the port and a parameter list
// (key 3).
class SXHardwareInfo : public SysEx2Message
{
public:
    // The kind of hardware port a request addresses, sent as argument 3.
    enum HWPortType : int
    {
        HWPortKind1 = 1, // only its text parameter is read
        HWPortKind2 = 2, // only its text parameter is read
        USBDevicePort = 3,
        USBHostPort = 4,
        EthernetPort = 5,
        ControlInput = 6,
    };

    SXHardwareInfo(const std::map<uint8_t, uint8_t>& args, const std::vector<uint8_t>& parmIds);

    // Takes over the content of a reply (RetParmVal).
    explicit SXHardwareInfo(std::shared_ptr<SysEx2Message> reply) : SysEx2Message(std::move(reply)) {}
};

} // namespace Corvane
