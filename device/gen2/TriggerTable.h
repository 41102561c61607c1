#pragma once

// The fields of the two triggers (device-feature parameters 22 audio and
// 23 MIDI, each a SystemEvent). Every getter reads its trigger and answers
// one field; every setter reads its trigger afresh, changes one field and
// writes all three. Values outside minimum..maximum are refused; a MIDI
// time-out of 0 is never sent. Rows: X(Getter, Setter, parameter, field,
// minimum, maximum).
#define SYSEX2_TRIGGER_FIELDS(X)                                                            \
    X(AudioTriggerLevel, SetAudioTriggerLevel, 22, level, 0, maxTriggerByte)                \
    X(AudioTriggerChannel, SetAudioTriggerChannel, 22, channel, 0, maxTriggerByte)          \
    X(AudioTimeout, SetAudioTimeout, 22, timeout, 0, maxTriggerTimeout)                     \
    X(MidiTriggerLevel, SetMidiTriggerLevel, 23, level, 0, maxTriggerByte)                  \
    X(MidiTriggerChannel, SetMidiTriggerChannel, 23, channel, 0, maxTriggerByte)            \
    X(MidiTimeout, SetMidiTimeout, 23, timeout, 1, maxTriggerTimeout)
