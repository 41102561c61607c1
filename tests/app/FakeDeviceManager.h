/*
 * A device manager for tests whose device list is a map the test edits with add and remove.
 * getDevices and refreshAndGetDevices return a copy of that map taken under the mutex, so edits
 * and reads do not interleave. Added devices answer model and serial reads with the given strings,
 * and the returned pointer lets a test rescript those reads. Refresh calls are only counted;
 * traffic, RTP sessions and reset do nothing, and both firmware calls return futures that already
 * hold false.
 */
#pragma once

#include "support/ProgrammableDevice.h"

#include "device/transport/manager/CorvaneDeviceManager.h"

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace AppTest
{

// A device manager whose device list the test sets.
class FakeDeviceManager : public CorvaneDeviceManager
{
public:
    // A device already at this id is replaced. The caller gets the device back so it can change
    // its scripted answers later.
    std::shared_ptr<Corvane::ProgrammableDevice> add(Corvane::DeviceId id, const std::string& model,
                                                     const std::string& serial)
    {
        auto device = std::make_shared<Corvane::ProgrammableDevice>();
        device->ops.ModelNumber.returns(model);
        device->ops.SerialNumber.returns(serial);
        std::lock_guard guard(mutex);
        devices[id] = device;
        return device;
    }
    void remove(Corvane::DeviceId id)
    {
        std::lock_guard guard(mutex);
        devices.erase(id);
    }

    void setMidiTrafficCallback(std::function<void(const Corvane::MidiTrafficEvent&)>) override {}
    DeviceMap refreshAndGetDevices() override
    {
        ++refreshes;
        return getDevices();
    }
    DeviceMap getDevices() override
    {
        std::lock_guard guard(mutex);
        return devices;
    }
    void refreshDevices() override { ++refreshes; }
    void reset() override {}
    void connectRtpSession(std::string, int) override {}
    void disconnectRtpSession(std::string, int) override {}
    std::future<bool> downloadFirmware(std::shared_ptr<CorvaneDevice>, std::string) override { return ready(false); }
    std::future<bool> setFirmwareUpdateFile(std::shared_ptr<CorvaneDevice>, std::string) override
    {
        return ready(false);
    }

    // Counts calls to both refreshAndGetDevices and refreshDevices.
    std::atomic<int> refreshes{0};

private:
    // The future already holds its value, so get returns at once without blocking.
    static std::future<bool> ready(bool value)
    {
        std::promise<bool> promise;
        promise.set_value(value);
        return promise.get_future();
    }

    std::mutex mutex;
    DeviceMap devices;
};

} // namespace AppTest
