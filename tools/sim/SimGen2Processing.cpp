// Panel buttons, CC processors and the programmable MIDI processor of a
// simulated second-generation interface: four panel buttons (1 to 4), four
// CC processors (0 to 3) per side of each port, sixteen operators (0 to
// 15), four lookup tables (0 to 3) and an algorithm per port side. Every
// setting starts cleared (tables empty, algorithms 0, processors passing
// all sixteen channels); writes are stored as sent.

#include "tools/sim/SimGen2DeviceCore.h"

namespace Corvane::Sim
{
namespace
{

constexpr int typeDeviceFeature = 3;
constexpr int typeMidiInfo = 5;
constexpr int typeMidiPortInfo = 6;
constexpr int typeMidiFeature = 7;

constexpr uint8_t buttonArgument = 14;
constexpr uint8_t portArgument = 5;
constexpr uint8_t processorArgument = 10;
constexpr uint8_t operatorArgument = 7;

constexpr uint8_t buttonCount = 4;
constexpr uint8_t portCount = 4;
constexpr uint8_t ccProcessorCount = 4;
constexpr uint8_t algorithmCount = 8;
constexpr uint8_t operatorCount = 16;
constexpr uint8_t lookupTableCount = 4;
constexpr uint8_t operatorAssignments = 32;

// Enabled, not momentary, off; colour codes 02 (inactive) and 00 (active).
const std::vector<uint8_t> buttonMode{0x01};
const std::vector<uint8_t> buttonColours{0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
const std::vector<uint8_t> buttonStatus{0x00};

// Mode 0, channels 1 to 16, controllers 0 and 0.
const std::vector<uint8_t> clearedCCProcessor{0x01, 0x00, 0x02, 0x03, 0x7F, 0x7F, 0x03, 0x00, 0x04, 0x00};

// Each operator parameter id with its cleared value: every field 0.
struct OperatorRow
{
    uint8_t parameter;
    std::vector<uint8_t> cleared;
};

const OperatorRow operatorRows[] = {
    {3, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0}},                           // connection
    {4, {1, 0, 2, 0, 3, 0, 0, 0}},                                                          // match header
    {5, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0}},                                                    // match 2x8
    {6, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0}},                                                    // second match 2x8
    {8, {1, 0, 2, 0, 3, 0, 0, 0, 4, 0, 5, 0, 0, 0}},                                        // modify header
    {9, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0, 11, 0}},              // modify 2x8
    {10, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0, 11, 0}},             // second modify 2x8
};

// A table's leading byte, no entries.
const std::vector<uint8_t> emptyLookupTable{0x00};

} // namespace

void installGen2Processing(SimState& state)
{
    for (uint8_t button = 1; button <= buttonCount; ++button)
    {
        const std::map<int, uint8_t> address{{buttonArgument, button}};
        state.setGen2(typeDeviceFeature, address, 53, buttonMode, true);
        state.setGen2(typeDeviceFeature, address, 54, buttonColours, true);
        state.setGen2(typeDeviceFeature, address, 55, buttonStatus); // the interface's own state
    }

    state.setGen2(typeMidiInfo, {}, 11, {algorithmCount});
    state.setGen2(typeMidiInfo, {}, 12, {operatorCount});
    state.setGen2(typeMidiInfo, {}, 14, {lookupTableCount});
    state.setGen2(typeMidiInfo, {}, 15, {operatorAssignments});
    state.setGen2(typeMidiInfo, {}, 18, {ccProcessorCount});

    for (uint8_t port = 1; port <= portCount; ++port)
    {
        const std::map<int, uint8_t> address{{portArgument, port}};
        state.setGen2(typeMidiPortInfo, address, 20, {0x00}, true);
        state.setGen2(typeMidiPortInfo, address, 21, {0x00}, true);
        for (uint8_t processor = 0; processor < ccProcessorCount; ++processor)
        {
            const std::map<int, uint8_t> perProcessor{{portArgument, port}, {processorArgument, processor}};
            state.setGen2(typeMidiPortInfo, perProcessor, 18, clearedCCProcessor, true);
            state.setGen2(typeMidiPortInfo, perProcessor, 19, clearedCCProcessor, true);
        }
    }

    for (uint8_t op = 0; op < operatorCount; ++op)
        for (const auto& row : operatorRows)
            state.setGen2(typeMidiFeature, {{operatorArgument, op}}, row.parameter, row.cleared, true);
    // Tables share the operators' argument for their number.
    for (uint8_t table = 0; table < lookupTableCount; ++table)
    {
        state.setGen2(typeMidiFeature, {{operatorArgument, table}}, 13, emptyLookupTable, true);
        state.setGen2(typeMidiFeature, {{operatorArgument, table}}, 14, emptyLookupTable, true);
    }
}

} // namespace Corvane::Sim
