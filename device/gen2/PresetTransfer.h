#pragma once

#include "device/gen2/BackupFile.h"
#include "device/sysex/SysExMessage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvane
{

class Device;

// How a device reaches the device manager's bulk routing during a preset
// backup or restore: the interface's bulk messages carry serial number 0 and
// would match no device without it. The device manager installs one in the
// second-generation devices it makes; a device without one (under test) gets
// its messages directly.
class BulkRoute
{
public:
    virtual ~BulkRoute() = default;
    // Hands messages with serial number 0 to the device with this id and
    // opens its bulk window (a larger inbound queue while messages flow).
    virtual void openBulkRoute(DeviceId id) = 0;
    // The id under which the device manager knows device; nothing when it
    // knows it under none.
    virtual std::optional<DeviceId> deviceIdOf(const Device* device) = 0;
};

// Settings of the preset transfers of one device. The program takes the
// defaults; tests shorten the window and replace the file operations.
struct PresetTransferSettings
{
    // A transfer that sees no message of its own for this long has stalled:
    // it ends, its handler is removed, and a backup writes no file. As long
    // as the device manager's bulk window.
    static constexpr std::chrono::milliseconds defaultSilenceLimit{30000};

    std::chrono::milliseconds silenceLimit = defaultSilenceLimit;
    std::shared_ptr<BackupFileOps> fileOps = std::make_shared<BackupFileOps>();
};

// One preset backup or restore of a device. Guarded by the device's
// transfer mutex; handlers of a transfer that has ended change nothing.
struct PresetTransfer
{
    enum class Kind
    {
        Backup,
        Restore
    };
    enum class Phase
    {
        Running,
        Complete,
        Failed,
        Stalled,
        Stopped
    };

    Kind kind = Kind::Backup;
    std::string path;
    // The transaction id the pending handler waits under.
    uint32_t transactionId = 0;
    // Backup: the messages received so far in backup form. Restore: the
    // messages still to send, the next one first.
    // (A deque: removing the front must not move-assign MidiMessages.)
    std::deque<juce::MidiMessage> messages;
    // Restore: how many messages the file holds and how many went out.
    std::size_t total = 0;
    std::size_t sent = 0;
    Phase phase = Phase::Running;
    std::string failure;
    std::chrono::steady_clock::time_point deadline;
    // Let go when the transfer ends: a caller still waiting then sees a
    // broken promise instead of waiting for an answer that cannot come.
    std::unique_ptr<std::promise<bool>> result = std::make_unique<std::promise<bool>>();

    void settle(bool value)
    {
        if (!result)
            return;
        result->set_value(value);
        result.reset();
    }
};

} // namespace Corvane
