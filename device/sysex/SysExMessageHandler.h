#pragma once

namespace Corvane
{

class SysExMessage;

// Receives every parsed message addressed to one device. The device manager
// calls it from its inbound worker (USB) and its RTP-direct worker (network).
class SysExMessageHandler
{
public:
    virtual ~SysExMessageHandler() = default;
    virtual void handleSysExMessage(const SysExMessage& message) = 0;
};

} // namespace Corvane
