#pragma once

#include "device/sysex/SysEx2Message.h"

namespace Corvane
{

// The session-information exchange by which the host discovers interfaces:
// the request is opcode HstSesnVal with data type SessionInfo, the device's
// answer is read through getSessionParm19.
class SXSessionInfo : public SysEx2Message
{
public:
    SXSessionInfo() = default;
    explicit SXSessionInfo(const SysExMessage& received) : SysEx2Message(received) {}
    explicit SXSessionInfo(std::shared_ptr<SysEx2Message> source) : SysEx2Message(std::move(source)) {}
};

// Sets parameter 1 of the value block under key 3 (created when missing) to
// value as two 7-bit digits.
void setSessionParm1(SXSessionInfo& message, int value);

// Parameter 19 of the value block under key 3 as 7-bit digits; 0 when absent.
// An empty value block is stored when the message has none.
int getSessionParm19(SXSessionInfo& message);

// The application's session id for its discovery requests: a number
// 0 .. 0x0FFFFFFF from the C library's generator, which the program never
// seeds, so it is the same on every start.
int makeAppSessionId();

} // namespace Corvane
