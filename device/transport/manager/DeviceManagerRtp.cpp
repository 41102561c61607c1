// The network transport of the device manager: every configuration session
// the RTP-MIDI manager establishes is bound to the manager, asked which
// interface it leads to, and what the interface sends over it is reassembled
// on the binding's own worker and handed to its device, without passing
// through the MIDI ports.

#include "device/sysex/CaughtException.h"
#include "device/sysex/LogStream.h"
#include "device/sysex/SXSessionInfo.h"
#include "device/transport/manager/DeviceManager.h"
#include "device/transport/rtpmidi/RtpMidiSession.h"

#include <algorithm>
#include <exception>

namespace Corvane
{
namespace
{

constexpr uint8_t sysExStart = 0xF0;
constexpr uint8_t sysExEnd = 0xF7;
constexpr const char* rtpDirectPortName = "rtp-direct";

void logInfo(const std::string& text)
{
    LogStream::create(LogLevel::INFO) << text;
}

} // namespace

// The RTP-MIDI manager as the device manager owns it: its hooks lead to the
// device manager. It stops itself before its own members go, so no hook runs
// into a half-destroyed object.
class DeviceManager::RtpSide : public RtpMidiDeviceManager
{
public:
    RtpSide(DeviceManager& owner, MdnsSettings mdns, RtpMidiSessionSettings sessions)
        : RtpMidiDeviceManager(std::move(mdns), std::move(sessions)), owner(owner)
    {
    }
    ~RtpSide() override { stop(); }

