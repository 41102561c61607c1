#include "device/transport/manager/DeviceManager.h"

#include "device/sysex/CaughtException.h"
#include "device/sysex/LogStream.h"
#include "device/sysex/SXSessionInfo.h"
#include "device/transport/manager/DeviceManagerBulkRoute.h"
#include "device/transport/manager/MidiPortBackendJuce.h"
#include "platform/AlternateSignalStack.h"
#include "platform/SupportDirectory.h"

#include <algorithm>
#include <exception>

namespace Corvane
{
namespace
{

void logInfo(const std::string& text)
{
    LogStream::create(LogLevel::INFO) << text;
}

// Finds port in list by name and identifier together; removes every copy of
// it from the list. True when it was there.
bool takeFromScan(std::vector<MidiPortInfo>& list, const MidiPortInfo& wanted)
{
    return std::erase(list, wanted) > 0;
}

// Opens each newly seen port; a port that will not open is logged and left
// for the next scan. Returns the opened ports with their descriptions.
template <typename Open>
auto openNewPorts(const std::vector<MidiPortInfo>& scan, const char* kind, Open open)
{
    std::vector<std::pair<decltype(open(scan.front())), MidiPortInfo>> opened;
    for (const auto& port : scan)
    {
        if (auto handle = open(port))
        {
            logInfo(std::string("Adding ") + kind + ": " + port.name + "(" + port.identifier + ")");
            opened.emplace_back(std::move(handle), port);
        }
        else
        {
            LogStream::create(LogLevel::ERROR) << "Failed to open " << kind << ": " << port.name << " ("
                                               << port.identifier
                                               << ") - port may be in use by another application";
        }
    }
    return opened;
}

} // namespace

std::shared_ptr<CorvaneDeviceManager> DeviceManager::instance()
{
    static std::once_flag once;
    static std::shared_ptr<CorvaneDeviceManager> holder;
    std::call_once(once, [] {
        holder = std::make_shared<DeviceManager>(std::make_shared<JuceMidiPortBackend>(), makeStandardDeviceFactory());
    });
    return holder;
}

DeviceManager::DeviceManager(std::shared_ptr<MidiPortBackend> portBackend, std::shared_ptr<DeviceFactory> deviceFactory,
                             DeviceManagerOptions managerOptions)
    : backend(std::move(portBackend)),
      factory(std::move(deviceFactory)),
      options(std::move(managerOptions)),
      appSessionId(makeAppSessionId()),
      firmwareDirectory(options.firmwareDirectory.empty() ? platform::firmwareDirectory() : options.firmwareDirectory),
      bulkRoute(std::make_shared<DeviceManagerBulkRoute>(*this))
{
    if (backend == nullptr || factory == nullptr)
        throw std::invalid_argument("DeviceManager needs a MIDI port backend and a device factory");

    // A folder that cannot be made shows up when a download cannot be saved.
    platform::makeDirectories(firmwareDirectory);

    scanPorts();
    try
    {
        portScanThread = std::thread([this] { portScanLoop(); });
        inboundThread = std::thread([this] { inboundSysExLoop(); });
    }
    catch (...)
    {
        // Without its threads the manager can neither see ports nor hear devices.
        std::terminate();
    }
    // Last: its hooks reach everything above.
    rtp = makeRtpSide();
}

DeviceManager::~DeviceManager()
{
    // Devices kept elsewhere must not reach a manager that is going.
    bulkRoute->detach();
    // The network side first: stopping it ends every configuration session,
    // whose hooks unbind and join the binding workers while the device map
    // is still here.
    if (rtp)
        rtp->stop();
    rtp.reset();
    std::map<RtpMidiSession*, std::unique_ptr<RtpDirectBinding>> takenBindings;
    {
        std::lock_guard<std::mutex> guard(deviceMutex);
        takenBindings.swap(bindings);
    }
    for (auto& [session, binding] : takenBindings)
    {
        binding->sender->clearSession();
        stopBinding(std::move(binding));
    }

    std::map<InputPtr, InputState> takenInputs;
    std::map<OutputPtr, OutputState> takenOutputs;
    std::map<DeviceId, std::shared_ptr<Device>> takenDevices;
    std::map<OutputPtr, int> takenRetries;
    {
        std::lock_guard<std::mutex> guard(deviceMutex);
        takenInputs.swap(inputs);
        takenOutputs.swap(outputs);
        takenDevices.swap(devices);
        takenRetries.swap(discoveryRetries);
    }
    // Devices may outlive the manager in other hands and keep their inputs
    // open: no input may call into the manager once it is gone.
    for (const auto& [input, id] : takenInputs)
        input->stop();
    takenInputs.clear();
    takenOutputs.clear();
    takenRetries.clear();
    takenDevices.clear();

    {
        std::lock_guard<std::mutex> guard(inboundMutex);
        inboundRunning = false;
    }
    inboundCondition.notify_all();
    inboundThread.join(); // drains the queue first

    {
        std::lock_guard<std::mutex> guard(scanMutex);
        scanRunning = false;
    }
    scanCondition.notify_all();
    portScanThread.join();

    // Every thread that touched the members is gone; they may now go too.
}

void DeviceManager::scanPorts()
{
    auto newInputs = backend->availableInputs();
    auto newOutputs = backend->availableOutputs();
    std::lock_guard<std::mutex> guard(deviceMutex);
    scannedInputs = std::move(newInputs);
    scannedOutputs = std::move(newOutputs);
    portsScanned = true;
}

void DeviceManager::portScanLoop()
{
    // So that an overflow of this thread's stack still leaves a crash report.
    platform::installAlternateSignalStack();
    std::unique_lock<std::mutex> lock(scanMutex);
    while (scanRunning)
    {
        lock.unlock();
        // A scan that throws (the system's port lists, an allocation) must
        // not end the program: the ports are listed again next period.
        runCaught({"Port scan failed: "}, "; scanning again at the next period", [this] { scanPorts(); });
        lock.lock();
        scanCondition.wait_for(lock, options.portScanPeriod, [this] { return !scanRunning; });
    }
}

void DeviceManager::setMidiTrafficCallback(std::function<void(const MidiTrafficEvent&)> callback)
{
    std::function<void(const MidiTrafficEvent&)> previous;
    std::lock_guard<std::mutex> guard(trafficMutex);
    previous = std::exchange(trafficCallback, std::move(callback));
}

void DeviceManager::reportTraffic(int32_t direction, const std::string& portName, const uint8_t* data,
                                  std::size_t size)
{
    std::function<void(const MidiTrafficEvent&)> callback;
    {
        std::lock_guard<std::mutex> guard(trafficMutex);
        callback = trafficCallback;
    }
    if (!callback)
        return;
    const MidiTrafficEvent event{direction, portName, data, size};
    callback(event);
}

CorvaneDeviceManager::DeviceMap DeviceManager::refreshAndGetDevices()
{
    refreshDevices();
    return getDevices();
}

CorvaneDeviceManager::DeviceMap DeviceManager::getDevices()
{
    std::lock_guard<std::mutex> guard(deviceMutex);
    DeviceMap copy;
    for (const auto& [id, device] : devices)
        copy.emplace(id, device);
    return copy;
}

void DeviceManager::refreshDevices()
{
    std::lock_guard<std::mutex> refreshGuard(refreshMutex);
    std::vector<DiscoveryRequest> requests;
    Released released;
    {
        std::unique_lock<std::mutex> lock(deviceMutex);
        reconcilePortsLocked(lock, released);
        requests = discoveryPassLocked();
    }
    for (const auto& input : released.inputs)
        input->stop();
    released = {};
    for (const auto& request : requests)
        sendDiscovery(request.output, request.transactionId);
}

void DeviceManager::reconcilePortsLocked(std::unique_lock<std::mutex>& lock, Released& released)
{
    auto scanIn = std::move(scannedInputs);
    auto scanOut = std::move(scannedOutputs);
    scannedInputs.clear();
    scannedOutputs.clear();
    if (!std::exchange(portsScanned, false))
        return; // the port lists are reconciled once per scan

    // Inputs that vanished.
    std::vector<InputPtr> goneInputs;
    for (const auto& [input, state] : inputs)
    {
        if (takeFromScan(scanIn, state.port))
            continue;
        const auto device = devices.find(state.deviceId);
        const bool keptByNetwork = device != devices.end() && device->second->hasMidiMessageSender();
        if (!keptByNetwork)
        {
            logInfo("Erasing (input) device with id " + std::to_string(state.deviceId));
            if (device != devices.end())
            {
                released.devices.push_back(device->second);
                devices.erase(device);
            }
        }
        goneInputs.push_back(input);
    }
    for (const auto& input : goneInputs)
    {
        const auto& port = inputs[input].port;
        logInfo("Erasing input " + port.name + " (" + port.identifier + ")");
        released.inputs.push_back(input);
        inputs.erase(input);
    }

    // New inputs, opened without deviceMutex: opening can take a while.
    std::erase_if(scanIn, [](const MidiPortInfo& port) { return port.name == multiFunctionPortName; });
    if (!scanIn.empty())
    {
        lock.unlock();
        auto opened = openNewPorts(scanIn, "MidiInput", [this](const MidiPortInfo& port) {
            return backend->openInput(port, *this);
        });
        lock.lock();
        for (auto& [input, port] : opened)
            inputs[input] = InputState{port, 0};
    }

    // Outputs that vanished.
    std::vector<OutputPtr> goneOutputs;
    for (const auto& [output, state] : outputs)
    {
        if (takeFromScan(scanOut, state.port))
            continue;
        const auto device = devices.find(state.deviceId);
        if (state.deviceId != 0 && device != devices.end() && device->second->hasMidiOutput())
        {
            device->second->attachMidiOutput(nullptr);
            if (device->second->hasMidiMessageSender())
            {
                logInfo("USB output gone; device " + std::to_string(state.deviceId) + " falling back to RTP");
            }
            else
            {
                logInfo("Erasing (output) device with id " + std::to_string(state.deviceId));
                released.devices.push_back(device->second);
                devices.erase(device);
            }
        }
        goneOutputs.push_back(output);
    }
    for (const auto& output : goneOutputs)
    {
        outputs.erase(output);
        discoveryRetries.erase(output);
    }

    // New outputs.
    std::erase_if(scanOut, [](const MidiPortInfo& port) { return port.name == multiFunctionPortName; });
    if (!scanOut.empty())
    {
        lock.unlock();
        auto opened = openNewPorts(scanOut, "MidiOutput", [this](const MidiPortInfo& port) {
            return backend->openOutput(port);
        });
        lock.lock();
        for (auto& [output, port] : opened)
            outputs[output] = OutputState{port, 0, 0};
    }
}

void DeviceManager::reset()
{
    std::map<InputPtr, InputState> takenInputs;
    std::map<OutputPtr, OutputState> takenOutputs;
    std::map<DeviceId, std::shared_ptr<Device>> takenDevices;
    std::map<OutputPtr, int> takenRetries;
    {
        std::lock_guard<std::mutex> guard(deviceMutex);
        takenInputs.swap(inputs);
        takenOutputs.swap(outputs);
        takenDevices.swap(devices);
        takenRetries.swap(discoveryRetries);
        discoveryTransactionId = 0;
        // Interfaces reached only over the network have no port to be found
        // on again: their bindings ask once more, as after activation.
        const auto now = std::chrono::steady_clock::now();
        for (auto& [session, binding] : bindings)
        {
            binding->deviceId = 0;
            binding->tickCount = 0;
            binding->activatedAt = now;
        }
    }
    // Devices handed out may keep their inputs open; they must not feed a
    // manager that no longer knows them.
    for (const auto& [input, state] : takenInputs)
        input->stop();
    logInfo("DeviceManager reset: all ports closed, state cleared");
    // The ports close and the devices go as their last owners let go.
}

void DeviceManager::connectRtpSession(std::string address, int port)
{
    rtp->requestConnect(address, static_cast<uint16_t>(port));
}

void DeviceManager::disconnectRtpSession(std::string address, int port)
{
    rtp->requestDisconnect(address, static_cast<uint16_t>(port));
}

} // namespace Corvane
