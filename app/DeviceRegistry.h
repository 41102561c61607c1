#pragma once

#include "api/ProcessMessages.h"
#include "device/sysex/CorvaneDevice.h"
#include "device/transport/manager/CorvaneDeviceManager.h"

#include <chrono>
#include <compare>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace app
{

// How the page names a device; the same type the helper module reads.
using DeviceIdentity = ::DeviceIdentity;

// Maps the page's device identities to the device manager's devices. Each
// device's identity is read once, when the manager first lists it; after
// every sync devicesByIdentity holds exactly the devices the manager listed
// whose identity is known. Lives on the UI thread; not locked.
class DeviceRegistry
{
public:
    // Each identity read waits at most this long, so that a device that does
    // not answer holds the UI thread up for at most twice this per sync.
    static constexpr std::chrono::milliseconds identityReadDeadline{100};

    using DeviceMap = std::map<DeviceIdentity, std::shared_ptr<CorvaneDevice>>;

    // Refreshes the manager's ports and discovery and takes its device list:
    // new devices are identified (logged "Adding device: " and left as a
    // breadcrumb), vanished ones forgotten ("Removing device: "). When two
    // listed devices carry one identity the one with the higher id wins, and
    // the clash is logged once for as long as it lasts.
    void sync(CorvaneDeviceManager& manager);

    const DeviceMap& devicesByIdentity() const { return devices; }
    const std::map<Corvane::DeviceId, DeviceIdentity>& identitiesById() const { return identities; }

    // The device behind an identity as of the last sync; null when none.
    std::shared_ptr<CorvaneDevice> find(const DeviceIdentity& identity) const;

private:
    std::map<Corvane::DeviceId, DeviceIdentity> identities;
    DeviceMap devices;
    // Clashes seen at the last sync: (identity, id that lost).
    std::set<std::pair<DeviceIdentity, Corvane::DeviceId>> clashes;
};

} // namespace app
