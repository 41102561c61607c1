// Restart, erase, shut-down and save commands. None of them has a result:
// they return once the request is queued, and the interface's answer only
// reaches the log.
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/Logger.h"

namespace Corvane
{

namespace
{

constexpr uint16_t saveGlobalCommand = 514;

bool isRefusal(const SysEx2Message& answer)
{
    return answer.opcode == SXType::Ack && answer.errorCode != 0;
}

} // namespace

#define SYSEX2_DEFINE_COMMAND(Name, id, sendText, answerText)                                               \
    void SysEx2Device::Name()                                                                               \
    {                                                                                                       \
        constexpr uint16_t commandId = id;                                                                  \
        defaultLogger.with("[my cmdID is] cmd.cmdID", commandId).warnLine(sendText);                        \
        sendRequest(makeCommand(commandId, {}), [](const std::shared_ptr<SysEx2Message>& answer) {           \
            const Logger logger =                                                                           \
                defaultLogger.with("deviceID", answer->deviceId()).with("\nresponse", answer->toString());  \
            /* An interface that refuses a restart stays as it was; that must */                           \
            /* not read like a success in the log. */                                                       \
            if (isRefusal(*answer))                                                                         \
                logger.with("error code", static_cast<int>(answer->errorCode))                              \
                    .errorLine(std::string(answerText) + " refused by the interface");                      \
            else                                                                                            \
                logger.infoLine(answerText);                                                                \
        });                                                                                                 \
    }
SYSEX2_DEVICE_COMMANDS(SYSEX2_DEFINE_COMMAND)
#undef SYSEX2_DEFINE_COMMAND

void SysEx2Device::SaveGlobal()
{
    sendRequest(makeCommand(saveGlobalCommand, {0}), [](const std::shared_ptr<SysEx2Message>& answer) {
        if (isRefusal(*answer))
            defaultLogger.with("error code", static_cast<int>(answer->errorCode))
                .errorLine("SysEx2Device::SaveGlobal was refused by the interface");
    });
}

} // namespace Corvane
