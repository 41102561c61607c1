#pragma once

#include <cstdint>
#include <string>

namespace Corvane
{

// Where the computer's own RTP-MIDI sessions live and where an interface's
// configuration session is reached. The program uses the standard values;
// tests keep everything on loopback and on ports the system hands out.
struct RtpMidiSessionSettings
{
    // Address the local session sockets bind to.
    std::string localAddress = "0.0.0.0";
    // Local control ports N tried in turn, even numbers from the first up to
    // the last, each with N + 1 as its data port. A first port of 0 lets the
    // system choose the control port, with the next port as data port.
    uint16_t firstLocalPort = 15004;
    uint16_t lastLocalPort = 16004;
    // The control port of every interface's configuration session.
    uint16_t configPort = 5002;

    static RtpMidiSessionSettings standard() { return RtpMidiSessionSettings{}; }
};

} // namespace Corvane
