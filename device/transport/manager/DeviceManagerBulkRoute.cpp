#include "device/transport/manager/DeviceManagerBulkRoute.h"

#include "device/gen2/SysEx2Device.h"
#include "device/transport/manager/DeviceManager.h"

#include <utility>

namespace Corvane
{

DeviceManager* DeviceManagerBulkRoute::enter()
{
    std::lock_guard<std::mutex> guard(mutex);
    if (manager != nullptr)
        ++callsUnderWay;
    return manager;
}

void DeviceManagerBulkRoute::leave()
{
    std::lock_guard<std::mutex> guard(mutex);
    if (--callsUnderWay == 0)
        idle.notify_all();
}

template <typename Call>
auto DeviceManagerBulkRoute::withManager(Call call) -> decltype(call(std::declval<DeviceManager&>()))
{
    using Result = decltype(call(std::declval<DeviceManager&>()));
    DeviceManager* owner = enter();
    if (owner == nullptr)
        return Result();
    // Left even when the call throws, or detach() would wait for ever.
    struct Leave
    {
        DeviceManagerBulkRoute& route;
        ~Leave() { route.leave(); }
    } leaveOnExit{*this};
    return call(*owner);
}

void DeviceManagerBulkRoute::openBulkRoute(DeviceId id)
{
    withManager([id](DeviceManager& owner) {
        owner.bulkTransferDeviceId.store(id);
        owner.openBulkWindow(id);
    });
}

std::optional<DeviceId> DeviceManagerBulkRoute::deviceIdOf(const Device* device)
{
    return withManager([device](DeviceManager& owner) { return owner.deviceIdOf(device); });
}

void DeviceManagerBulkRoute::detach()
{
    std::unique_lock<std::mutex> lock(mutex);
    manager = nullptr;
    // No deadline: a call under way holds at most the device lock for a
    // moment, and returning before it ends would let it reach a freed manager.
    idle.wait(lock, [this] { return callsUnderWay == 0; });
}

std::optional<DeviceId> DeviceManager::deviceIdOf(const Device* device)
{
    std::lock_guard<std::mutex> guard(deviceMutex);
    for (const auto& [id, known] : devices)
    {
        if (known.get() == device)
            return id;
    }
    return std::nullopt;
}

void DeviceManager::installBulkRoute(const std::shared_ptr<Device>& device) const
{
    if (auto second = std::dynamic_pointer_cast<SysEx2Device>(device))
        second->setBulkRoute(bulkRoute);
}

} // namespace Corvane
