// Commands that make the interface store its global settings and presets in
// its memory, or load them back. They return once the command is queued;
// the interface's answer only reaches the log.
#include "device/gen2/FeatureRequest.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/Logger.h"

namespace Corvane
{

namespace
{

constexpr uint16_t restoreGlobalCommand = 0x4202;

// A refusal leaves the interface's memory as it was, which the user must not
// mistake for a save or a restore.
void logRefusal(const char* operation, const SysEx2Message& answer)
{
    if (answer.opcode == SXType::Ack && answer.errorCode != 0)
        defaultLogger.with("error code", static_cast<int>(answer.errorCode))
            .errorLine(std::string(operation) + " was refused by the interface");
}

} // namespace

// A preset number is one data byte: a larger one would name another preset,
// so the command is not sent at all.
#define SYSEX2_DEFINE_PRESET_COMMAND(Name, id)                                                                     \
    void SysEx2Device::Name(unsigned char preset)                                                                  \
    {                                                                                                              \
        constexpr const char* operation = "SysEx2Device::" #Name;                                                 \
        if (!fitsFeatureByte(preset))                                                                              \
        {                                                                                                          \
            defaultLogger.with("preset", static_cast<int>(preset))                                                 \
                .errorLine(std::string(operation) + " refused: preset numbers run from 0 to 127; nothing was sent"); \
            return;                                                                                                \
        }                                                                                                          \
        sendRequest(makeCommand(id, {0, preset}),                                                                  \
                    [](const std::shared_ptr<SysEx2Message>& answer) { logRefusal(operation, *answer); });         \
    }
SYSEX2_PRESET_COMMANDS(SYSEX2_DEFINE_PRESET_COMMAND)
#undef SYSEX2_DEFINE_PRESET_COMMAND

void SysEx2Device::RestoreGlobal()
{
    sendRequest(makeCommand(restoreGlobalCommand, {0}), [](const std::shared_ptr<SysEx2Message>& answer) {
        logRefusal("SysEx2Device::RestoreGlobal", *answer);
    });
}

} // namespace Corvane
