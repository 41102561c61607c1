/*
 * Gives devices a way back to a DeviceManager that may be destroyed while they still run. enter
 * and leave count calls under way under one mutex, and detach clears the manager pointer and waits
 * until that count reaches zero. Once detach returns, no route call can touch the manager.
 * installBulkRoute hands the route only to second-generation devices.
 */
#include "device/transport/DeviceManagerBulkRoute.h"

#include "device/gen2/SysEx2Device.h"
#include "device/transport/DeviceManager.h"

namespace Corvane
{

// Returns null without counting once detached. Every non-null result must be matched by one leave.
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

void DeviceManagerBulkRoute::openBulkRoute(DeviceId id)
{
    DeviceManager* owner = enter();
    if (owner == nullptr)
        return;
    // The device id is stored before the window opens, so the manager already knows which device
    // the bulk window is for.
    owner->bulkTransferDeviceId.store(id);
    owner->openBulkWindow(id);
    leave();
}

std::optional<DeviceId> DeviceManagerBulkRoute::deviceIdOf(const Device* device)
{
    DeviceManager* owner = enter();
    if (owner == nullptr)
        return std::nullopt;
    const auto id = owner->deviceIdOf(device);
    leave();
    return id;
}

void DeviceManagerBulkRoute::detach()
{
    std::unique_lock<std::mutex> lock(mutex);
    // Clearing the pointer first makes every later enter return null, so the count can only fall
    // while this waits.
    manager = nullptr;
    // No deadline: a call under way holds at most the device lock for a
    // moment, and returning before it ends would let it reach a freed manager.
    idle.wait(lock, [this] { return callsUnderWay == 0; });
}


std::optional<DeviceId> DeviceManager::deviceIdOf(const Device* device)
{
    std::lock_guard<std::mutex> guard(deviceMutex);
    // Linear scan under deviceMutex; a device the manager does not hold gives nullopt.
    for (const auto& [id, known] : devices)
    {
        if (known.get() == device)
            return id;
    }
    return std::nullopt;
}

void DeviceManager::installBulkRoute(const std::shared_ptr<Device>& device) const
{
    // Devices of any other class get no route.
    if (auto second = std::dynamic_pointer_cast<SysEx2Device>(device))
        second->setBulkRoute(bulkRoute);
}

} // namespace Corvane
