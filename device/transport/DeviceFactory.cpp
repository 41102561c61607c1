#include "device/transport/DeviceFactory.h"

#include "device/sysex/NotBuiltOperations.h"

namespace Corvane
{
namespace
{

// Until the two device classes join the build, a device of either
// generation is one that routes its messages and carries out no operation
// of its own yet.
using PlainDevice = NotBuiltOperations<Device>;

class StandardDeviceFactory : public DeviceFactory
{
public:
    std::shared_ptr<Device> makeUsbDevice(int protocol, std::shared_ptr<MidiInputPort> input,
                                          std::shared_ptr<MidiOutputPort> output, const std::string& portName,
                                          int appSessionId, int firstTransactionId) override
    {
        if (protocol != 1 && protocol != 2)
            return nullptr;
        return std::make_shared<PlainDevice>(std::move(input), std::move(output), portName, appSessionId,
                                             firstTransactionId);
    }

    std::shared_ptr<Device> makeNetworkDevice(int protocol, std::shared_ptr<MidiMessageSender> sender,
                                              const std::string& sessionName, int appSessionId,
                                              int firstTransactionId) override
    {
        if (protocol != 1 && protocol != 2)
            return nullptr;
        return std::make_shared<PlainDevice>(std::move(sender), sessionName, appSessionId, firstTransactionId);
    }

    void setIdentityEntries(const std::shared_ptr<Device>&, const std::string&,
                            const std::optional<std::string>&) override
    {
    }
};

} // namespace

std::shared_ptr<DeviceFactory> makeStandardDeviceFactory()
{
    return std::make_shared<StandardDeviceFactory>();
}

} // namespace Corvane
