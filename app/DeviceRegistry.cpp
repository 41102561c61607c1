/*
 * Keeps the page's view of connected devices in step with the device manager. sync first marks
 * every known id as unseen. It then rebuilds the identity-to-device map from the manager's current
 * list, reading an identity only for ids it has not met, and afterwards forgets ids the list no
 * longer holds. The id-to-identity map persists between syncs, while the device map and the clash
 * set are rebuilt each time. find and the accessors read only what the last sync left.
 */
#include "app/DeviceRegistry.h"

#include "app/AppLog.h"
#include "app/Reports.h"

#include <exception>
#include <future>

namespace app
{

namespace
{

std::string describe(const DeviceIdentity& identity)
{
    return escapeForLog(identity.productId) + ", " + escapeForLog(identity.serialNo);
}

// Unlike describe, the breadcrumb text is not escaped here.
std::string crumbOf(const DeviceIdentity& identity)
{
    return identity.productId + " (" + identity.serialNo + ")";
}

// The identity of a device the registry has not seen yet, or nothing when it
// did not answer in time or the read failed.
std::optional<DeviceIdentity> readIdentity(CorvaneDevice& device, std::chrono::milliseconds deadline)
{
    try
    {
        // Both questions are sent before either wait, so the answers can arrive in parallel; each
        // wait gets its own fresh deadline, so one read can take up to twice the deadline.
        auto serial = device.SerialNumber();
        auto model = device.ModelNumber();
        if (serial.wait_until(std::chrono::steady_clock::now() + deadline) != std::future_status::ready)
            return std::nullopt;
        if (model.wait_until(std::chrono::steady_clock::now() + deadline) != std::future_status::ready)
            return std::nullopt;
        DeviceIdentity identity;
        identity.serialNo = serial.get();
        identity.productId = model.get();
        return identity;
    }
    catch (const std::exception& error)
    {
        logLine(levelError, categoryApp, std::string("Device identity read failed: ") + escapeForLog(error.what()));
    }
    catch (...)
    {
        logLine(levelError, categoryApp, "Device identity read failed");
    }
    return std::nullopt;
}

} // namespace

void DeviceRegistry::sync(CorvaneDeviceManager& manager)
{
    std::map<Corvane::DeviceId, bool> seen;
    for (const auto& [id, identity] : identities)
        seen.emplace(id, false);
    devices.clear();

    std::map<DeviceIdentity, Corvane::DeviceId> holder;
    std::set<std::pair<DeviceIdentity, Corvane::DeviceId>> clashesNow;

    for (const auto& [id, device] : manager.refreshAndGetDevices())
    {
        if (!device)
            continue;
        if (!seen.contains(id))
        {
            const auto identity = readIdentity(*device, identityReadDeadline);
            // Skipping before seen[id] is set keeps an unreadable device out of identities and
            // devices, so it is tried again at the next sync.
            if (!identity)
                continue;
            logLine(levelInfo, categoryApp, "Adding device: " + describe(*identity));
            leaveBreadcrumb("device.connected", crumbOf(*identity));
            identities[id] = *identity;
        }
        seen[id] = true;
        const DeviceIdentity& identity = identities.at(id);
        // Ids come in ascending order, so a later one replaces an earlier one.
        if (const auto previous = holder.find(identity); previous != holder.end())
        {
            clashesNow.emplace(identity, previous->second);
            // The warning is given only for a clash absent from the last sync, so a lasting clash
            // is logged once; a clash that ends and later returns is logged again.
            if (!clashes.contains({identity, previous->second}))
                logLine(levelWarn, categoryApp,
                        "Two devices carry the identity " + describe(identity) + ": device ID " +
                            std::to_string(previous->second) + " and device ID " + std::to_string(id) +
                            "; the page reaches device ID " + std::to_string(id));
        }
        holder[identity] = id;
        devices[identity] = device;
    }
    clashes = std::move(clashesNow);

    // Ids still marked false were known before this sync but not listed now, so their identities
    // are dropped.
    for (const auto& [id, wasSeen] : seen)
    {
        if (wasSeen)
            continue;
        const DeviceIdentity identity = identities.at(id);
        logLine(levelInfo, categoryApp, "Removing device: " + describe(identity));
        leaveBreadcrumb("device.disconnected", crumbOf(identity));
        identities.erase(id);
    }
}

std::shared_ptr<CorvaneDevice> DeviceRegistry::find(const DeviceIdentity& identity) const
{
    const auto found = devices.find(identity);
    return found == devices.end() ? nullptr : found->second;
}

} // namespace app
