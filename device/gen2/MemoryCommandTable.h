#pragma once

// The save and restore commands that name a preset: one SetCmdVal entry
// each, data 00 and the preset number. Low byte 2 is the memory family; the
// high byte names the target (01 global settings and preset, 03 preset),
// and a restore adds 0x40 to its save. Rows: X(Operation, command id).
// SaveGlobal (0x0202) and RestoreGlobal (0x4202) carry the data 00 alone.
#define SYSEX2_PRESET_COMMANDS(X)             \
    X(SaveGlobalAndPreset, 0x0102)            \
    X(SavePreset, 0x0302)                     \
    X(RestoreGlobalAndPreset, 0x4102)         \
    X(RestorePreset, 0x4302)
