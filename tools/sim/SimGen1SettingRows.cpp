// First-generation setting rows of the simulated interface's command table:
// filters and remaps per port side, the Ethernet port's settings, RTP-MIDI
// connection parameters and details per port, and save/restore. Every set
// stores what it carries so a test can read it back; sets are acknowledged
// (command 15: 40, the command byte, an error code).

#include "tools/sim/SimGen1Rows.h"

namespace Corvane::Sim
{

namespace
{
using namespace Gen1Rows;

// Reads digits 7-bit groups starting at offset at, most significant first, dropping each byte's
// top bit: bytes 01 02 with 2 digits give 1 << 7 | 2 = 130. It does not check the length, so every
// caller checks the payload size before calling it.
uint64_t get7(const std::vector<uint8_t>& in, std::size_t at, int digits)
{
    uint64_t value = 0;
    for (int i = 0; i < digits; ++i)
        value = value << 7 | (in[at + static_cast<std::size_t>(i)] & 0x7F);
    return value;
}

// The address is reinterpreted as a signed 32-bit value and widened to 64 bits before it is
// written as five 7-bit digits, so an address with its top bit set becomes a 64-bit value with all
// upper bits set; the write rows mask what they read back to 32 bits.
void putAddress(std::vector<uint8_t>& out, uint32_t address)
{
    put7(out, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(address))), 5);
}

// Looks up the port whose 14-bit number sits at offset at; a payload too short for it yields id
// -1, which goes to the lookup like any other id.
Gen1Port* findPort(SimState& state, std::size_t at, const std::vector<uint8_t>& payload)
{
    return Gen1Rows::findPort(state, portAt(payload, at));
}

// A port side: 1 input, 2 output.
int sideAt(const std::vector<uint8_t>& payload, std::size_t at)
{
    // Turns the side byte into the index of the filters or remaps pair (1 gives 0, 2 gives 1); a
    // missing byte or any other value gives -1.
    return payload.size() > at && (payload[at] == 1 || payload[at] == 2) ? payload[at] - 1 : -1;
}

// The request is port (2 bytes) then side. The reply is 1, the echoed port and side, the entry
// count, the system filters as two 7-bit digits, the channel filter bytes, then the entries. An
// unknown port or side produces no reply at all.
Payload readFilter(SimState& state, const std::vector<uint8_t>& payload)
{
    Gen1Port* port = findPort(state, 0, payload);
    const int side = sideAt(payload, 2);
    if (!port || side < 0)
        return std::nullopt;
    const Gen1Filter& filter = port->filters[side];
    // Filter entries are stored as raw bytes, 5 per entry, so the count is the stored length
    // divided by 5.
    std::vector<uint8_t> out{1, payload[0], payload[1], payload[2], static_cast<uint8_t>(filter.entries.size() / 5)};
    put7(out, filter.systemFilters, 2);
    out.insert(out.end(), filter.channelFilters.begin(), filter.channelFilters.end());
    out.insert(out.end(), filter.entries.begin(), filter.entries.end());
    return out;
}

// Layout: byte 0 is not read, port at 1-2, side at 3, entry count at 4, system filters at 5-6, 16
// channel filter bytes at 7-22, then 5 bytes per entry; a count of 2 needs exactly 23 + 10 = 33
// bytes.
uint8_t writeFilter(SimState& state, const std::vector<uint8_t>& payload)
{
    Gen1Port* port = findPort(state, 1, payload);
    const int side = sideAt(payload, 3);
    // The port and side are checked before the length, so a short payload with an unknown port is
    // answered noSuchPort, not badRequest.
    if (!port || side < 0)
        return noSuchPort;
    if (payload.size() < 23 || payload.size() != 23 + payload[4] * std::size_t{5})
        return badRequest;
    Gen1Filter& filter = port->filters[side];
    filter.systemFilters = static_cast<uint16_t>(get7(payload, 5, 2));
    filter.channelFilters.assign(payload.begin() + 7, payload.begin() + 23);
    filter.entries.assign(payload.begin() + 23, payload.end());
    return done;
}

// Same request shape as readFilter, but remap entries are 6 bytes each and there are no system
// filters.
Payload readRemap(SimState& state, const std::vector<uint8_t>& payload)
{
    Gen1Port* port = findPort(state, 0, payload);
    const int side = sideAt(payload, 2);
    if (!port || side < 0)
        return std::nullopt;
    const Gen1Remap& remap = port->remaps[side];
    std::vector<uint8_t> out{1, payload[0], payload[1], payload[2], static_cast<uint8_t>(remap.entries.size() / 6)};
    out.insert(out.end(), remap.channelRemaps.begin(), remap.channelRemaps.end());
    out.insert(out.end(), remap.entries.begin(), remap.entries.end());
    return out;
}

// Layout: port at 1-2, side at 3, count at 4, 32 channel remap bytes at 5-36, then 6 bytes per
// entry; a count of 1 needs exactly 37 + 6 = 43 bytes.
uint8_t writeRemap(SimState& state, const std::vector<uint8_t>& payload)
{
    Gen1Port* port = findPort(state, 1, payload);
    const int side = sideAt(payload, 3);
    if (!port || side < 0)
        return noSuchPort;
    if (payload.size() < 37 || payload.size() != 37 + payload[4] * std::size_t{6})
        return badRequest;
    Gen1Remap& remap = port->remaps[side];
    remap.channelRemaps.assign(payload.begin() + 5, payload.begin() + 37);
    remap.entries.assign(payload.begin() + 37, payload.end());
    return done;
}

