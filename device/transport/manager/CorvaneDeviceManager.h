#pragma once

#include "device/sysex/CorvaneDevice.h"
#include "device/sysex/SysExMessage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>

namespace Corvane
{

// One MIDI message the device manager saw, handed to its traffic callback.
// It lives only for the duration of the call: copy what you keep.
struct MidiTrafficEvent
{
    int32_t direction = 0;   // 0 sent, 1 received
    std::string portName;    // the MIDI port's name, or "rtp-direct" for a configuration session
    const uint8_t* data = nullptr;
    std::size_t size = 0;
};

} // namespace Corvane

// What the rest of the program sees of the device manager: the device list,
// port refreshes, the traffic callback, RTP-MIDI sessions and firmware
// updates. Corvane::DeviceManager is its one implementation.
class CorvaneDeviceManager
{
public:
    using DeviceMap = std::map<Corvane::DeviceId, std::shared_ptr<CorvaneDevice>>;

    // Replaces the callback that sees MIDI traffic; an empty one switches
    // reporting off. It can be called from several threads at once.
    virtual void setMidiTrafficCallback(std::function<void(const Corvane::MidiTrafficEvent&)> callback) = 0;
    virtual DeviceMap refreshAndGetDevices() = 0;
    // Every device, by ascending device id.
    virtual DeviceMap getDevices() = 0;
    // Opens new ports and closes vanished ones (once per port scan), then
    // asks every output without a device who is there.
    virtual void refreshDevices() = 0;
    // Closes every port and forgets every device; the next refresh after a
    // port scan starts over.
    virtual void reset() = 0;
    virtual void connectRtpSession(std::string address, int port) = 0;
    virtual void disconnectRtpSession(std::string address, int port) = 0;
    // Fetches a firmware image into the firmware folder and assigns it to
    // device; blocks until done. The future is ready: true when assigned.
    virtual std::future<bool> downloadFirmware(std::shared_ptr<CorvaneDevice> device, std::string url) = 0;
    // Assigns a firmware file to device and restarts it into its boot loader;
    // the upload starts when it comes back. The future is ready at once.
    virtual std::future<bool> setFirmwareUpdateFile(std::shared_ptr<CorvaneDevice> device, std::string path) = 0;

    virtual ~CorvaneDeviceManager() = default;
};
