#pragma once

#include "device/sysex/Device.h"
#include "device/sysex/MidiMessageSender.h"
#include "device/sysex/MidiPorts.h"

#include <memory>
#include <optional>
#include <string>

namespace Corvane
{

// Makes the device object of a protocol generation for the device manager,
// which creates every device of the program through it. The program uses
// the standard factory (the two device classes); tests hand the manager one
// of their own.
class DeviceFactory
{
public:
    virtual ~DeviceFactory() = default;

    // protocol is 1 or 2. The arguments are those of the Device
    // constructors; nothing is sent. Null for a protocol without a class.
    virtual std::shared_ptr<Device> makeUsbDevice(int protocol, std::shared_ptr<MidiInputPort> input,
                                                  std::shared_ptr<MidiOutputPort> output, const std::string& portName,
                                                  int appSessionId, int firstTransactionId) = 0;
    virtual std::shared_ptr<Device> makeNetworkDevice(int protocol, std::shared_ptr<MidiMessageSender> sender,
                                                      const std::string& sessionName, int appSessionId,
                                                      int firstTransactionId) = 0;

    // Seeds the identity entries of a new first-generation device's parameter
    // cache: the serial number as text and, when the product id has one, the
    // model code. Devices of the other generation ignore it.
    virtual void setIdentityEntries(const std::shared_ptr<Device>& device, const std::string& serialText,
                                    const std::optional<std::string>& modelCode) = 0;
};

// The factory of the program's own device classes.
std::shared_ptr<DeviceFactory> makeStandardDeviceFactory();

} // namespace Corvane