    MidiMessageSender* onConfigSessionActive(RtpMidiSession* session) override
    {
        return owner.onConfigSessionActive(session);
    }
    void onConfigSessionTick(RtpMidiSession* session) override { owner.onConfigSessionTick(session); }
    void onConfigSessionGone(RtpMidiSession* session) override { owner.onConfigSessionGone(session); }

private:
    DeviceManager& owner;
};

std::unique_ptr<RtpMidiDeviceManager> DeviceManager::makeRtpSide()
{
    // Started only once it is whole: its threads call the hooks above.
    auto side = std::make_unique<RtpSide>(*this, options.mdns, options.rtpSessions);
    side->start();
    return side;
}

void DeviceManager::DirectRtpRouter::send(std::vector<uint8_t> bytes)
{
    if (bytes.empty() || binding == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(binding->mutex);
        if (binding->queue.size() >= bindingQueueLimit)
            binding->queue.pop_front();
        binding->queue.push_back(std::move(bytes));
    }
    binding->condition.notify_one();
}

void DeviceManager::RtpSessionSender::send(std::vector<uint8_t> bytes)
{
    std::lock_guard<std::mutex> guard(sendMutex);
    if (RtpMidiSession* target = session.load())
        target->send(std::move(bytes));
}

void DeviceManager::RtpSessionSender::clearSession()
{
    std::lock_guard<std::mutex> guard(sendMutex);
    session.store(nullptr);
}

void DeviceManager::sendRtpDiscovery(RtpMidiSession* session, int transactionId)
{
    for (auto& request : discoveryRequests(transactionId))
    {
        try
        {
            session->send(std::move(request));
        }
        catch (const std::exception& error)
        {
            LogStream::create(LogLevel::ERROR) << "RTP discovery request not sent: " << error.what();
        }
    }
}

MidiMessageSender* DeviceManager::onConfigSessionActive(RtpMidiSession* session)
{
    {
        std::lock_guard<std::mutex> guard(deviceMutex);
        if (auto found = bindings.find(session); found != bindings.end())
        {
            auto& binding = *found->second;
            binding.deviceId = 0;
            binding.tickCount = 0;
            binding.activatedAt = std::chrono::steady_clock::now();
            binding.sender->setSession(session);
            logInfo("RTP-direct: config session re-activated; reusing binding");
            sendRtpDiscovery(session, rtpDiscoveryTransactionId);
            return binding.router.get();
        }
    }

    auto binding = std::make_unique<RtpDirectBinding>();
    binding->sender = std::make_shared<RtpSessionSender>(session);
    binding->router = std::make_unique<DirectRtpRouter>(binding.get());
    binding->sessionName = session->getSessionName();
    binding->activatedAt = std::chrono::steady_clock::now();
    RtpDirectBinding* raw = binding.get();
    MidiMessageSender* router = binding->router.get();

    std::unique_ptr<RtpDirectBinding> replaced;
    {
        std::lock_guard<std::mutex> guard(deviceMutex);
        auto& slot = bindings[session];
        replaced = std::move(slot);
        slot = std::move(binding);
        try
        {
            raw->worker = std::thread([this, raw] { handleRtpSysEx(raw); });
        }
        catch (...)
        {
            // A session whose replies nobody reads would leave its interface
            // unreachable without a word.
            std::terminate();
        }
    }
    if (replaced)
    {
        replaced->sender->clearSession();
        stopBinding(std::move(replaced));
    }

    logInfo("RTP-direct: config session active; sending discovery (CoreMIDI bypass)");
    sendRtpDiscovery(session, rtpDiscoveryTransactionId);
    return router;
}

void DeviceManager::onConfigSessionTick(RtpMidiSession* session)
{
    std::lock_guard<std::mutex> guard(deviceMutex);
    const auto found = bindings.find(session);
    if (found == bindings.end() || found->second->deviceId != 0)
        return;
    auto& binding = *found->second;
    const int32_t n = binding.tickCount++;
    const bool early = std::chrono::steady_clock::now() - binding.activatedAt < earlyDiscoveryPeriod;
    const int divisor = early ? earlyDiscoveryPolls : lateDiscoveryPolls;
    if (n % divisor == 0)
        sendRtpDiscovery(session, rtpDiscoveryTransactionId);
}

void DeviceManager::onConfigSessionGone(RtpMidiSession* session)
{
    std::shared_ptr<RtpSessionSender> sender;
    {
        std::lock_guard<std::mutex> guard(deviceMutex);
        const auto found = bindings.find(session);
        if (found == bindings.end())
            return;
        sender = found->second->sender;
    }
    // Cleared without deviceMutex: a send in progress may be waiting for the
    // execution lock, whose holder may be waiting for deviceMutex.
    sender->clearSession();

    std::unique_ptr<RtpDirectBinding> binding;
    std::shared_ptr<Device> released;
    {
        std::lock_guard<std::mutex> guard(deviceMutex);
        const auto found = bindings.find(session);
        if (found == bindings.end())
            return;
        binding = std::move(found->second);
        bindings.erase(found);
        if (binding->deviceId != 0)
        {
            if (auto device = devices.find(binding->deviceId); device != devices.end())
            {
                const bool wasOurs = device->second->clearMidiMessageSender(binding->sender.get());
                if (device->second->hasMidiOutput())
                {
                    if (wasOurs)
                        logInfo("RTP-direct: RTP link dropped; device " + std::to_string(binding->deviceId) +
                                " falling back to USB");
                }
                else if (wasOurs || !device->second->hasMidiMessageSender())
                {
                    released = device->second;
                    devices.erase(device);
                }
            }
        }
    }
    stopBinding(std::move(binding));
    logInfo("RTP-direct: config session gone; device removed");
    // The manager's reference to a removed device goes here, after the lock.
}

void DeviceManager::stopBinding(std::unique_ptr<RtpDirectBinding> binding)
{
    if (!binding)
        return;
    {
        std::lock_guard<std::mutex> guard(binding->mutex);
        binding->running.store(false);
    }
    binding->condition.notify_all();
    if (binding->worker.joinable())
        binding->worker.join(); // handles what is still queued first
}

void DeviceManager::handleRtpSysEx(RtpDirectBinding* binding)
{
    for (;;)
    {
        std::vector<uint8_t> chunk;
        {
            std::unique_lock<std::mutex> lock(binding->mutex);
            binding->condition.wait(lock, [binding] { return !binding->queue.empty() || !binding->running.load(); });
            if (binding->queue.empty())
                return;
            chunk = std::move(binding->queue.front());
            binding->queue.pop_front();
        }

        // A chunk that fails (a traffic callback that throws, say) costs the
        // message being joined, so that no later chunk completes it with a
        // gap; the worker goes on with the next chunk.
        if (!runCaught({"RTP-direct: dropped inbound SysEx: "}, {}, [&] { handleRtpChunk(binding, std::move(chunk)); }))
            binding->reassembly.clear();
    }
}

void DeviceManager::handleRtpChunk(RtpDirectBinding* binding, std::vector<uint8_t> chunk)
{
    reportTraffic(1, rtpDirectPortName, chunk.data(), chunk.size());

    auto& buffer = binding->reassembly;
    if (!chunk.empty() && chunk.front() == sysExStart)
        buffer = std::move(chunk);
    else if (!buffer.empty())
        buffer.insert(buffer.end(), chunk.begin(), chunk.end());
    else
        return;
    if (buffer.size() > reassemblyLimit)
    {
        buffer.clear();
        return;
    }

    for (auto end = std::find(buffer.begin(), buffer.end(), sysExEnd); end != buffer.end();
         end = std::find(buffer.begin(), buffer.end(), sysExEnd))
    {
        std::vector<uint8_t> message(buffer.begin(), end + 1);
        buffer.erase(buffer.begin(), end + 1);
        if (!buffer.empty() && buffer.front() != sysExStart)
            buffer.clear();
        try
        {
            handleRtpMessage(binding, message);
        }
        catch (const std::exception& error)
        {
            LogStream::create(LogLevel::ERROR) << "RTP-direct: dropped inbound SysEx: " << error.what();
        }
        catch (...)
        {
            LogStream::create(LogLevel::ERROR) << "RTP-direct: dropped inbound SysEx: unknown exception";
        }
    }
}

void DeviceManager::handleRtpMessage(RtpDirectBinding* binding, const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 2 || bytes.front() != sysExStart)
        return;
    const juce::MidiMessage midi(bytes.data(), static_cast<int>(bytes.size()));
    const SysExMessage message(midi);
    const DeviceId id = message.deviceId();
    if (!message.valid || id == 0)
        return;

