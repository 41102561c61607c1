#include "device/sysex/SXSessionInfo.h"

#include "device/sysex/DataBlockParmVal.h"

#include <cstdlib>

namespace Corvane
{

namespace
{

constexpr int sessionParmKey = 3;

// The value block under key 3; a missing one is created. A block of another
// kind under that key is left alone unless replace is set.
std::shared_ptr<DataBlockParmVal> sessionParms(SXSessionInfo& message, bool replace)
{
    auto& slot = message.blocks[sessionParmKey];
    auto values = std::dynamic_pointer_cast<DataBlockParmVal>(slot);
    if (!values && (!slot || replace))
    {
        values = std::make_shared<DataBlockParmVal>();
        slot = values;
    }
    return values;
}

} // namespace

void setSessionParm1(SXSessionInfo& message, int value)
{
    sessionParms(message, true)->setInt(1, value, 2);
}

int getSessionParm19(SXSessionInfo& message)
{
    const auto values = sessionParms(message, false);
    return values ? static_cast<int>(values->getInt(19)) : 0;
}

int makeAppSessionId()
{
    return std::rand() % 0x10000000;
}

} // namespace Corvane
