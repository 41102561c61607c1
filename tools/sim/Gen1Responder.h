#pragma once

#include "tools/sim/Gen1Model.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace Corvane::Sim
{

// One reply of the simulated first-generation interface, before framing:
// its command number (the two command bytes as a 14-bit value, 00 nn), its
// payload, and how long the interface waits before it sends it.
struct Gen1Reply
{
    int command = 0;
    std::vector<uint8_t> payload;
    std::chrono::milliseconds delay{0};
};

// The reply number of an acknowledgement; its payload is 40, the request's
// command byte and an error code (0: done).
inline constexpr int gen1AckCommand = 0x0F;

// Answers one first-generation request (command bytes 40 nn, payload) from
// the model, the way the interface would, then applies the reply behaviour
// that the model holds for nn. Commands it does not know are answered with an
// error acknowledgement. Records the request in model.requests. Takes the
// model's mutex.
std::optional<Gen1Reply> respondGen1(Gen1Model& model, uint8_t commandByte, const std::vector<uint8_t>& payload);

} // namespace Corvane::Sim
