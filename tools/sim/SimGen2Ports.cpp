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

std::vector<uint8_t> text(const std::string& value)
{
    return {value.begin(), value.end()};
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
        ++port;
    }
}

} // namespace Corvane::Sim
