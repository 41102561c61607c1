#pragma once

#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/SysEx2Message.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Corvane
{

// Requests keep their parameter block (the list of a read, the values of a
// write) under this key of SysEx2Message::blocks.
constexpr int parameterBlockKey = 3;

// The parameter values of a reply. A reply without a value block (or whose
// type-3 block is something else) reads as a block without parameters, so an
// absent parameter reads as the empty value of its accessor.
inline const DataBlockParmVal& replyValues(const SysEx2Message& reply)
{
    static const DataBlockParmVal none;
    auto found = reply.blocks.find(DataBlockParmVal::blockType);
    if (found == reply.blocks.end())
        return none;
    if (auto values = std::dynamic_pointer_cast<DataBlockParmVal>(found->second))
        return *values;
    return none;
}

// The bytes of one parameter of a reply; nothing when the interface did not
// send it.
inline const std::vector<uint8_t>* replyValue(const SysEx2Message& reply, uint8_t id)
{
    const auto& values = replyValues(reply).values;
    auto found = values.find(id);
    return found == values.end() ? nullptr : &found->second;
}

// True for a well-formed reply of the opcode a read expects.
inline bool isReturnedValues(const SysEx2Message& reply)
{
    return reply.valid && reply.opcode == SXType::RetParmVal;
}

} // namespace Corvane
