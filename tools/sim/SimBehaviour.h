#pragma once

#include <chrono>
#include <cstdint>

namespace Corvane::Sim
{

// How the simulated interface treats a request, so that every deadline and
// failure path of a device can be driven on purpose.
struct SimBehaviour
{
    enum class Kind
    {
        Answer,    // answer at once, as a healthy interface does
        Silent,    // take the request and never answer
        Late,      // answer after delay
        Error,     // answer with an error (second generation: Ack with errorCode;
                   // first generation: an acknowledgement carrying errorCode)
        Malformed, // answer with the reply cut short (header kept, body torn)
    };

    Kind kind = Kind::Answer;
    std::chrono::milliseconds delay{0};
    uint8_t errorCode = 1;

    static SimBehaviour answer() { return {}; }
    static SimBehaviour silent() { return {Kind::Silent}; }
    static SimBehaviour late(std::chrono::milliseconds after) { return {Kind::Late, after}; }
    static SimBehaviour error(uint8_t code = 1) { return {Kind::Error, std::chrono::milliseconds(0), code}; }
    static SimBehaviour malformed() { return {Kind::Malformed}; }
};

} // namespace Corvane::Sim
