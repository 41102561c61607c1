#pragma once

#include "device/sysex/Device.h"
#include "device/transport/manager/CorvaneDeviceManager.h"
#include "device/transport/manager/DeviceFactory.h"
#include "device/transport/firmware/FirmwareDownload.h"
#include "device/transport/mdns/MdnsSettings.h"
#include "device/transport/manager/MidiPortBackend.h"
#include "device/transport/rtpmidi/RtpMidiDeviceManager.h"
#include "device/transport/rtpmidi/RtpMidiSessionSettings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Corvane
{

class DeviceManagerBulkRoute;

// How a DeviceManager is set up. The program takes the defaults; tests
// shorten the scan period and the firmware waits.
struct DeviceManagerOptions
{
    // How often the port lists are read.
    static constexpr std::chrono::milliseconds defaultPortScanPeriod{1000};
    // Pause between a finished download and its assignment.
    static constexpr std::chrono::milliseconds defaultFirmwareAssignDelay{1000};

    std::chrono::milliseconds portScanPeriod = defaultPortScanPeriod;
    // Where downloaded firmware is saved; empty: the platform's firmware folder.
    std::string firmwareDirectory;
    FirmwareDownloadLimits download;
    std::chrono::milliseconds firmwareAssignDelay = defaultFirmwareAssignDelay;
    // Where interfaces on the network are looked for and how their
    // configuration sessions are opened. Tests keep both on loopback.
    MdnsSettings mdns = MdnsSettings::standard();
    RtpMidiSessionSettings rtpSessions = RtpMidiSessionSettings::standard();
};

class RtpMidiSession;

// The process-wide owner of every device object. It watches the MIDI ports
// (a scan thread snapshots the port lists; refreshDevices opens and closes
// ports against the latest snapshot), asks every output without a device
// which interface is there, queues what arrives on its inputs for one
// inbound worker that routes each message to its device or creates the
// device that answered, and assigns firmware files.
//
// Interfaces on the network are reached through the RTP-MIDI manager the
// device manager owns: every configuration session it opens is bound here
// (RtpDirectBinding), asked the discovery questions until a device answers,
// and what arrives on it is reassembled by the binding's worker and handed
// to its device, bypassing the MIDI ports.
//
// Lock order: the RTP-MIDI execution lock (when held), refreshMutex,
// deviceMutex, a device's transport lock. A binding's mutex, an
// RtpSessionSender's mutex, inboundMutex and trafficMutex are leaf locks
// (the sender's is held while it calls into its session).
class DeviceManager : public MidiInputListener, public CorvaneDeviceManager
{
public:
    // The inbound queue's bound, and its bound while a bulk transfer (preset
    // backup or restore, firmware upload) runs and must not lose a message.
    static constexpr std::size_t inboundQueueLimit = 512;
    static constexpr std::size_t bulkInboundQueueLimit = 8192;
    // Drops from a full queue are reported at most this often.
    static constexpr std::chrono::milliseconds dropWarningInterval{1000};
    // A bulk window stays open this long after its last renewal.
    static constexpr std::chrono::milliseconds bulkWindowLength{30000};
    // An output nobody answered is asked again on every third refresh.
    static constexpr int discoveryResendAfterRefreshes = 2;
    // Discovery transaction ids run 1 .. this, then 1 again.
    static constexpr int lastDiscoveryTransactionId = 16383;
    // Ports never opened: the interfaces' own multi-function port.
    static constexpr const char* multiFunctionPortName = "Palette Multi-function Device";

    // The one manager of the program, on the system's MIDI ports, created on
    // first use.
    static std::shared_ptr<CorvaneDeviceManager> instance();

    DeviceManager(std::shared_ptr<MidiPortBackend> backend, std::shared_ptr<DeviceFactory> factory,
                  DeviceManagerOptions options = {});
    ~DeviceManager() override;

    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    // MidiInputListener: every message on every input the manager opened.
    void handleIncomingMidiMessage(MidiInputPort* source, const juce::MidiMessage& message) override;

    // CorvaneDeviceManager
    void setMidiTrafficCallback(std::function<void(const MidiTrafficEvent&)> callback) override;
    DeviceMap refreshAndGetDevices() override;
    DeviceMap getDevices() override;
    void refreshDevices() override;
    void reset() override;
    void connectRtpSession(std::string address, int port) override;
    void disconnectRtpSession(std::string address, int port) override;
    std::future<bool> downloadFirmware(std::shared_ptr<CorvaneDevice> device, std::string url) override;
    std::future<bool> setFirmwareUpdateFile(std::shared_ptr<CorvaneDevice> device, std::string path) override;

    // Opens (or renews) the bulk window for device id: the inbound queue may
    // grow to bulkInboundQueueLimit while it is open. 0 does nothing. A bulk
    // transfer first stores its device in bulkTransferDeviceId, then opens
    // the window; while that window is open, messages with serial number 0
    // (the interface's bulk answers) go to that device.
    void openBulkWindow(DeviceId id);
    bool bulkWindowOpen() const;

    std::atomic<DeviceId> bulkTransferDeviceId{0};
    // The id under which device is in the device map; nothing when it is not.
    // Takes the device lock.
    std::optional<DeviceId> deviceIdOf(const Device* device);
    std::atomic<DeviceId> bulkWindowDeviceId{0};
    std::atomic<std::chrono::steady_clock::time_point> bulkWindowDeadline{};

    // The network side; for tests that look at its database or sessions.
    RtpMidiDeviceManager& rtpMidiManager() { return *rtp; }

    // Every RTP discovery request carries this transaction id. Devices made
    // over the network start counting after it, so that a late or repeated
    // discovery reply is never taken for the answer to a real request.
    static constexpr int rtpDiscoveryTransactionId = 1;
    static constexpr int firstNetworkTransactionId = rtpDiscoveryTransactionId + 1;
    // A binding keeps at most this many unhandled chunks; a message being
    // reassembled may grow to this many bytes.
    static constexpr std::size_t bindingQueueLimit = 512;
    static constexpr std::size_t reassemblyLimit = 65536;
    // Discovery over a new session: every fourth poll during the first
    // seconds, every fortieth after.
    static constexpr int earlyDiscoveryPolls = 4;
    static constexpr int lateDiscoveryPolls = 40;
    static constexpr std::chrono::milliseconds earlyDiscoveryPeriod{3000};

    // Configuration-session hooks, called by the RTP-MIDI manager.
    MidiMessageSender* onConfigSessionActive(RtpMidiSession* session);
    void onConfigSessionTick(RtpMidiSession* session);
    void onConfigSessionGone(RtpMidiSession* session);

    struct RtpDirectBinding;

    // The session's way into its binding: everything the interface sends.
    class DirectRtpRouter : public MidiMessageSender
    {
    public:
        explicit DirectRtpRouter(RtpDirectBinding* binding) : binding(binding) {}
        void send(std::vector<uint8_t> bytes) override;

    private:
        RtpDirectBinding* const binding;
    };

    // The devices' way to the session, until the session is gone.
    class RtpSessionSender : public MidiMessageSender
    {
    public:
        explicit RtpSessionSender(RtpMidiSession* session) : session(session) {}
        void send(std::vector<uint8_t> bytes) override;
        // A session set here is used by the next send. Setting never waits,
        // since it happens under the execution lock that a send in progress
        // may be waiting for.
        void setSession(RtpMidiSession* newSession) { session.store(newSession); }
        // Returns once no send is inside the old session any more.
        void clearSession();

    private:
        std::atomic<RtpMidiSession*> session;
        std::mutex sendMutex;
    };

    struct RtpDirectBinding
    {
        std::shared_ptr<RtpSessionSender> sender;
        std::unique_ptr<DirectRtpRouter> router;
        std::string sessionName;
        DeviceId deviceId = 0;
        int32_t tickCount = 0;
        std::chrono::steady_clock::time_point activatedAt;
        std::vector<uint8_t> reassembly;
        std::deque<std::vector<uint8_t>> queue;
        std::mutex mutex;
        std::condition_variable condition;
        std::thread worker;
        std::atomic<bool> running{true};
    };

    // The session id of every second-generation request the manager sends
    // and of every device it creates.
    int applicationSessionId() const { return appSessionId; }
    const std::string& firmwareFolder() const { return firmwareDirectory; }
    // The firmware file waiting for device id to come back, if any.
    std::optional<std::string> pendingFirmwareFor(DeviceId id);

private:
    using InputPtr = std::shared_ptr<MidiPortBackend::Input>;
    using OutputPtr = std::shared_ptr<MidiOutputPort>;

    struct InputState
    {
        MidiPortInfo port;
        DeviceId deviceId = 0; // device that answered on it; 0: none
    };

    struct OutputState
    {
        MidiPortInfo port;
        int discoveryTransactionId = 0; // of the last discovery request sent; 0: none yet
        DeviceId deviceId = 0;          // device that answered on it; 0: none
    };

    struct InboundSysEx
    {
        std::vector<uint8_t> bytes; // F0 .. F7 as received
        MidiInputPort* source = nullptr; // only compared, never followed
        std::string portName;
    };

    struct DiscoveryRequest
    {
        OutputPtr output;
        int transactionId = 0;
    };

    // Port scan.
    void scanPorts();
    void portScanLoop();

    // Refresh.
    // What a refresh lets go of; stopped and released after deviceMutex, since
    // stopping an input waits for a delivery under way and a device's
    // destructor joins its send thread.
    struct Released
    {
        std::vector<std::shared_ptr<Device>> devices;
        std::vector<InputPtr> inputs;
    };

    void reconcilePortsLocked(std::unique_lock<std::mutex>& lock, Released& released);
    std::vector<DiscoveryRequest> discoveryPassLocked();
    int nextDiscoveryTransactionIdLocked();
    void sendDiscovery(const OutputPtr& output, int transactionId);

    // Inbound.
    void inboundSysExLoop();
    void processInboundSysEx(const InboundSysEx& record);
    std::shared_ptr<Device> createUsbDeviceLocked(const SysExMessage& reply, const InputPtr& input,
                                                  const OutputPtr& output, const std::string& portName);
    void setIdentityEntries(const std::shared_ptr<Device>& device, const SysExMessage& reply);
    bool bulkWindowOpenAt(std::chrono::steady_clock::time_point now) const;

    // Network side.
    class RtpSide;
    std::unique_ptr<RtpMidiDeviceManager> makeRtpSide();
    std::vector<std::vector<uint8_t>> discoveryRequests(int transactionId) const;
    // Whether a message answers one of the discovery requests (a session
    // information or operating mode reply, or an error acknowledgement of
    // either), whatever its transaction id.
    static bool answersDiscovery(const SysExMessage& message);
    void sendRtpDiscovery(RtpMidiSession* session, int transactionId);
    void handleRtpSysEx(RtpDirectBinding* binding);
    // Reports one chunk as traffic, joins it and handles every message it completes.
    void handleRtpChunk(RtpDirectBinding* binding, std::vector<uint8_t> chunk);
    void handleRtpMessage(RtpDirectBinding* binding, const std::vector<uint8_t>& bytes);
    static void stopBinding(std::unique_ptr<RtpDirectBinding> binding);

    // Gives a new second-generation device the bulk route, so its preset
    // backups and restores receive the interface's bulk messages.
    void installBulkRoute(const std::shared_ptr<Device>& device) const;

    void reportTraffic(int32_t direction, const std::string& portName, const uint8_t* data, std::size_t size);

    const std::shared_ptr<MidiPortBackend> backend;
    const std::shared_ptr<DeviceFactory> factory;
    const DeviceManagerOptions options;
    const int appSessionId;
    const std::string firmwareDirectory;
    const std::shared_ptr<DeviceManagerBulkRoute> bulkRoute;

    // Guarded by deviceMutex.
    std::map<InputPtr, InputState> inputs;
    std::map<OutputPtr, OutputState> outputs;
    std::map<DeviceId, std::shared_ptr<Device>> devices;
    int discoveryTransactionId = 0;
    std::map<OutputPtr, int> discoveryRetries;
    std::vector<MidiPortInfo> scannedInputs;
    std::vector<MidiPortInfo> scannedOutputs;
    bool portsScanned = false;
    std::map<DeviceId, std::string> pendingFirmware;
    std::map<RtpMidiSession*, std::unique_ptr<RtpDirectBinding>> bindings;
    std::mutex deviceMutex;
    std::mutex refreshMutex;

    std::mutex trafficMutex;
    std::function<void(const MidiTrafficEvent&)> trafficCallback;

    // Guarded by inboundMutex.
    std::deque<InboundSysEx> inboundQueue;
    bool inboundRunning = true;
    uint64_t droppedSinceWarning = 0;
    std::chrono::steady_clock::time_point lastDropWarning{};
    std::mutex inboundMutex;
    std::condition_variable inboundCondition;

    // Guarded by scanMutex.
    bool scanRunning = true;
    std::mutex scanMutex;
    std::condition_variable scanCondition;

    // Last: started once everything above exists, joined in the destructor
    // before any of it goes.
    std::thread portScanThread;
    std::thread inboundThread;
    // Made after everything it calls into, stopped first in the destructor.
    std::unique_ptr<RtpMidiDeviceManager> rtp;
};

} // namespace Corvane
