// First-generation MIDI rows of the simulated interface's command table: the
// MIDI information, port information and detail, port names, routes and the
// USB-host devices, answered from SimState::gen1. Sets are acknowledged
// (command 15: 40, the command byte, an error code); a port the table lacks
// is refused with error code 3, or not answered by a get.

#include "tools/sim/SimGen1Rows.h"

#include <fmt/format.h>

namespace Corvane::Sim
{

namespace
{
using namespace Gen1Rows;

// Writes the text's raw bytes with no count or terminator, unlike putCounted.
void putText(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

Payload midiInformation(SimState& state, const std::vector<uint8_t>&)
{
    const auto& g = state.gen1;
    // Layout: 1, the port count and devPortId in two put7 bytes each, five info bytes, the
    // host-device count, and then byte 11.
    std::vector<uint8_t> out{1};
    put7(out, g.ports.size(), 2);
    put7(out, g.devPortId, 2);
    out.insert(out.end(), {g.midiInfoByte5, g.midiInfoByte6, g.midiInfoByte7, g.midiInfoByte8, g.midiInfoByte9,
                           static_cast<uint8_t>(g.hostDevices.size()), g.midiInfoByte11});
    return out;
}

Payload portInformation(SimState& state, const std::vector<uint8_t>& payload)
{
    // Gets name the port from byte 0; sets use portAt(payload, 1) because their payload begins
    // with 01.
    const int id = portAt(payload, 0);
    const Gen1Port* port = findPort(state, id);
    if (!port)
        return std::nullopt;
    std::vector<uint8_t> out{1};
    put7(out, static_cast<uint64_t>(id), 2);
    out.push_back(port->portInfoByte3);
    out.insert(out.end(), port->jackBytes.begin(), port->jackBytes.end());
    out.push_back(port->portInfoByte8);
    out.push_back(port->portInfoByte9);
    putText(out, port->name);
    return out;
}

uint8_t renamePort(SimState& state, const std::vector<uint8_t>& payload)
{
    // The port is looked up before the size check, so a missing port is refused as noSuchPort even
    // when the payload is short.
    Gen1Port* port = findPort(state, portAt(payload, 1));
    if (!port)
        return noSuchPort;
    if (payload.size() < 10)
        return badRequest;
    // The new name is everything from byte 10 on; a payload of exactly 10 bytes sets an empty
    // name.
    port->name.assign(payload.begin() + 10, payload.end());
    return done;
}

Payload portDetail(SimState& state, const std::vector<uint8_t>& payload)
{
    const int id = portAt(payload, 0);
    const Gen1Port* port = findPort(state, id);
    if (!port)
        return std::nullopt;
    std::vector<uint8_t> out{1};
    put7(out, static_cast<uint64_t>(id), 2);
    // The reply byte is masked to 7 bits, but the switch tests the full value; types other than 2,
    // 3 and 4 add nothing after it.
    out.push_back(static_cast<uint8_t>(port->detailType & 0x7F));
    switch (port->detailType)
    {
    case 2:
        out.push_back(port->connectFlag);
        break;
    case 3:
        out.push_back(port->reserved ? 1 : 0);
        out.push_back(port->hostDevice);
        out.push_back(port->hostPort);
        put7(out, port->vendorId, 3);
        put7(out, port->productId, 3);
        putCounted(out, port->vendorName);
        putCounted(out, port->productName);
        break;
    case 4:
        put7(out, port->ethPortNumber, 3);
        out.push_back(port->ethConnectFlag);
        putCounted(out, port->ethString);
        break;
    default:
        break;
    }
    return out;
}

uint8_t writePortDetail(SimState& state, const std::vector<uint8_t>& payload)
{
    Gen1Port* port = findPort(state, portAt(payload, 1));
    if (!port)
        return noSuchPort;
    if (payload.size() < 4)
        return badRequest;
    // Byte 3 is the detail type. Only USB-host (3) fields are stored, and any other type is
    // acknowledged with no change.
    if (payload[3] == 3)
    {
        if (payload.size() < 7)
            return badRequest;
        port->reserved = payload[4] != 0;
        port->hostDevice = payload[5];
        port->hostPort = payload[6];
    }
    return done;
}

Payload hostDeviceDetail(SimState& state, const std::vector<uint8_t>& payload)
{
    // The device number is read from byte 1; byte 0 is not checked.
    if (payload.size() < 2)
        return std::nullopt;
    auto found = state.gen1.hostDevices.find(payload[1]);
    if (found == state.gen1.hostDevices.end())
        return std::nullopt;
    const Gen1HostDevice& device = found->second;
    std::vector<uint8_t> out{1, payload[1], device.detailByte2, device.portCountIn, device.portCountOut};
    put7(out, device.vendorId, 3);
    put7(out, device.productId, 3);
    putCounted(out, device.vendorName);
    putCounted(out, device.productName);
    return out;
}

// The route bitmap as wide as the port count asks: four ports a byte,
// an even number of bytes.
std::size_t bitmapLength(std::size_t portCount)
{
    // For example, 8 ports need (7)/4 + 1 = 2 bytes, which is already even; 9 ports need 3, padded
    // to 4; 0 ports give 1, padded to 2.
    const std::size_t bytes = portCount >= 1 ? (portCount - 1) / 4 + 1 : 1;
    return bytes + bytes % 2;
}

Payload readRoute(SimState& state, const std::vector<uint8_t>& payload)
{
    const int id = portAt(payload, 0);
    const Gen1Port* port = findPort(state, id);
    if (!port)
        return std::nullopt;
    std::vector<uint8_t> out{1};
    put7(out, static_cast<uint64_t>(id), 2);
    std::vector<uint8_t> bitmap(bitmapLength(state.gen1.ports.size()), 0);
    for (int destination : port->route)
    {
        // Destination d sets bit (d-1)%4 of byte (d-1)/4; destination 6 sets bit 1 of byte 1.
        // Destinations that don't fit the bitmap are left out.
        const auto index = static_cast<std::size_t>(destination - 1);
        if (destination >= 1 && index / 4 < bitmap.size())
            bitmap[index / 4] = static_cast<uint8_t>(bitmap[index / 4] | 1u << (index % 4));
    }
    out.insert(out.end(), bitmap.begin(), bitmap.end());
    return out;
}

uint8_t writeRoute(SimState& state, const std::vector<uint8_t>& payload)
{
    Gen1Port* port = findPort(state, portAt(payload, 1));
    if (!port)
        return noSuchPort;
    // The route is cleared first, so a payload with no bitmap bytes empties it. Byte 3, bit 0 is
    // destination 1, and byte 4, bit 2 is 4 + 2 + 1 = 7.
    port->route.clear();
    for (std::size_t i = 3; i < payload.size(); ++i)
        for (int bit = 0; bit < 4; ++bit)
            if (payload[i] & 1u << bit)
                port->route.insert(static_cast<int>((i - 3) * 4) + bit + 1);
    return done;
}
} // namespace

void installGen1PortDefaults(SimState& state)
{
    // Replaces whatever port table was there with eight jack ports.
    state.gen1.setJackPorts(8);

    // Raw version texts and mode byte, when a test sets them.
    auto mode = state.gen1Commands[0x4001].reply;
    // Wraps the 0x4001 reply that installGen1Defaults put in place, so it must run after that; a
    // set modeByte overrides the mode.
    state.gen1Commands[0x4001].reply = [mode](SimState& s, const std::vector<uint8_t>& payload) -> Payload {
        if (s.gen1.modeByte)
            return std::vector<uint8_t>{0, *s.gen1.modeByte};
        return mode(s, payload);
    };
    auto info = state.gen1Commands[0x4007].reply;
    state.gen1Commands[0x4007].reply = [info](SimState& s, const std::vector<uint8_t>& payload) -> Payload {
        const std::optional<std::string>* raw = nullptr;
        // Only info ids 5 (firmware) and 6 (hardware) can be overridden; any other id, or an unset
        // text, falls through to the earlier reply.
        if (!payload.empty() && payload[0] == 5)
            raw = &s.gen1.firmwareText;
        if (!payload.empty() && payload[0] == 6)
            raw = &s.gen1.hardwareText;
        if (raw == nullptr || !raw->has_value())
            return info(s, payload);
        std::vector<uint8_t> out{payload[0]};
        putText(out, **raw);
        return out;
    };

    // With no reply command set, each reply goes out under the request's low byte plus one: 0x4020
    // is answered as 0x21.
    state.gen1Commands[0x4020] = {midiInformation, std::nullopt};
    state.gen1Commands[0x4022] = {portInformation, std::nullopt};
    state.gen1Commands[0x4023] = ack(0x23, renamePort);
    state.gen1Commands[0x4028] = {readRoute, std::nullopt};
    state.gen1Commands[0x4029] = ack(0x29, writeRoute);
    state.gen1Commands[0x402A] = {portDetail, std::nullopt};
    state.gen1Commands[0x402B] = ack(0x2B, writePortDetail);
    state.gen1Commands[0x402E] = {hostDeviceDetail, std::nullopt};
    // The setting rows are installed last, on top of these.
    installGen1SettingDefaults(state);
}

} // namespace Corvane::Sim
