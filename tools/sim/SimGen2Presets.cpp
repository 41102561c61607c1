// Presets, scenes, failover, triggers and control events of a simulated
// second-generation interface (data type DeviceFeature), its save and
// restore commands, and the program and failover notifications it sends
// when it changes these itself.

#include "tools/sim/SimGen2Presets.h"

#include "tools/sim/SimFraming.h"
#include "tools/sim/SimGen2DeviceCore.h"
#include "tools/sim/SimState.h"

#include <string>

namespace Corvane::Sim
{
namespace
{

constexpr int typeDeviceInfo = 2;
constexpr int typeDeviceFeature = 3;

constexpr uint8_t presetNameMaxParameter = 21; // device information

constexpr uint8_t presetNumberParameter = 1;
constexpr uint8_t presetNameParameter = 2;
constexpr uint8_t sceneParameter = 4;
constexpr uint8_t armedParameter = 16;
constexpr uint8_t alarmParameter = 17;

constexpr int currentPresetArgument = 1;
constexpr int sceneArgument = 2;
constexpr int controlPortArgument = 4;
constexpr int presetNumberArgument = 9;
constexpr int buttonArgument = 14;

// Topics as registered through the notification responder; notify sends only when these exact
// bytes are registered.
const std::vector<uint8_t> programTopic{1};
const std::vector<uint8_t> failoverTopic{6};

// Ack codes returned by the commands: 0 means accepted and 3 means the value was refused.
constexpr uint8_t ackOk = 0;
constexpr uint8_t ackBadValue = 3;

// Control events with no action, as the interface ships them: a two-scene
// record (scene item: mode 0, scene 1) and the single-scene layout.
const std::vector<uint8_t> noActionRecord{1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 1, 0, 0, 8, 0, 1, 0, 1, 9, 0, 1, 0, 0,
                                          10, 0, 11, 0, 12, 0, 1, 13, 0, 1, 14, 0, 1, 15, 0, 1, 16, 0};
const std::vector<uint8_t> noActionSingleSceneRecord{1, 0, 2, 0, 3, 0, 4, 0, 7, 0, 1, 0, 0, 10, 0, 11, 0, 16, 0};

std::vector<uint8_t> textBytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// True only for a single byte within low to high inclusive; empty or longer values fail.
bool oneByteIn(const std::vector<uint8_t>& bytes, uint8_t low, uint8_t high)
{
    return bytes.size() == 1 && bytes[0] >= low && bytes[0] <= high;
}

// Queues the notification's raw bytes in state.unsolicited under the id the topic was registered
// with. With no registration nothing is queued and the change stays silent.
void notify(SimState& state, const std::vector<uint8_t>& topic, const std::map<uint8_t, std::vector<uint8_t>>& values)
{
    if (auto id = notificationIdOf(state, topic))
        state.unsolicited.push_back(rawBytes(makeGen2Notification(state, *id, values)));
}

// Replaces any DeviceFeature row with the same arguments and id. A row is writable exactly when a
// write function is given, so rows tied with only a read function are read-only.
void tieRow(SimState& state, std::map<int, uint8_t> args, uint8_t id, std::function<std::vector<uint8_t>(const SimState&)> read,
         std::function<void(SimState&, const std::vector<uint8_t>&)> write = {},
         std::function<bool(const SimState&, const std::vector<uint8_t>&)> accepts = {})
{
    Gen2Parameter parameter;
    parameter.writable = static_cast<bool>(write);
    parameter.read = std::move(read);
    parameter.write = std::move(write);
    parameter.accepts = std::move(accepts);
    state.gen2Parameters[Gen2ParameterKey{typeDeviceFeature, std::move(args), id}] = std::move(parameter);
}

// Indexes names by current. This is valid only after installGen2Presets has filled names;
// switchPreset keeps current within 0 to 31.
std::vector<uint8_t> currentName(const SimState& s)
{
    return textBytes(s.presets.names[static_cast<size_t>(s.presets.current)]);
}

// A name the interface keeps: 7-bit text no longer than its stated limit.
bool acceptsName(const SimState& s, const std::vector<uint8_t>& bytes)
{
    // Takes only the first byte of device-information parameter 21 as the limit. If that row is
    // missing or empty the limit is 0, and only an empty name passes. Any byte 0x80 or above fails
    // regardless of length.
    const auto limit = s.gen2(typeDeviceInfo, {}, presetNameMaxParameter);
    const size_t max = limit && !limit->empty() ? (*limit)[0] : 0;
    for (uint8_t b : bytes)
        if (b >= 0x80)
            return false;
    return bytes.size() <= max;
}

bool validPreset(int preset)
{
    return preset >= 0 && preset < SimGen2Presets::presetCount;
}

// Save or restore: data 00 and, for the commands that name one, a preset.
Gen2Command memoryCommand(uint16_t id, bool withPreset, bool restore)
{
    // Data must be exactly 00 plus a preset (2 bytes) or 00 alone (1 byte). Anything else, or a
    // preset outside 0 to 31, returns 3 and records nothing. For example, 0x4302 with {00, 05}
    // makes preset 5 current and notifies, while 0x0302 with {00, 05} copies the current preset's
    // name into slot 5.
    return [id, withPreset, restore](SimState& s, const std::vector<uint8_t>& data) -> uint8_t {
        if (data.size() != (withPreset ? 2u : 1u) || data[0] != 0)
            return ackBadValue;
        if (withPreset)
        {
            const int preset = data[1];
            if (!validPreset(preset))
                return ackBadValue;
            if (restore)
                switchPreset(s, preset);
            else
                s.presets.names[static_cast<size_t>(preset)] = s.presets.names[static_cast<size_t>(s.presets.current)];
        }
        // A command is recorded only after every check has passed, in call order; commands without
        // a preset do nothing else.
        s.presets.memoryCommands.emplace_back(id, data);
        return ackOk;
    };
}

} // namespace

void installGen2Presets(SimState& state)
{
    // Cleared first so that installing twice still leaves exactly 32 names.
    state.presets.names.clear();
    for (int n = 0; n < SimGen2Presets::presetCount; ++n)
        state.presets.names.push_back("Preset " + std::to_string(n));

    // Read-only; the current preset changes only through switchPreset, including preset restores.
    tieRow(state, {}, presetNumberParameter,
        [](const SimState& s) { return std::vector<uint8_t>{static_cast<uint8_t>(s.presets.current)}; });
    // Writing replaces the current preset's name with the bytes taken as characters, guarded by
    // acceptsName.
    tieRow(state, {}, presetNameParameter, currentName,
        [](SimState& s, const std::vector<uint8_t>& bytes) {
            s.presets.names[static_cast<size_t>(s.presets.current)].assign(bytes.begin(), bytes.end());
        },
        acceptsName);
    // A read-only alias of the current name, under argument 1 = 0.
    tieRow(state, {{currentPresetArgument, 0}}, presetNameParameter, currentName);
    // One read-only row per preset; n is captured by value, so each row reads its own slot.
    for (int n = 0; n < SimGen2Presets::presetCount; ++n)
        tieRow(state, {{presetNumberArgument, static_cast<uint8_t>(n)}}, presetNameParameter,
            [n](const SimState& s) { return textBytes(s.presets.names[static_cast<size_t>(n)]); });

    // A plain stored row starting at scene 1; the accepts set next admits only a single byte 1 or
    // 2.
    state.setGen2(typeDeviceFeature, {}, sceneParameter, {1}, true);
    state.gen2Parameters[Gen2ParameterKey{typeDeviceFeature, {}, sceneParameter}].accepts =
        [](const SimState&, const std::vector<uint8_t>& bytes) { return oneByteIn(bytes, 1, 2); };

    // The write reads bytes[0] only; the accepts beside it admits just a single 0 or 1.
    tieRow(state, {}, armedParameter,
        [](const SimState& s) { return std::vector<uint8_t>{static_cast<uint8_t>(s.presets.failoverArmed ? 1 : 0)}; },
        [](SimState& s, const std::vector<uint8_t>& bytes) { s.presets.failoverArmed = bytes[0] != 0; },
        [](const SimState&, const std::vector<uint8_t>& bytes) { return oneByteIn(bytes, 0, 1); });
    // The host may only clear the alarm; the interface raises it.
    tieRow(state, {}, alarmParameter,
        [](const SimState& s) { return std::vector<uint8_t>{static_cast<uint8_t>(s.presets.failoverAlarm ? 1 : 0)}; },
        [](SimState& s, const std::vector<uint8_t>&) { s.presets.failoverAlarm = false; },
        [](const SimState&, const std::vector<uint8_t>& bytes) { return oneByteIn(bytes, 0, 0); });

    state.setGen2(typeDeviceFeature, {}, 19, {0x00}, true);                                     // failover mode
    state.setGen2(typeDeviceFeature, {}, 20, {0x00}, true);                                     // failover flags
    state.setGen2(typeDeviceFeature, {}, 21, {0x01}, true);                                     // trigger mode
    state.setGen2(typeDeviceFeature, {}, 22, {0x01, 0x40, 0x02, 0x01, 0x03, 0x00, 0x64}, true); // 64, 1, 100
    state.setGen2(typeDeviceFeature, {}, 23, {0x01, 0x20, 0x02, 0x0A, 0x03, 0x01, 0x00}, true); // 32, 10, 128

    // Each input number gets the two-scene record under scenes 1 and 2 and the single-scene record
    // with no scene argument, for both control ports and buttons. That is twelve rows per input
    // and 48 in all.
    for (uint8_t input = 1; input <= 4; ++input)
    {
        for (uint8_t scene = 1; scene <= 2; ++scene)
        {
            const std::map<int, uint8_t> port{{sceneArgument, scene}, {controlPortArgument, input}};
            const std::map<int, uint8_t> button{{sceneArgument, scene}, {buttonArgument, input}};
            state.setGen2(typeDeviceFeature, port, 32, noActionRecord, true);
            state.setGen2(typeDeviceFeature, port, 33, noActionRecord, true);
            state.setGen2(typeDeviceFeature, button, 41, noActionRecord, true);
            state.setGen2(typeDeviceFeature, button, 40, noActionRecord, true);
        }
        state.setGen2(typeDeviceFeature, {{controlPortArgument, input}}, 32, noActionSingleSceneRecord, true);
        state.setGen2(typeDeviceFeature, {{controlPortArgument, input}}, 33, noActionSingleSceneRecord, true);
        state.setGen2(typeDeviceFeature, {{buttonArgument, input}}, 41, noActionSingleSceneRecord, true);
        state.setGen2(typeDeviceFeature, {{buttonArgument, input}}, 40, noActionSingleSceneRecord, true);
    }

    // Save commands with a preset copy names and restore commands with a preset switch presets;
    // the rest are only recorded.
    state.gen2Commands[0x0102] = memoryCommand(0x0102, true, false); // save global and preset
    state.gen2Commands[0x0202] = memoryCommand(0x0202, false, false); // save global
    state.gen2Commands[0x0302] = memoryCommand(0x0302, true, false); // save preset
    state.gen2Commands[0x4102] = memoryCommand(0x4102, true, true);  // restore global and preset
    state.gen2Commands[0x4202] = memoryCommand(0x4202, false, true); // restore global
    state.gen2Commands[0x4302] = memoryCommand(0x4302, true, true);  // restore preset
}

// An out-of-range preset is ignored without a notification; choosing the current preset again
// still notifies.
void switchPreset(SimState& state, int preset)
{
    if (!validPreset(preset))
        return;
    state.presets.current = preset;
    notify(state, programTopic, {{presetNumberParameter, {static_cast<uint8_t>(preset)}}});
}

// Notifies on every call while the failover topic is registered, even when the value is unchanged.
void setFailoverArmed(SimState& state, bool armed)
{
    state.presets.failoverArmed = armed;
    notify(state, failoverTopic, {{armedParameter, {static_cast<uint8_t>(armed ? 1 : 0)}}});
}

// Shares the failover topic with the armed flag, so one registration receives both parameters 16
// and 17.
void raiseFailoverAlarm(SimState& state, bool alarm)
{
    state.presets.failoverAlarm = alarm;
    notify(state, failoverTopic, {{alarmParameter, {static_cast<uint8_t>(alarm ? 1 : 0)}}});
}

} // namespace Corvane::Sim
