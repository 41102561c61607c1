#pragma once

#include "device/sysex/DataBlock.h"

#include <memory>

namespace Corvane
{

// An empty block of a wire type (1..6 or 0x70); null for any other type.
std::shared_ptr<DataBlock> makeDataBlock(int type);

} // namespace Corvane
