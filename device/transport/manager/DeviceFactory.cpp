/*
 * Builds the device object for a protocol generation and seeds a first-generation device's
 * identity. The factory class, kept in an anonymous namespace, picks SysEx1Device or SysEx2Device
 * by protocol number, either over a USB input/output pair or over a network sender.
 * makeStandardDeviceFactory hands it out behind the DeviceFactory interface. Identity seeding
 * writes text entries into the device's parameter cache.
 */
#include "device/transport/manager/DeviceFactory.h"

#include "device/gen1/SysEx1Device.h"
#include "device/gen2/SysEx2Device.h"

namespace Corvane
{
namespace
{

// Where a first-generation device keeps the identity the manager seeds:
// text entries under these categories, sub-index and id 0.
constexpr unsigned serialNumberCategory = 0xFFFF;
constexpr unsigned modelCodeCategory = 0xFFFE;

// Holds no members, so each call builds a fresh device and one instance can serve every caller.
class StandardDeviceFactory : public DeviceFactory
{
public:
    std::shared_ptr<Device> makeUsbDevice(int protocol, std::shared_ptr<MidiInputPort> input,
                                          std::shared_ptr<MidiOutputPort> output, const std::string& portName,
                                          int appSessionId, int firstTransactionId) override
    {
        if (protocol == SysExProtocol1)
            return std::make_shared<SysEx1Device>(std::move(input), std::move(output), portName, appSessionId,
                                                  firstTransactionId);
        if (protocol == SysExProtocol2)
            return std::make_shared<SysEx2Device>(std::move(input), std::move(output), portName, appSessionId,
                                                  firstTransactionId);
        // Any other protocol number, such as 3, yields null, which the caller must check before
        // use.
        return nullptr;
    }

    std::shared_ptr<Device> makeNetworkDevice(int protocol, std::shared_ptr<MidiMessageSender> sender,
                                              const std::string& sessionName, int appSessionId,
                                              int firstTransactionId) override
    {
        if (protocol == SysExProtocol1)
            return std::make_shared<SysEx1Device>(std::move(sender), sessionName, appSessionId, firstTransactionId);
        if (protocol == SysExProtocol2)
            return std::make_shared<SysEx2Device>(std::move(sender), sessionName, appSessionId, firstTransactionId);
        return nullptr;
    }

    void setIdentityEntries(const std::shared_ptr<Device>& device, const std::string& serialText,
                            const std::optional<std::string>& modelCode) override
    {
        // The cast yields null for a second-generation device or a null pointer, and both return
        // untouched.
        auto first = std::dynamic_pointer_cast<SysEx1Device>(device);
        if (first == nullptr)
            return;
        first->parameterCache.store<std::string>(serialNumberCategory, 0, 0, serialText);
        // The serial is always stored; without a model code, that entry is simply not written.
        if (modelCode)
            first->parameterCache.store<std::string>(modelCodeCategory, 0, 0, *modelCode);
    }
};

} // namespace

// Each call returns a new, independent factory.
std::shared_ptr<DeviceFactory> makeStandardDeviceFactory()
{
    return std::make_shared<StandardDeviceFactory>();
}

} // namespace Corvane
