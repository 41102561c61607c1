#pragma once

#include "device/sysex/CorvaneDevice.h"
#include "tools/sim/SimGen1Audio.h"
#include "tools/sim/SimGen1Hardware.h"
#include "tools/sim/SimGen1Ports.h"
#include "tools/sim/SimGen2Audio.h"
#include "tools/sim/SimGen2Presets.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace Corvane::Sim
{

// Byte by byte: the memcmp that std::vector's own ordering compiles to
// draws a false -Wstringop-overread from GCC 12 in release builds.
struct TopicOrder
{
    bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), std::less<>{});
    }
};

struct SimState;

// Where a second-generation parameter lives: its data type, the arguments
// that address it (port, direction ...; empty for device-wide ones) and its
// parameter id.
struct Gen2ParameterKey
{
    int dataType = 0;
    std::map<int, uint8_t> args;
    uint8_t parmId = 0;

    friend bool operator<(const Gen2ParameterKey& a, const Gen2ParameterKey& b)
    {
        return std::tie(a.dataType, a.args, a.parmId) < std::tie(b.dataType, b.args, b.parmId);
    }
};

// One second-generation parameter. A plain entry holds its bytes; an entry
// tied to the state (identity, mode) reads and writes through functions.
struct Gen2Parameter
{
    std::vector<uint8_t> value;
    bool writable = false;
    std::function<std::vector<uint8_t>(const SimState&)> read;   // instead of value, when set
    std::function<void(SimState&, const std::vector<uint8_t>&)> write; // instead of storing value, when set
    // When set, a write of bytes it does not accept is refused (Ack error 3),
    // as the interface refuses a value beyond its own limits.
    std::function<bool(const SimState&, const std::vector<uint8_t>&)> accepts;
};

// One second-generation command (SetCmdVal): answers the error code of its Ack.
using Gen2Command = std::function<uint8_t(SimState&, const std::vector<uint8_t>& data)>;

// One first-generation command: the reply payload, or nothing for a command
// the interface does not answer. The reply carries the command number
// replyCommand (by default the request's command byte + 1).
struct Gen1Command
{
    std::function<std::optional<std::vector<uint8_t>>(SimState&, const std::vector<uint8_t>& payload)> reply;
    std::optional<uint16_t> replyCommand;
};

struct SimPort
{
    std::string name;
    bool hasInput = true;
    bool hasOutput = true;
};

// The state of one simulated interface. Responders read and change it on
// the simulator's thread, under the simulator's lock; tests change it
// through SimulatedInterface::withState.
struct SimState
{
    // Identity, as the header of every reply carries it.
    uint16_t productId = 5;
    uint64_t serialNo = 0x12345;
    std::string modelText = "Sim Interface";
    std::string productName = "Simulated Interface";
    std::string deviceName = "Sim";
    CorvaneDevice::DevFirmwareVersion firmwareVersion{1, 4, 2, 0};
    CorvaneDevice::DevHardwareVersion hardwareVersion{2, 1};
    CorvaneDevice::DeviceMode mode = CorvaneDevice::DeviceMode::Application;
    std::vector<SimPort> ports{{"DIN 1"}, {"DIN 2"}, {"USB 1"}, {"USB 2"}};

    // Second generation: parameters by key, commands by id.
    std::map<Gen2ParameterKey, Gen2Parameter> gen2Parameters;
    std::map<uint16_t, Gen2Command> gen2Commands;
    // Notification topics registered by the host -> the id their
    // notifications travel under (SimGen2DeviceCore.h).
    std::map<std::vector<uint8_t>, uint32_t, TopicOrder> notificationRegistrations;
    // Channels, headphone routing, meters (SimGen2Audio.h).
    SimGen2Audio audio;

    // First generation: commands by their two request bytes (0x4007 ...),
    // and the MIDI ports they read and write.
    std::map<uint16_t, Gen1Command> gen1Commands;
    SimGen1Ports gen1;
    // The first generation's audio side: format, clock, channel controls,
    // ports, patchbays, mixers, meters and scenes (SimGen1Audio.h).
    SimGen1Audio gen1Audio;
    // Its hardware block and failover state (SimGen1Hardware.h).
    SimGen1Hardware gen1Hardware;

    // Boot loader: firmware events received, in arrival order; how it
    // acknowledges them (first-generation acknowledgement by default).
    std::vector<std::vector<uint8_t>> firmwareReceived;
    bool firmwareAcksAsGen2 = false;

    // Restart requests received ("app", "bootloader"), in order.
    std::vector<std::string> restarts;

    // Presets and failover of the second generation (SimGen2Presets.h).
    SimGen2Presets presets;
    // Messages (F0 .. F7) the interface sends on its own, such as
    // notifications: sent after the replies to the request at hand, or once
    // a test's withState change is done.
    std::vector<std::vector<uint8_t>> unsolicited;

    // A plain parameter entry (created or replaced).
    void setGen2(int dataType, std::map<int, uint8_t> args, uint8_t parmId, std::vector<uint8_t> value,
                 bool writable = false)
    {
        gen2Parameters[Gen2ParameterKey{dataType, std::move(args), parmId}] =
            Gen2Parameter{std::move(value), writable, {}, {}};
    }

    // The current bytes of a parameter; empty when there is none.
    std::optional<std::vector<uint8_t>> gen2(int dataType, const std::map<int, uint8_t>& args, uint8_t parmId) const
    {
        auto found = gen2Parameters.find(Gen2ParameterKey{dataType, args, parmId});
        if (found == gen2Parameters.end())
            return std::nullopt;
        return found->second.read ? found->second.read(*this) : found->second.value;
    }
};

// The built-in table rows of each generation (identity, versions, mode,
// restart and save commands). Each lives beside its responder.
void installGen2Defaults(SimState& state);
void installGen1Defaults(SimState& state);
// The first-generation audio rows, with a three-port audio interface.
void installGen1AudioDefaults(SimState& state);

} // namespace Corvane::Sim
