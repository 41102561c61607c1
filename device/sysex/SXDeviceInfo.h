#pragma once

#include "device/sysex/SysEx2Message.h"

namespace Corvane
{

// A device-information read: GetParmVal of DeviceInfo with the parameter list
// under key 3.
class SXDeviceInfo : public SysEx2Message
{
public:
    explicit SXDeviceInfo(std::vector<uint8_t> parmIds);

    // Takes over the content of a reply (RetParmVal).
    explicit SXDeviceInfo(std::shared_ptr<SysEx2Message> reply) : SysEx2Message(std::move(reply)) {}
};

} // namespace Corvane