    std::shared_ptr<Device> created;
    std::lock_guard<std::mutex> guard(deviceMutex);
    if (binding->deviceId != 0)
    {
        // Only what the bound interface says about itself reaches its device;
        // a binding never speaks for another interface.
        if (id != binding->deviceId)
            return;
        // Discovery goes on until the first reply is handled, so more replies
        // to it may follow, all under the discovery transaction id. A device
        // first met over USB counts its own requests from that same id, so
        // such a reply could settle its first real request with the wrong
        // answer. Answers to discovery are ours, never the device's.
        if (message.transactionId == static_cast<uint32_t>(rtpDiscoveryTransactionId) && answersDiscovery(message))
        {
            LogStream::create(LogLevel::DEBUG) << "RTP-direct: repeated discovery reply from device " << id
                                               << " not handed over";
            return;
        }
        if (auto device = devices.find(binding->deviceId); device != devices.end())
            device->second->handleSysExMessage(message);
        return;
    }
    if (message.protocol != SysExProtocol1 && message.protocol != SysExProtocol2)
        return;

    if (auto device = devices.find(id); device != devices.end())
    {
        // The discovery reply itself is not handed over: it carries the
        // discovery transaction id, which the device may be using for a
        // request of its own.
        device->second->setMidiMessageSender(binding->sender);
        binding->deviceId = id;
        logInfo("RTP-direct: attached RTP fallback transport to existing device " + std::to_string(id));
        return;
    }

    created = factory->makeNetworkDevice(message.protocol, binding->sender, binding->sessionName, appSessionId,
                                         firstNetworkTransactionId);
    if (created == nullptr)
    {
        LogStream::create(LogLevel::ERROR) << "No device class for protocol " << message.protocol << "; deviceId "
                                           << id << " not created";
        return;
    }
    if (message.protocol == SysExProtocol1)
    {
        setIdentityEntries(created, message);
    }
    else
    {
        const SXSessionInfo info(message);
        created->takeSessionInfo(&info);
    }
    installBulkRoute(created);
    devices[id] = created;
    binding->deviceId = id;
    logInfo(std::string(message.protocol == SysExProtocol1 ? "RTP-direct: created SysEx1 device "
                                                           : "RTP-direct: created device ") +
            std::to_string(id) + " (CoreMIDI bypass)");
}

} // namespace Corvane
