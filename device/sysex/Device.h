#pragma once

#include "device/sysex/CorvaneDevice.h"
#include "device/sysex/SysExMessageTransceiver.h"

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace Corvane
{

class SXSessionInfo;

// The common base of the two device classes: one message transceiver and one
// CorvaneDevice in one object, with the firmware upload that both protocol
// generations share. Devices are always owned by std::shared_ptr (the device
// manager makes them with std::make_shared): a running upload keeps its
// device alive through it.
class Device : public SysExMessageTransceiver,
               public CorvaneDevice,
               public std::enable_shared_from_this<Device>
{
public:
    // How long an upload waits for the acknowledgement of one firmware
    // message before it gives up. A boot loader acknowledges each message as
    // soon as it has written it to flash, well within this.
    static constexpr std::chrono::milliseconds defaultFirmwareAckDeadline{5000};

    // Network transport. name (the session's name) is accepted and not kept.
    Device(std::shared_ptr<MidiMessageSender> sender, std::string name, int sessionId, int firstTransactionId);
    // USB transport. name (the port's name) is accepted and not kept.
    Device(std::shared_ptr<MidiInputPort> input, std::shared_ptr<MidiOutputPort> output, std::string name,
           int sessionId, int firstTransactionId);
    ~Device() override;

    // Starts the upload of a firmware file (a standard MIDI file of one track
    // whose SysEx events are the firmware messages) and returns at once.
    // Success and failure show in the log only.
    void UpdateFirmware(std::string path) override;

    // The same upload, with its outcome: true once the interface acknowledged
    // every message and the restart was requested, false when the file was
    // refused, the interface answered anything but a clean acknowledgement,
    // stayed silent past the acknowledgement deadline, or another upload was
    // still running.
    std::shared_future<bool> startFirmwareUpload(std::string path);

    // The reply handler of the current upload's messages.
    void sendNextFirmwareUpdateMessage(std::shared_ptr<SysExMessage> reply);

    void setFirmwareAckDeadline(std::chrono::milliseconds deadline);

    // Stores the identity of the session-information reply that announced
    // the device; a null pointer changes nothing.
    void takeSessionInfo(const SXSessionInfo* info);

    uint16_t productId = 0;
    uint64_t serialNo = 0;
    uint32_t sessionId = 0;

private:
    struct FirmwareUpload;

    static void runFirmwareUpload(std::shared_ptr<Device> self, std::shared_ptr<FirmwareUpload> upload,
                                  std::string path);
    void uploadFirmware(const std::shared_ptr<FirmwareUpload>& upload, const std::string& path);
    bool loadFirmwareFile(FirmwareUpload& upload, const std::string& path);
    void sendFirmwareMessage(const std::shared_ptr<FirmwareUpload>& upload, const juce::MidiMessage& event);
    void onFirmwareReply(const std::shared_ptr<FirmwareUpload>& upload, const std::shared_ptr<SysExMessage>& reply);
    void finishUpload(const std::shared_ptr<FirmwareUpload>& upload);

    std::mutex uploadMutex;
    std::shared_ptr<FirmwareUpload> currentUpload;
    std::atomic<int64_t> firmwareAckDeadlineMs{defaultFirmwareAckDeadline.count()};
};

} // namespace Corvane