// Only the first two payload bytes are needed, and they are echoed. The reply is 1, the echo, the
// dynamic flag, each static then each current address as five 7-bit digits, 12 bytes of fixed text
// and the counted name.
Payload readEthernet(SimState& state, const std::vector<uint8_t>& payload)
{
    if (payload.size() < 2)
        return std::nullopt;
    const Gen1Ethernet& ethernet = state.gen1.ethernet;
    std::vector<uint8_t> out{1, payload[0], payload[1], static_cast<uint8_t>(ethernet.dynamicAddressing ? 1 : 0)};
    for (uint32_t address : ethernet.staticIp)
        putAddress(out, address);
    for (uint32_t address : ethernet.currentIp)
        putAddress(out, address);
    std::string fixed = ethernet.fixedText;
    // Shorter text is padded with spaces and longer text is cut, so this field is always 12 bytes.
    fixed.resize(12, ' ');
    out.insert(out.end(), fixed.begin(), fixed.end());
    putCounted(out, ethernet.name);
    return out;
}

// The payload must be exactly 48 bytes. Only the dynamic flag at byte 3 and three static addresses
// at bytes 4, 9 and 14 are stored; the current addresses, text and name are read-only here.
uint8_t writeEthernet(SimState& state, const std::vector<uint8_t>& payload)
{
    if (payload.size() != 48)
        return badRequest;
    Gen1Ethernet& ethernet = state.gen1.ethernet;
    ethernet.dynamicAddressing = payload[3] != 0;
    for (std::size_t i = 0; i < 3; ++i)
        ethernet.staticIp[i] = static_cast<uint32_t>(get7(payload, 4 + 5 * i, 5) & 0xFFFFFFFF);
    return done;
}

Payload readRtpParm(SimState& state, const std::vector<uint8_t>& payload)
{
    Gen1Port* port = findPort(state, 0, payload);
    if (!port)
        return std::nullopt;
    const Gen1RtpParm& parm = port->rtpParm;
    // The three single setting bytes are copied straight into the reply, and writeRtpParm takes
    // them straight from bytes 3-5.
    std::vector<uint8_t> out{1, payload[0], payload[1], parm.settingA, parm.settingB, parm.sessionFlags};
    putAddress(out, parm.ipAddress);
    put7(out, parm.ethPortNumber, 3);
    putCounted(out, parm.sessionName);
    return out;
}

// Layout: port at 1-2, three setting bytes at 3-5, address at 6-10, port number at 11-13, name
// length at 14, then the name; a 4-byte name needs exactly 19 bytes.
uint8_t writeRtpParm(SimState& state, const std::vector<uint8_t>& payload)
{
    Gen1Port* port = findPort(state, 1, payload);
    if (!port)
        return noSuchPort;
    if (payload.size() < 15 || payload.size() != 15 + std::size_t{payload[14]})
        return badRequest;
    Gen1RtpParm& parm = port->rtpParm;
    parm.settingA = payload[3];
    parm.settingB = payload[4];
    parm.sessionFlags = payload[5];
    parm.ipAddress = static_cast<uint32_t>(get7(payload, 6, 5) & 0xFFFFFFFF);
    parm.ethPortNumber = static_cast<uint32_t>(get7(payload, 11, 3));
    parm.sessionName.assign(payload.begin() + 15, payload.end());
    return done;
}

Payload readRtpDetail(SimState& state, const std::vector<uint8_t>& payload)
{
    Gen1Port* port = findPort(state, 0, payload);
    if (!port)
        return std::nullopt;
    const Gen1RtpDetail& detail = port->rtpDetail;
    // This reply has a fixed 0 byte after the echoed port, and no write row exists for these
    // details.
    std::vector<uint8_t> out{1, payload[0], payload[1], 0};
    putAddress(out, detail.ipAddress);
    put7(out, detail.ethPortNumber, 3);
    putCounted(out, detail.sessionName);
    return out;
}
} // namespace

// Read rows have no acknowledgement command and return their payload, or nothing, directly. Each
// write row's key has the command byte its acknowledgement echoes as its low byte, for example
// 0x4025 and 0x25.
void installGen1SettingDefaults(SimState& state)
{
    state.gen1Commands[0x4024] = {readFilter, std::nullopt};
    state.gen1Commands[0x4025] = ack(0x25, writeFilter);
    state.gen1Commands[0x4026] = {readRemap, std::nullopt};
    state.gen1Commands[0x4027] = ack(0x27, writeRemap);
    state.gen1Commands[0x400D] = {readEthernet, std::nullopt};
    state.gen1Commands[0x400E] = ack(0x0E, writeEthernet);
    state.gen1Commands[0x407E] = {readRtpParm, std::nullopt};
    state.gen1Commands[0x407F] = ack(0x7F, writeRtpParm);
    state.gen1Commands[0x402C] = {readRtpDetail, std::nullopt};
    state.gen1Commands[0x4011] = ack(0x11, [](SimState& s, const std::vector<uint8_t>& payload) -> uint8_t {
        // Accepts exactly one byte from 1 to 3. The codes are only recorded, in arrival order, so
        // a test can check which saves or restores were requested.
        if (payload.size() != 1 || payload[0] < 1 || payload[0] > 3)
            return badRequest;
        s.gen1.saveRestoreCodes.push_back(payload[0]);
        return done;
    });
}

} // namespace Corvane::Sim
