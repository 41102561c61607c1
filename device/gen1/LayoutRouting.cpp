/*
 * Reads and writes a layout's routing records group by group. request turns one LayoutRequest into
 * the matching get and holds its future in a three-way variant; take waits on whichever future
 * that is and files the record in the routing map under the request's key. readLayoutGroups sends
 * all gets of a group before awaiting any, and stops at the first missing or failed reply after
 * logging that group's line. writeLayoutGroups does the same with sets built from the routing, so
 * each requested record must already be there.
 */
#include "device/gen1/LayoutRouting.h"

#include <variant>

namespace Corvane
{

namespace
{

using Pending = std::variant<std::future<SysEx1Device::AudioPatchbayParm>, std::future<SysEx1Device::MixerOutputParm>,
                             std::future<SysEx1Device::MixerInputParm>>;

Pending request(SysEx1Device& device, const LayoutRequest& r)
{
    switch (r.kind)
    {
    case LayoutRequest::Kind::Patchbay:
        return device.GetAudioPatchbayParm(r.port);
    case LayoutRequest::Kind::MixerOutput:
        return device.GetMixerOutputParm(r.port, r.number);
    case LayoutRequest::Kind::MixerInput:
        break;
    }
    // The MixerInput case, and any kind value outside the three named ones, falls out of the
    // switch to the mixer-input get.
    return device.GetMixerInputParm(r.port, r.number);
}

// Takes the record into routing; false when it did not come in time.
bool take(Pending& pending, const LayoutRequest& r, LayoutRouting& routing)
{
    return std::visit(
        [&](auto& future)
        {
            auto value = takeWhenReady(future);
            if (!value)
                return false;
            using Record = std::decay_t<decltype(*value)>;
            // The record type comes from the future the variant holds, so each instantiation
            // compiles only its own branch; a second record under the same key replaces the first.
            if constexpr (std::is_same_v<Record, SysEx1Device::AudioPatchbayParm>)
                routing.patchbays[r.port] = std::move(*value);
            else if constexpr (std::is_same_v<Record, SysEx1Device::MixerOutputParm>)
                routing.outputs[{r.port, r.number}] = std::move(*value);
            else
                routing.inputs[{r.port, r.number}] = std::move(*value);
            return true;
        },
        pending);
}

std::future<bool> write(SysEx1Device& device, const LayoutRouting& routing, const LayoutRequest& r)
{
    switch (r.kind)
    {
    case LayoutRequest::Kind::Patchbay:
        // at() throws std::out_of_range when the routing lacks the record, for example a patchbay
        // port that was never read.
        return device.SetAudioPatchbayParm(routing.patchbays.at(r.port));
    case LayoutRequest::Kind::MixerOutput:
        return device.SetMixerOutputParm(routing.outputs.at({r.port, r.number}));
    case LayoutRequest::Kind::MixerInput:
        break;
    }
    return device.SetMixerInputParm(routing.inputs.at({r.port, r.number}));
}

} // namespace

RoutePair LayoutRouting::block(int port, int k) const
{
    const auto& blocks = patchbays.at(port).patchBlocks;
    // k counts from 1, so k = 1 reads patchBlocks[0]; k = 0 becomes a huge index and, like k
    // beyond the 16 places, makes at() throw.
    const auto& b = blocks.at(static_cast<std::size_t>(k - 1));
    // The pair is channel first, then port; input() below gives port first, then channel.
    return {b.inputChannel, b.inputAudioPort};
}

RoutePair LayoutRouting::input(int port, int k) const
{
    const auto& i = inputs.at({port, k});
    return {i.inputAudioPort, i.inputChannel};
}

bool LayoutRouting::outputDrives(int port, int k, int drives) const
{
    const auto& o = outputs.at({port, k});
    // Example: record (2, 3) with mixerOutputNumber 3 and mixerOutputs {5, 6} gives true for
    // drives 5 and false for 6; an empty list always gives false.
    return o.mixerOutputNumber == k && !o.mixerOutputs.empty() && o.mixerOutputs.front() == drives;
}

std::optional<LayoutRouting> readLayoutGroups(SysEx1Device& device, const std::vector<LayoutGroup>& groups,
                                              const std::function<std::string(int)>& lineFor)
{
    LayoutRouting routing;
    for (const auto& group : groups)
    {
        std::vector<Pending> pending;
        for (const auto& r : group.requests)
            pending.push_back(request(device, r));
        for (std::size_t i = 0; i < pending.size(); ++i)
        {
            // pending[i] matches group.requests[i] because both were filled in the same order;
            // returning here leaves the rest of the group's futures unawaited.
            if (!take(pending[i], group.requests[i], routing))
            {
                infoLine(lineFor(group.textNumber));
                return std::nullopt;
            }
        }
    }
    return routing;
}

LayoutWriteResult writeLayoutGroups(SysEx1Device& device, const LayoutRouting& routing,
                                    const std::vector<LayoutGroup>& groups,
                                    const std::function<std::string(int)>& lineFor)
{
    bool refused = false;
    for (const auto& group : groups)
    {
        std::vector<std::future<bool>> pending;
        for (const auto& r : group.requests)
            pending.push_back(write(device, routing, r));
        for (auto& future : pending)
        {
            const auto answer = takeWhenReady(future);
            if (!answer)
            {
                infoLine(lineFor(group.textNumber));
                return LayoutWriteResult::Unanswered;
            }
            // A refusal does not stop the writes: every group is still sent, and only an
            // unanswered write, which returns at once, outranks Refused.
            refused = refused || !*answer;
        }
    }
    return refused ? LayoutWriteResult::Refused : LayoutWriteResult::Answered;
}

} // namespace Corvane
