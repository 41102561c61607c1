#pragma once

// What the tests of presets, failover, triggers and control events read
// from the requests a device sent: their arguments and parameter lists, and
// the requests of one data type or opcode.

#include "support/Gen2Bench.h"

#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockParmList.h"

#include <map>
#include <vector>

namespace Gen2Test
{

constexpr int deviceFeature = 3;

inline std::map<int, uint8_t> argsOf(const SysEx2Message& request)
{
    auto found = request.blocks.find(Corvane::DataBlockArgVal::blockType);
    if (found == request.blocks.end())
        return {};
    auto args = std::dynamic_pointer_cast<Corvane::DataBlockArgVal>(found->second);
    return args ? args->args : std::map<int, uint8_t>{};
}

inline std::vector<uint8_t> listedOf(const SysEx2Message& request)
{
    auto found = request.blocks.find(Corvane::DataBlockParmList::blockType);
    if (found == request.blocks.end())
        return {};
    auto list = std::dynamic_pointer_cast<Corvane::DataBlockParmList>(found->second);
    return list ? list->parmIds : std::vector<uint8_t>{};
}

// The requests of one opcode (and data type), in order.
inline std::vector<SysEx2Message> requestsOf(const Bench& bench, int opcode, int dataType = deviceFeature)
{
    std::vector<SysEx2Message> found;
    for (auto& request : bench.requests())
        if (request.opcode == opcode && request.dataType == dataType)
            found.push_back(request);
    return found;
}

// A device-feature parameter as the simulated interface holds it now.
inline std::vector<uint8_t> featureValue(const Bench& bench, uint8_t id, const std::map<int, uint8_t>& args = {})
{
    return bench.sim.snapshot().gen2(deviceFeature, args, id).value_or(std::vector<uint8_t>{});
}

// Subscribes to a notification topic and waits until the interface has it.
inline void subscribe(Bench& bench, bool program, bool failover)
{
    if (program)
        bench.device->SetProgramNotifications(true);
    if (failover)
        bench.device->SetFailoverNotifications(true);
    const size_t wanted = (program ? 1 : 0) + (failover ? 1 : 0);
    ASSERT_TRUE(eventually([&] { return bench.sim.snapshot().notificationRegistrations.size() == wanted; }));
}

} // namespace Gen2Test
