#pragma once

#include "tools/sim/SimState.h"

#include <cstdint>
#include <vector>

namespace Corvane::Sim
{

// Device profiles of the older audio interfaces' routing layouts: the
// audio side as an interface holds it in the four-channel (Vantor) or the
// two-channel (Pellin) layout, at the high (code 7) or low (code 4) sample
// rates, in one mode (1 record, 2 play1, 3 play2, 4 stream). Pellin's mode
// 4 exists at low rates only and has a base of its own (8 inputs, 2 outputs
// on every mixer). Everything the layout does not fix keeps the values of
// setAudioInterface.
enum class SimLayout
{
    Vantor,
    Pellin,
};
void setLayoutProfile(SimGen1Audio& audio, SimLayout layout, bool highRate, int mode);

// Audio port 3's twelve outputs in the output layout (all fed from the USB
// port of the scene in force) or the headphone layout (outputs 11 and 12
// fed by port 3's two mixer outputs), on the base of 14 inputs and 2
// outputs per USB port and a port-3 mixer of 10 inputs and 2 outputs.
void setOutputsProfile(SimGen1Audio& audio, bool headphones, bool highRate, int scene);

// Makes the sample-rate code of the format in force this one.
void setSampleRateCode(SimGen1Audio& audio, uint8_t code);

// Every request 40 nn (command 0x40nn) whose payload begins with these
// bytes is taken and never answered, as if lost on the way; all others as
// before. A set's payload begins with 01 and the port (two bytes).
void dropReply(SimState& state, uint16_t command, std::vector<uint8_t> payload);

} // namespace Corvane::Sim
