// Returns every MIDI port of the interface to a neutral state: no routes,
// no filters, every channel remapped onto itself.
#include "device/gen2/SysEx2Device.h"

namespace Corvane
{

namespace
{

constexpr int channelCount = 16;
constexpr int kindCount = 7;

// Starts one step; false when it failed to start or did not answer in time.
// A failed step does not stop the ones after it.
template <typename Start>
std::optional<std::future<bool>> startStep(Start start)
{
    try
    {
        return start();
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

bool settled(std::optional<std::future<bool>>& step)
{
    if (!step)
        return false;
    try
    {
        return step->wait_for(SysEx2Device::compositeWait) == std::future_status::ready;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

} // namespace

void SysEx2Device::ClearAll()
{
    auto count = PortCount();
    if (count.wait_for(compositeWait) != std::future_status::ready)
        return;
    const int ports = count.get();

    for (int port = 1; port <= ports; ++port)
    {
        auto route = startStep([&] { return SetPortRoute(port, {}); });
        settled(route);

        auto systemIn = startStep([&] { return SetFilterSystemIn(port, {}); });
        auto systemOut = startStep([&] { return SetFilterSystemOut(port, {}); });
        if (settled(systemIn))
            settled(systemOut);

        for (int channel = 1; channel <= channelCount; ++channel)
        {
            auto channelIn = startStep([&] { return SetFilterChannelIn(port, channel, {}); });
            auto channelOut = startStep([&] { return SetFilterChannelOut(port, channel, {}); });
            if (settled(channelIn))
                settled(channelOut);

            CorvaneDevice::ChannelRemap identity;
            for (int kind = 0; kind < kindCount; ++kind)
                identity[static_cast<CorvaneDevice::ChannelFilters>(kind)] = channel;
            auto remapIn = startStep([&] { return SetRemapChannelIn(port, channel, identity); });
            auto remapOut = startStep([&] { return SetRemapChannelOut(port, channel, identity); });
            if (settled(remapIn))
                settled(remapOut);
        }
    }
}

} // namespace Corvane
