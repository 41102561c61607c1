#pragma once

// The MIDI-processing operations of the second generation, one row each.

// CC processors of a port side (data type MIDIPortInfo, addressed by port
// and processor). Rows: X(reader, writer, parameter id, input side).
#define SYSEX2_CC_PROCESSORS(X)                             \
    X(CCProcessorIn, SetCCProcessorIn, 18, true)            \
    X(CCProcessorOut, SetCCProcessorOut, 19, false)

// Capacities of the interface (data type MIDIInfo), each one number.
// Rows: X(Operation, parameter id).
#define SYSEX2_MIDI_PROCESSING_LIMITS(X) \
    X(CCProcessorMax, 18)                \
    X(AMPAlgMax, 11)                     \
    X(AMPOpMax, 12)                      \
    X(AMPLUTMax, 14)                     \
    X(AMPOPAMax, 15)

// Operator records of the MIDI processor (data type MIDIFeature, addressed
// by operator number). Rows: X(reader, writer, record, field table, parameter id).
#define SYSEX2_AMP_OPERATOR_RECORDS(X)                                                             \
    X(AMPOpConnectionGet, AMPOpConnectionSet, AMPOpConnection, connectionFields, 3)                \
    X(AMPOpMatchHeaderGet, AMPOpMatchHeaderSet, AMPOpMatchHeader, matchHeaderFields, 4)            \
    X(AMPOpModifyHeaderGet, AMPOpModifyHeaderSet, AMPOpModifyHeader, modifyHeaderFields, 8)

// The two 2x8 settings of an operator's match and modify stages; the
// selector 3 picks the second. Rows: X(reader, writer, field table,
// parameter id, parameter id of the second).
#define SYSEX2_AMP_OPERATOR_2X8(X)                                  \
    X(AMPOpMatch2x8Get, AMPOpMatch2x8Set, match2x8Fields, 5, 6)     \
    X(AMPOpModify2x8Get, AMPOpModify2x8Set, modify2x8Fields, 9, 10)

// The algorithm a port side runs (data type MIDIPortInfo, addressed by
// port). Rows: X(reader, writer, parameter id, input side).
#define SYSEX2_AMP_ALGORITHMS(X)                             \
    X(AMPAlgorithmInGet, AMPAlgorithmInSet, 20, true)        \
    X(AMPAlgorithmOutGet, AMPAlgorithmOutSet, 21, false)
