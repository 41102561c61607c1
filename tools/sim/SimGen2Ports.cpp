// The MIDI-port parameters (data type MIDIPortInfo) of a simulated
// second-generation interface: one row set per port, addressed by argument
// 5 = port number. Ports 1 and 2 are DIN-like (type 1, presence in
// parameter 2), port 3 is of type 2 (its name also shows in texts 30 and
// 31), port 4 of type 3.

#include "tools/sim/SimGen2DeviceCore.h"

#include <string>

namespace Corvane::Sim
{
namespace
{

constexpr int typeMidiPortInfo = 6;
constexpr uint8_t portArgument = 5;
constexpr uint8_t channelArgument = 6;
constexpr int typeMidiInfo = 5;
constexpr uint8_t portNameMaxParameter = 7;

std::vector<uint8_t> text(const std::string& value)
{
    return {value.begin(), value.end()};
}

// The interface takes port names up to its stated limit (MIDI information
// parameter 7) and refuses longer ones; other texts (session names, USB
// reservation texts) are limited only by what a frame carries.
bool withinPortNameLimit(const SimState& state, const std::vector<uint8_t>& name)
{
    const auto limit = state.gen2(typeMidiInfo, {}, portNameMaxParameter).value_or(std::vector<uint8_t>{});
    size_t max = 0;
    for (uint8_t digit : limit)
        max = max * 128 + (digit & 0x7F);
    return limit.empty() || name.size() <= max;
}

struct PortRow
{
    uint8_t type;
    std::vector<uint8_t> presence;
    uint8_t connectFlags;
};

const PortRow portRows[] = {
    {1, {0x01, 0x01}, 0x03},
    {1, {0x01, 0x00}, 0x01},
    {2, {0x00}, 0x02},
    {3, {0x00}, 0x00},
};

} // namespace

void installGen2Ports(SimState& state)
{
    uint8_t port = 1;
    for (const auto& row : portRows)
    {
        const std::map<int, uint8_t> address{{portArgument, port}};
        const std::string name = port <= state.ports.size() ? state.ports[port - 1].name : "Port";
        state.setGen2(typeMidiPortInfo, address, 1, {row.type});
        state.setGen2(typeMidiPortInfo, address, 2, row.presence);
        state.setGen2(typeMidiPortInfo, address, 3, {row.connectFlags});
        // Routed to itself; every feature on, both sides.
        std::vector<uint8_t> route(2, 0);
        route[(port - 1) / 4] = static_cast<uint8_t>(1u << ((port - 1) % 4));
        state.setGen2(typeMidiPortInfo, address, 7, route, true);
        state.setGen2(typeMidiPortInfo, address, 8, {0x07}, true);
        state.setGen2(typeMidiPortInfo, address, 9, {0x07}, true);
        // No filters: system filters per side, channel filters per side and channel.
        state.setGen2(typeMidiPortInfo, address, 12, {0x01, 0x00, 0x02, 0x00}, true);
        state.setGen2(typeMidiPortInfo, address, 13, {0x01, 0x00, 0x02, 0x00}, true);
        for (uint8_t channel = 1; channel <= 16; ++channel)
        {
            const std::map<int, uint8_t> perChannel{{portArgument, port}, {channelArgument, channel}};
            state.setGen2(typeMidiPortInfo, perChannel, 14, {0x01, 0x00}, true);
            state.setGen2(typeMidiPortInfo, perChannel, 15, {0x01, 0x00}, true);
            // No remap: an empty table per side.
            state.setGen2(typeMidiPortInfo, perChannel, 16, {}, true);
            state.setGen2(typeMidiPortInfo, perChannel, 17, {}, true);
        }
        state.setGen2(typeMidiPortInfo, address, 10, text(name + " In"), true);
        state.setGen2(typeMidiPortInfo, address, 11, text(name + " Out"), true);
        state.setGen2(typeMidiPortInfo, address, 30, text(name), true);
        state.setGen2(typeMidiPortInfo, address, 31, text(name), true);
        for (uint8_t id : {10, 11, 30, 31})
            state.gen2Parameters[Gen2ParameterKey{typeMidiPortInfo, address, id}].accepts = withinPortNameLimit;
        // RTP-MIDI session settings (meaningful on network ports, held by all).
        state.setGen2(typeMidiPortInfo, address, 48, {0x01}, true);
        state.setGen2(typeMidiPortInfo, address, 49, {static_cast<uint8_t>(port)});
        state.setGen2(typeMidiPortInfo, address, 50, text("Session " + std::to_string(port)), true);
        state.setGen2(typeMidiPortInfo, address, 51, text("Net " + std::to_string(port)));
        state.setGen2(typeMidiPortInfo, address, 52, {0x0C, 0x05, 0x20, 0x02, static_cast<uint8_t>(0x30 + port)});
        state.setGen2(typeMidiPortInfo, address, 53, {0x00, 0x27, 0x0C});
        state.setGen2(typeMidiPortInfo, address, 54, text("Remote " + std::to_string(port)));
        state.setGen2(typeMidiPortInfo, address, 55, {0x00, 0x00, 0x00, 0x00, 0x00}, true);
        state.setGen2(typeMidiPortInfo, address, 56, {0x00, 0x00, 0x00}, true);
        state.setGen2(typeMidiPortInfo, address, 57, {}, true);
        // USB host: the device attached now, and no reservation.
        state.setGen2(typeMidiPortInfo, address, 32, {0x01, 0x05});
        state.setGen2(typeMidiPortInfo, address, 33, {0x02, 0x7F, 0x01});
        state.setGen2(typeMidiPortInfo, address, 34, text("Keys Inc"));
        state.setGen2(typeMidiPortInfo, address, 35, text("Keys 49"));
        state.setGen2(typeMidiPortInfo, address, 36, text("KS0049"));
        state.setGen2(typeMidiPortInfo, address, 37, {0x05});
        state.setGen2(typeMidiPortInfo, address, 38, {0x09});
        state.setGen2(typeMidiPortInfo, address, 40, {0x01});
        state.setGen2(typeMidiPortInfo, address, 41, {0x00}, true);
        state.setGen2(typeMidiPortInfo, address, 42, {0x00, 0x00, 0x00}, true);
        state.setGen2(typeMidiPortInfo, address, 43, {0x00, 0x00, 0x00}, true);
        state.setGen2(typeMidiPortInfo, address, 44, {}, true);
        state.setGen2(typeMidiPortInfo, address, 45, {}, true);
        state.setGen2(typeMidiPortInfo, address, 46, {}, true);
        state.setGen2(typeMidiPortInfo, address, 47, {0x00}, true);
        ++port;
    }

    // The reservation command: only the newer models know it. Data: port,
    // 1, attached device (0 clears), reserved host port number.
    state.gen2Commands[0x0806] = [](SimState& s, const std::vector<uint8_t>& data) -> uint8_t {
        if (s.modelText.rfind("sound-k", 0) != 0)
            return 1;
        if (data.size() != 4)
            return 3;
        const std::map<int, uint8_t> address{{portArgument, data[0]}};
        if (!s.gen2(typeMidiPortInfo, address, 41))
            return 1;
        const uint8_t device = data[2];
        auto set = [&](uint8_t id, std::vector<uint8_t> value) {
            s.gen2Parameters[Gen2ParameterKey{typeMidiPortInfo, address, id}].value = std::move(value);
        };
        if (device == 0)
        {
            set(41, {0x00});
            return 0;
        }
        const std::map<int, uint8_t> attached{{3, 4}, {4, 1}, {8, device}};
        auto number = [&](uint8_t id) {
            auto bytes = s.gen2(4, attached, id).value_or(std::vector<uint8_t>{});
            while (bytes.size() < 3)
                bytes.insert(bytes.begin(), 0);
            return bytes;
        };
        set(41, {0x01});
        set(42, number(40));
        set(43, number(41));
        set(44, s.gen2(4, attached, 42).value_or(std::vector<uint8_t>{}));
        set(45, s.gen2(4, attached, 43).value_or(std::vector<uint8_t>{}));
        set(46, s.gen2(4, attached, 44).value_or(std::vector<uint8_t>{}));
        set(47, {data[3]});
        return 0;
    };
}

} // namespace Corvane::Sim
