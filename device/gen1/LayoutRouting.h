#pragma once

#include "device/gen1/LayoutModeTable.h"
#include "device/gen1/SysEx1Device.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvane
{

// The routing records that a layout routine read from the interface, keyed
// by port (patchbays) and by (port, number) (mixer outputs and inputs).
struct LayoutRouting
{
    std::map<int, SysEx1Device::AudioPatchbayParm> patchbays;
    std::map<std::pair<int, int>, SysEx1Device::MixerOutputParm> outputs;
    std::map<std::pair<int, int>, SysEx1Device::MixerInputParm> inputs;

    // Patch block k (from 1) of a port as inputChannel/inputAudioPort.
    RoutePair block(int port, int k) const;
    // Mixer input k of a port as source port/source channel.
    RoutePair input(int port, int k) const;
    // Mixer output k of a port is k and drives output channel `drives`.
    bool outputDrives(int port, int k, int drives) const;
};

// Reads the groups: each group's requests are sent together, then awaited
// one by one (isFutureReady). A reply that does not come in time, or that
// could not be decoded, ends the read: the group's line (lineFor its text
// number) is logged at INFO and nothing is answered.
std::optional<LayoutRouting> readLayoutGroups(SysEx1Device& device, const std::vector<LayoutGroup>& groups,
                                              const std::function<std::string(int)>& lineFor);

enum class LayoutWriteResult
{
    Answered,    // every write was answered and taken
    Refused,     // every write was answered, at least one refused
    Unanswered,  // a write went unanswered; the groups after it were not sent
};

// Writes the records of each group from routing, group by group, as
// readLayoutGroups reads them.
LayoutWriteResult writeLayoutGroups(SysEx1Device& device, const LayoutRouting& routing,
                                    const std::vector<LayoutGroup>& groups,
                                    const std::function<std::string(int)>& lineFor);

// A future's value after isFutureReady, or nothing when it is not ready in
// time or holds an error.
template <typename T>
std::optional<T> takeWhenReady(std::future<T>& future)
{
    if (!isFutureReady(future))
        return std::nullopt;
    try
    {
        return future.get();
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

inline void infoLine(const std::string& text)
{
    LogStream::create(LogLevel::INFO) << text;
}

} // namespace Corvane
