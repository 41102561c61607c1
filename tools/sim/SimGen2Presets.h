#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Corvane::Sim
{

struct SimState;

// What a simulated second-generation interface keeps of its presets and its
// failover function beyond plain parameter rows: the current preset and the
// preset names (numbers 0 to 31), whether failover is armed and its alarm
// is up, and the memory commands (save and restore) it carried out.
struct SimGen2Presets
{
    static constexpr int presetCount = 32;

    int current = 0;
    std::vector<std::string> names;
    bool failoverArmed = false;
    bool failoverAlarm = false;
    // Command id and data of every save or restore, in order.
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> memoryCommands;

    // Preset dumps and restores (SimGen2Bulk.cpp). A dump sends one bulk
    // message per preset, each after the host acknowledged the one before.
    // The dump still to send (next first) and its transaction id.
    std::vector<std::vector<uint8_t>> dumpPending;
    uint32_t dumpTransactionId = 0;
    int dumpSent = 0;
    // Test knobs: the dump falls silent after this many messages (0: never);
    // this message (1 = the first) goes out without its bulk header (0: none);
    // this one goes out with a wrong checksum, this one well framed but with
    // its body torn (0: none).
    int dumpStopAfter = 0;
    int dumpMessageWithoutHeader = 0;
    int dumpMessageWithBadChecksum = 0;
    int dumpMessageTorn = 0;
    // Every restored bulk message the interface took, as received.
    std::vector<std::vector<uint8_t>> restored;
};

// The device-feature rows (data type 3): current preset (1), preset names
// (2: the current one with no argument or argument 1 = 0, preset n with
// argument 9 = n; a name longer than the interface's preset-name limit is
// refused with Ack 3), scene (4: 1 or 2), failover armed (16) and alarm
// (17: only clearing is accepted), failover mode (19) and flags (20),
// trigger mode (21), audio and MIDI triggers (22, 23), and the control-event
// records of control ports 1 to 4 (32, 33) and panel buttons 1 to 4 (41,
// 40) per scene (argument 2) and for single-scene models (no scene
// argument). The save and restore commands: a preset restore makes that
// preset current (notified), a preset save stores the current name under
// the preset saved. Installed by installGen2Defaults.
void installGen2Presets(SimState& state);

// What the interface itself changes (a preset chosen on its panel, a
// failover event), sent as program and failover notifications to a host
// that registered for them. Changes a host writes are not notified.
void switchPreset(SimState& state, int preset);
void setFailoverArmed(SimState& state, bool armed);
void raiseFailoverAlarm(SimState& state, bool alarm);

} // namespace Corvane::Sim
