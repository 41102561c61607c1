#pragma once

#include "device/gen2/BackupFile.h"
#include "device/sysex/SysExFrame.h"
#include "device/sysex/SysExMessage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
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
// defaults; tests shorten the window, lower the size bound and replace the
// file operations and the start of the watcher thread.
struct PresetTransferSettings
{
    // A transfer that sees no message of its own for this long has stalled:
    // it ends, its handler is removed, and a backup writes no file. As long
    // as the device manager's bulk window.
    static constexpr std::chrono::milliseconds defaultSilenceLimit{30000};

    // The most a full dump can hold, with room to spare. A preset number is
    // one data byte, so an interface has at most 128 presets; one message
    // carries at most 16383 body bytes (two 7-bit length digits) in 24 bytes
    // of framing. A dump of one largest message per preset is thus about
    // 2.0 MiB; twice that leaves room for a dump that spends more messages
    // than one per preset. A backup whose messages pass it fails (an
    // interface that keeps sending would otherwise fill the memory), and a
    // restore refuses a larger file before reading it.
    static constexpr std::size_t maxPresets = 128;
    static constexpr std::size_t maxMessageFraming = 24;
    static constexpr std::size_t defaultMaxDumpBytes = 4 * 1024 * 1024;
    static_assert(defaultMaxDumpBytes >= maxPresets * (maxSysExDataSize + maxMessageFraming));

    std::chrono::milliseconds silenceLimit = defaultSilenceLimit;
    std::size_t maxDumpBytes = defaultMaxDumpBytes;
    std::shared_ptr<BackupFileOps> fileOps = std::make_shared<BackupFileOps>();
    // Starts the thread that watches a transfer; throws std::system_error,
    // as std::thread does, when no thread can be made.
    using WatcherStart = std::function<std::thread(std::function<void()>)>;
    WatcherStart startWatcher = [](std::function<void()> body) { return std::thread(std::move(body)); };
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
    // Backup: the bytes of messages, held against the size bound.
    std::size_t bytes = 0;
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
