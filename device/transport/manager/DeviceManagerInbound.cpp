// The inbound side of the device manager: what arrives on its inputs is
// queued on the delivering thread and handled by one worker, which routes
// each message to its device or creates the device that answered a
// discovery request. Also the discovery requests themselves.

#include "device/gen1/SysEx1Commands.h"
#include "device/sysex/LogStream.h"
#include "device/sysex/ManufacturerPrefix.h"
#include "device/sysex/SXSessionInfo.h"
#include "device/sysex/SysEx1Message.h"
#include "device/sysex/SysEx2Message.h"
#include "device/transport/manager/DeviceManager.h"
#include "platform/AlternateSignalStack.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <map>

namespace Corvane
{
namespace
{

// The discovery request sent to first-generation devices; answersDiscovery also uses it to
// recognise the matching reply, or an acknowledgement that refuses this request.
constexpr SysEx1Command discoveryCommand = SysEx1Commands::DevOpMode;
// Passed as the first session parameter of the second-generation discovery request in
// discoveryRequests.
constexpr int discoverySessionParameter = 512;

// Identity entries of a first-generation device's parameter cache.
const std::map<uint16_t, std::string>& modelCodes()
{
    // Keyed by the reply's productId and built once on first use; a productId not listed here
    // leaves the model code empty in setIdentityEntries.
    static const std::map<uint16_t, std::string> table{
        {2, "unit-ha"},   {3, "unit-he"},   {4, "qvlink-ta"}, {5, "qvlink-te"},
        {6, "qvlink-to"}, {7, "qvtone-so"}, {8, "qvtone-se"}, {9, "unit-hi"},
        {10, "unit-ho"},  {11, "sound-ma"}, {12, "qvtonesu"},
    };
    return table;
}

// Used only when processInboundSysEx cannot route a message, to tell other makers' SysEx from a
// torn message of ours: the bytes must start with 0xF0 followed by either manufacturer prefix.
bool carriesOurPrefix(const std::vector<uint8_t>& bytes)
{
    // A message shorter than the start byte plus the prefix, or one not starting with 0xF0, counts
    // as someone else's.
    if (bytes.size() < 1 + sysEx1Prefix.size() || bytes[0] != 0xF0)
        return false;
    const auto matches = [&](const SysExPrefix& prefix) {
        return std::equal(prefix.begin(), prefix.end(), bytes.begin() + 1);
    };
    return matches(sysEx1Prefix) || matches(sysEx2Prefix);
}

// Copies the message's raw bytes into a vector the caller owns, so a queued record stays valid
// after the MIDI callback's message is gone.
std::vector<uint8_t> rawBytesOf(const juce::MidiMessage& message)
{
    const auto* raw = message.getRawData();
    return {raw, raw + message.getRawDataSize()};
}

} // namespace

// Makes id the device whose serial-less bulk answers are accepted, until bulkWindowLength from
// now. Id 0 is refused because 0 is what bulkWindowOpenAt reads as no window at all.
void DeviceManager::openBulkWindow(DeviceId id)
{
    if (id == 0)
        return;
    bulkWindowDeviceId.store(id);
    bulkWindowDeadline.store(std::chrono::steady_clock::now() + bulkWindowLength);
}

bool DeviceManager::bulkWindowOpen() const
{
    return bulkWindowOpenAt(std::chrono::steady_clock::now());
}

// Both atomics are read without a lock. Each message from the window's device pushes the deadline
// on in processInboundSysEx, so the window closes bulkWindowLength after that device's last
// message.
bool DeviceManager::bulkWindowOpenAt(std::chrono::steady_clock::time_point now) const
{
    return bulkWindowDeviceId.load() != 0 && now < bulkWindowDeadline.load();
}

// Runs on the thread that delivers MIDI input. It only reports traffic, copies SysEx into
// inboundQueue and wakes the worker, so that thread never waits on device handling. Every
// exception is logged here, so none escapes into the MIDI callback.
void DeviceManager::handleIncomingMidiMessage(MidiInputPort* source, const juce::MidiMessage& message)
{
    try
    {
        const std::string portName = source != nullptr ? source->getName() : std::string();
        reportTraffic(1, portName, message.getRawData(), static_cast<std::size_t>(message.getRawDataSize()));
        if (!message.isSysEx())
            return;

        InboundSysEx record{rawBytesOf(message), source, portName};
        const bool bulk = bulkWindowOpen();
        // While a bulk window is open the larger bulkInboundQueueLimit applies, which gives a
        // burst during a firmware transfer more room before anything is dropped.
        const std::size_t limit = bulk ? bulkInboundQueueLimit : inboundQueueLimit;
        std::optional<uint64_t> dropped;
        {
            std::lock_guard<std::mutex> guard(inboundMutex);
            if (inboundQueue.size() >= limit)
            {
                // The oldest goes, never the newest: a reply still awaited
                // is more likely among the recent ones.
                inboundQueue.pop_front();
                ++droppedSinceWarning;
                const auto now = std::chrono::steady_clock::now();
                // A default time point means no warning has been given yet, so the first drop is
                // reported at once. After that, drops are counted and reported at most once per
                // interval: for example, 40 drops within one interval become one warning that says
                // 40.
                if (lastDropWarning == std::chrono::steady_clock::time_point{} ||
                    now - lastDropWarning >= dropWarningInterval)
                {
                    lastDropWarning = now;
                    dropped = std::exchange(droppedSinceWarning, 0);
                }
            }
            inboundQueue.push_back(std::move(record));
        }
        // The worker is notified after the lock is released, so when it wakes it does not block at
        // once on inboundMutex.
        inboundCondition.notify_one();

        // Logged outside inboundMutex, so writing the log never holds up the queue.
        if (dropped)
        {
            if (bulk)
                LogStream::create(LogLevel::ERROR)
                    << "Inbound MIDI queue hit its HARD cap (" << bulkInboundQueueLimit
                    << ") during a firmware/bulk transfer; dropped " << *dropped
                    << " message(s) -- the transfer may stall";
            else
                LogStream::create(LogLevel::WARN) << "Inbound MIDI queue full (" << inboundQueueLimit << "); dropped "
                                                  << *dropped << " message(s) since the last warning";
        }
    }
    catch (const std::exception& error)
    {
        LogStream::create(LogLevel::ERROR) << "Dropped incoming MIDI message: " << error.what();
    }
    catch (...)
    {
        LogStream::create(LogLevel::ERROR) << "Dropped incoming MIDI message: unknown exception";
    }
}

// The single worker takes records one at a time in arrival order and handles each with
// inboundMutex released, so the MIDI thread can keep queueing meanwhile. It returns only when
// inboundRunning is false and the queue is empty, so records queued before the stop are still
// handled.
void DeviceManager::inboundSysExLoop()
{
    // So that an overflow of this thread's stack still leaves a crash report.
    platform::installAlternateSignalStack();
    for (;;)
    {
        InboundSysEx record;
        {
            std::unique_lock<std::mutex> lock(inboundMutex);
            inboundCondition.wait(lock, [this] { return !inboundQueue.empty() || !inboundRunning; });
            if (inboundQueue.empty())
                return; // stopped and drained
            record = std::move(inboundQueue.front());
            inboundQueue.pop_front();
        }
        try
        {
            // A record that throws is logged, and the loop goes on with the next record.
            processInboundSysEx(record);
        }
        catch (const std::exception& error)
        {
            LogStream::create(LogLevel::ERROR) << "Dropped inbound SysEx from " << record.portName << ": "
                                               << error.what();
        }
        catch (...)
        {
            LogStream::create(LogLevel::ERROR) << "Dropped inbound SysEx from " << record.portName
                                               << ": unknown exception";
        }
    }
}

void DeviceManager::processInboundSysEx(const InboundSysEx& record)
{
    // Rebuilt from the copied bytes: the original juce message belonged to the callback.
    const juce::MidiMessage midi(record.bytes.data(), static_cast<int>(record.bytes.size()));
    const SysExMessage message(midi);
    const DeviceId id = message.deviceId();
    if (!message.valid || id == 0)
    {
        // Nothing to route; the message changes nothing. SysEx of other
        // makers is ordinary traffic on a shared port and only traced; a
        // torn message of ours points at a failing interface or cable.
        if (!carriesOurPrefix(record.bytes))
            LogStream::create(LogLevel::DEBUG) << "Ignored SysEx from " << record.portName
                                               << " that is not addressed to this program (" << record.bytes.size()
                                               << " bytes)";
        else
            LogStream::create(LogLevel::WARN) << "Dropped " << (message.valid ? "SysEx without device id" : "malformed SysEx")
                                              << " from " << record.portName << " (" << record.bytes.size()
                                              << " bytes)";
        return;
    }

    // The same clock reading is used to extend the window here and to test it below, so the two
    // steps agree.
    const auto now = std::chrono::steady_clock::now();
    if (id == bulkWindowDeviceId.load())
        bulkWindowDeadline.store(now + bulkWindowLength);

    // Devices released while the lock is held go after it.
    std::shared_ptr<Device> created;
    // deviceMutex is held from here to the end. That covers each device's handleSysExMessage and
    // also createUsbDeviceLocked.
    std::unique_lock<std::mutex> lock(deviceMutex);

    bool delivered = false;
    if (auto device = devices.find(id); device != devices.end())
    {
        device->second->handleSysExMessage(message);
        delivered = true;
    }
    else if (message.serialNo == 0 && bulkWindowOpenAt(now))
    {
        // Bulk answers carry no serial number: they belong to the device of
        // the running bulk transfer, and only while its window is open.
        const DeviceId bulkId = bulkTransferDeviceId.load();
        // Delivers only when the transfer's device is also the window's device. For example, a
        // window opened for 7 while a transfer runs for 9 delivers nothing.
        if (bulkId != 0 && bulkId == bulkWindowDeviceId.load())
        {
            if (auto bulkDevice = devices.find(bulkId); bulkDevice != devices.end())
            {
                bulkDevice->second->handleSysExMessage(message);
                // Each delivered bulk answer reopens the window with a fresh deadline.
                openBulkWindow(bulkId);
                delivered = true;
            }
        }
    }

    // The input entry is matched by the port pointer that delivered the record.
    auto input = std::find_if(inputs.begin(), inputs.end(),
                              [&](const auto& entry) { return entry.first.get() == record.source; });
    if (input == inputs.end())
    {
        LogStream::create(LogLevel::ERROR) << "Received SysEx but could not find matching MidiInput";
        return;
    }
    // A bound input stops here whether or not the message reached a device, so only unbound inputs
    // go on to match a discovery answer.
    if (input->second.deviceId != 0)
        return; // delivered above, or from an interface that is not this port's

    // The output this answer belongs to: the one asked with this transaction
    // id that has no device yet, else any asked with it.
    auto output = std::find_if(outputs.begin(), outputs.end(), [&](const auto& entry) {
        return entry.second.discoveryTransactionId == static_cast<int>(message.transactionId) &&
               entry.second.deviceId == 0;
    });
    // Transaction ids wrap back to 1, so an id can belong to more than one output. An output
    // already bound is used only when no unbound output was asked with this id.
    if (output == outputs.end())
        output = std::find_if(outputs.begin(), outputs.end(), [&](const auto& entry) {
            return entry.second.discoveryTransactionId == static_cast<int>(message.transactionId);
        });
    if (output == outputs.end())
    {
        LogStream::create(LogLevel::ERROR) << "Received SysEx but could not find matching MidiOutput for transaction "
                                           << message.transactionId;
        return;
    }

    // A device already known but without a USB output takes this port's output. Otherwise a new
    // USB device is created and registered.
    if (delivered)
    {
        auto device = devices.find(id);
        if (device != devices.end() && !device->second->hasMidiOutput())
        {
            device->second->attachMidiOutput(output->first);
            LogStream::create(LogLevel::INFO) << "USB transport attached to existing device " << id
                                              << " (now USB-preferred)";
        }
    }
    else
    {
        created = createUsbDeviceLocked(message, input->first, output->first, record.portName);
        // When creation fails the ports stay unbound, so a later answer on them can try again.
        if (created == nullptr)
            return;
    }

    LogStream::create(LogLevel::INFO) << "New input, but matched to existing device!";
    // Once both ports carry the id, later messages on this input stop at the deviceId check above.
    output->second.deviceId = id;
    input->second.deviceId = id;
}

// The caller holds deviceMutex. Builds a device of the reply's protocol and seeds its identity:
// serial number and model code for protocol 1, the reply's session info for protocol 2. It then
// installs the bulk route and registers the device. If a firmware file waits for this id, the
// upload starts at once, with the bulk window open so serial-less answers reach the device.
std::shared_ptr<Device> DeviceManager::createUsbDeviceLocked(const SysExMessage& reply, const InputPtr& input,
                                                             const OutputPtr& output, const std::string& portName)
{
    const DeviceId id = reply.deviceId();
    if (reply.protocol != SysExProtocol1 && reply.protocol != SysExProtocol2)
    {
        LogStream::create(LogLevel::ERROR) << "No device of protocol " << reply.protocol << " for deviceId " << id;
        return nullptr;
    }
    LogStream::create(LogLevel::INFO) << "Creating an Corvane Device with deviceId " << id;

    auto device = factory->makeUsbDevice(reply.protocol, input, output, portName, appSessionId, 1);
    if (device == nullptr)
    {
        LogStream::create(LogLevel::ERROR) << "No device class for protocol " << reply.protocol << "; deviceId "
                                           << id << " not created";
        return nullptr;
    }
    if (reply.protocol == SysExProtocol1)
    {
        setIdentityEntries(device, reply);
    }
    else
    {
        const SXSessionInfo info(reply);
        device->takeSessionInfo(&info);
    }
    installBulkRoute(device);
    devices[id] = device;

    // Erased once the upload has started, so finding the same id again does not start a second
    // upload.
    if (auto pending = pendingFirmware.find(id); pending != pendingFirmware.end())
    {
        LogStream::create(LogLevel::INFO) << "Found device in bootloader that should update firmware with the file "
                                          << pending->second;
        openBulkWindow(id);
        device->UpdateFirmware(pending->second);
        pendingFirmware.erase(pending);
    }
    return device;
}

void DeviceManager::setIdentityEntries(const std::shared_ptr<Device>& device, const SysExMessage& reply)
{
    if (device == nullptr)
        return;
    std::optional<std::string> modelCode;
    if (auto found = modelCodes().find(reply.productId); found != modelCodes().end())
        modelCode = found->second;
    // The serial number becomes eight uppercase hex digits: for example, 0x1A2B gives "00001A2B".
    factory->setIdentityEntries(device, fmt::format("{:08X}", reply.serialNo), modelCode);
}

int DeviceManager::nextDiscoveryTransactionIdLocked()
{
    // Cycles through 1 to lastDiscoveryTransactionId and never gives 0, which marks an output not
    // yet asked. For example, with a last id of 5, the step after 5 gives 1.
    discoveryTransactionId = discoveryTransactionId >= lastDiscoveryTransactionId ? 1 : discoveryTransactionId + 1;
    return discoveryTransactionId;
}

// Returns the requests instead of sending them; sendDiscovery or sendRtpDiscovery does the
// sending.
std::vector<DeviceManager::DiscoveryRequest> DeviceManager::discoveryPassLocked()
{
    std::vector<DiscoveryRequest> requests;
    for (auto& [output, state] : outputs)
    {
        // An output never asked is asked now, and its retry count starts at zero.
        if (state.discoveryTransactionId == 0)
        {
            const int transactionId = nextDiscoveryTransactionIdLocked();
            LogStream::create(LogLevel::INFO) << "Sending discovery message to device " << state.port.name
                                              << " with transaction ID " << transactionId;
            requests.push_back({output, transactionId});
            state.discoveryTransactionId = transactionId;
            discoveryRetries[output] = 0;
        }
        else if (state.deviceId != 0)
        {
            // A bound output needs no more retries.
            discoveryRetries.erase(output);
        }
        else
        {
            int& count = discoveryRetries[output];
            const int previous = count;
            count = previous + 1;
            // The count from before this refresh is compared. With discoveryResendAfterRefreshes
            // at 3, the request is sent again on the fourth unanswered refresh and the count
            // starts over. The new id means a late answer to the old request no longer matches.
            if (previous >= discoveryResendAfterRefreshes)
            {
                count = 0;
                const int transactionId = nextDiscoveryTransactionIdLocked();
                LogStream::create(LogLevel::INFO) << "Re-sending discovery (no response) to " << state.port.name
                                                  << " with transaction ID " << transactionId;
                requests.push_back({output, transactionId});
                state.discoveryTransactionId = transactionId;
            }
        }
    }
    return requests;
}

// Builds one request per protocol with the same transaction id, so a device of either generation
// can answer.
std::vector<std::vector<uint8_t>> DeviceManager::discoveryRequests(int transactionId) const
{
    SysEx1Message first;
    first.transactionId = static_cast<uint32_t>(transactionId);
    first.command = discoveryCommand.request;

    SXSessionInfo second;
    second.sessionId = static_cast<uint32_t>(appSessionId);
    second.transactionId = static_cast<uint32_t>(transactionId);
    second.opcode = HstSesnVal;
    second.dataType = SessionInfo;
    setSessionParm1(second, discoverySessionParameter);

    std::vector<std::vector<uint8_t>> requests;
    // Each request is serialised through the base class's toMidiMessage and copied into raw bytes.
    for (const SysExMessage* request : {static_cast<const SysExMessage*>(&first), static_cast<const SysExMessage*>(&second)})
        requests.push_back(rawBytesOf(request->toMidiMessage()));
    return requests;
}

bool DeviceManager::answersDiscovery(const SysExMessage& message)
{
    if (!message.valid)
        return false;
    // Protocol 1 counts the discovery reply or a refusal of the request. For example,
    // acknowledgement data bytes 0x01 and 0x23 name command 0x0123, which is compared with the
    // request.
    if (message.protocol == SysExProtocol1)
    {
        if (message.command == discoveryCommand.reply)
            return true;
        // An error acknowledgement names the refused command in its first
        // two data bytes.
        return message.command == sysEx1AckCommand && message.data.size() >= 2 &&
               (message.data[0] << 8 | message.data[1]) == discoveryCommand.request;
    }
    if (message.protocol == SysExProtocol2)
    {
        const SysEx2Message body(message);
        // Protocol 2 counts the device's own session-info message, or its acknowledgement of the
        // host's.
        return body.valid && (body.opcode == DevSesnVal || (body.opcode == Ack && body.ackOpcode == HstSesnVal));
    }
    return false;
}

// The two requests are sent separately. If one throws, it is logged and the other still goes out;
// traffic is reported only for the requests that were sent.
void DeviceManager::sendDiscovery(const OutputPtr& output, int transactionId)
{
    const std::string portName = output->getName();
    for (const auto& bytes : discoveryRequests(transactionId))
    {
        try
        {
            const juce::MidiMessage midi(bytes.data(), static_cast<int>(bytes.size()));
            output->sendMessageNow(midi);
            reportTraffic(0, portName, bytes.data(), bytes.size());
        }
        catch (const std::exception& error)
        {
            LogStream::create(LogLevel::ERROR) << "Discovery request to " << portName << " not sent: " << error.what();
        }
    }
}

} // namespace Corvane
