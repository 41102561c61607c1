#pragma once

// The failover flags: bits of the flags word (device-feature parameter 20).
// Each reader answers its bit; each writer reads the word afresh, changes its
// bit and writes the word back. Rows: X(Reader, Writer, bit).
#define SYSEX2_FAILOVER_FLAGS(X)                              \
    X(AutoArm, SetAutoArm, 0)                                 \
    X(AutoSwitchScene, SetAutoSwitchScene, 1)                 \
    X(FailoverClearAlarm, SetFailoverClearAlarm, 2)           \
    X(FailoverMidiPanic, SetFailoverMidiPanic, 3)
