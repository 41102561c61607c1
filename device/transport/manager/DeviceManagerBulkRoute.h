#pragma once

#include "device/gen2/PresetTransfer.h"

#include <condition_variable>
#include <memory>
#include <utility>
#include <mutex>

namespace Corvane
{

class DeviceManager;

// The bulk route the device manager hands its second-generation devices.
// Devices may outlive the manager (the page can hold one), so the route
// reaches the manager only until the manager detaches it on its way out.
class DeviceManagerBulkRoute : public BulkRoute
{
public:
    explicit DeviceManagerBulkRoute(DeviceManager& owner) : manager(&owner) {}

    void openBulkRoute(DeviceId id) override;
    std::optional<DeviceId> deviceIdOf(const Device* device) override;

    // After this the route does nothing; calls under way finish first.
    void detach();

private:
    // The manager while it is attached, counted as in use for the length of
    // a call. No lock of the route is held during a call: calls come both
    // with and without the manager's device lock held, and one of them takes
    // it.
    DeviceManager* enter();
    void leave();
    // Runs call on the manager between enter() and leave(); an empty result
    // once detached.
    template <typename Call>
    auto withManager(Call call) -> decltype(call(std::declval<DeviceManager&>()));

    std::mutex mutex;
    std::condition_variable idle;
    DeviceManager* manager;
    int callsUnderWay = 0;
};

} // namespace Corvane
