#pragma once

#include "tools/sim/SimResponder.h"

#include <memory>

namespace Corvane::Sim
{

// Makes a simulated interface speak one protocol generation only: requests
// of the other generation are taken and left unanswered, as a real interface
// of that generation ignores them (the device manager asks in both on every
// new port and session). While the boot loader runs everything passes, since
// firmware events take their own form. Add it with addResponder, so that it
// is tried before the built-in responders.
std::unique_ptr<SimResponder> makeGenerationFilter(int generation);

} // namespace Corvane::Sim
