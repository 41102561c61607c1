#pragma once

// Building blocks shared by the first-generation rows of the simulated
// interface's command table: the reply payload type, the acknowledgement
// (command 15: 40, the command byte, an error code) and the port lookup.

#include "device/sysex/SysExCodec.h"
#include "tools/sim/SimState.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvane::Sim::Gen1Rows
{

using Payload = std::optional<std::vector<uint8_t>>;

inline constexpr uint16_t acknowledgement = 0x0F;
inline constexpr uint8_t done = 0;
inline constexpr uint8_t badRequest = 1;
inline constexpr uint8_t noSuchPort = 3;

inline void put7(std::vector<uint8_t>& out, uint64_t value, int digits)
{
    write7BitValue(out, value, static_cast<size_t>(digits));
}

// A length byte followed by at most 127 bytes of text.
inline void putCounted(std::vector<uint8_t>& out, const std::string& text)
{
    const std::size_t length = text.size() & 0x7F;
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

// The 14-bit port number at offset at, or -1 when the payload is too short.
inline int portAt(const std::vector<uint8_t>& payload, std::size_t at)
{
    if (payload.size() < at + 2)
        return -1;
    return (payload[at] & 0x7F) << 7 | (payload[at + 1] & 0x7F);
}

inline Gen1Port* findPort(SimState& state, int id)
{
    auto found = state.gen1.ports.find(id);
    return found == state.gen1.ports.end() ? nullptr : &found->second;
}

// A set that answers with an acknowledgement carrying apply's error code.
inline Gen1Command ack(uint8_t commandByte, std::function<uint8_t(SimState&, const std::vector<uint8_t>&)> apply)
{
    return {[commandByte, apply](SimState& state, const std::vector<uint8_t>& payload) -> Payload {
                return std::vector<uint8_t>{0x40, commandByte, apply(state, payload)};
            },
            acknowledgement};
}

} // namespace Corvane::Sim::Gen1Rows
