#pragma once

#include "device/sysex/SysExMessage.h"
#include "tools/sim/SimState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Corvane::Sim
{

// One request as the simulated interface received it: the bytes from F0 to
// F7 and their parse.
struct SimRequest
{
    std::vector<uint8_t> bytes;
    SysExMessage parsed;
};

// Answers the requests of one kind (a protocol generation, or the boot
// loader). Responders are tried in order; the first whose accepts() is true
// answers. They run on the simulator's thread under its lock.
class SimResponder
{
public:
    virtual ~SimResponder() = default;
    virtual bool accepts(const SimRequest& request, const SimState& state) const = 0;
    // The replies to send (none for a request the interface does not answer).
    virtual std::vector<juce::MidiMessage> respond(const SimRequest& request, SimState& state) = 0;
    // The error answer this kind of request gets when the test asks for one.
    virtual std::vector<juce::MidiMessage> respondWithError(const SimRequest& request, SimState& state,
                                                            uint8_t errorCode) = 0;
};

std::unique_ptr<SimResponder> makeGen2Responder();
// Preset dumps and restores (bulk transfer); tried before makeGen2Responder.
std::unique_ptr<SimResponder> makeGen2BulkResponder();
std::unique_ptr<SimResponder> makeGen1Responder();
std::unique_ptr<SimResponder> makeFirmwareResponder();

} // namespace Corvane::Sim
