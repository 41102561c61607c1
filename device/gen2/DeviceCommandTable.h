#pragma once

// The restart, erase and shut-down commands: one SetCmdVal entry without
// data each. Rows: X(Operation, command id, text logged when sending, text
// logged when the interface answers).
#define SYSEX2_DEVICE_COMMANDS(X)                                                      \
    X(RebootApp, 0x0101, "shhs", "Rebooting to App!")                                  \
    X(RebootBL, 0x0201, "ops", "Rebooting to Bootloader!")                             \
    X(EraseRebootApp, 0x0301, "sjsj", "Erasing and Rebooting to App!")                 \
    X(EraseRebootBL, 0x0401, "sjsjsj", "Erasing and Rebooting to Bootloader!")         \
    X(Shutdown, 0x0501, "smsk", "Shutting Down!")
