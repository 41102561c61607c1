#pragma once

#include "device/sysex/MidiMessageSender.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace Corvane
{

// A MidiMessageSender in memory, standing in for an RTP-MIDI session: every
// message goes to the receiver when one is set and is kept in a bounded
// record for tests.
class InMemoryMidiMessageSender : public MidiMessageSender
{
public:
    using Receiver = std::function<void(const std::vector<uint8_t>&)>;

    static constexpr std::size_t maxRecordedMessages = 4096;

    void send(std::vector<uint8_t> bytes) override;

    void setReceiver(Receiver receiver);
    std::vector<std::vector<uint8_t>> sentMessages() const;
    std::size_t sentCount() const;

private:
    mutable std::mutex mutex;
    Receiver receiver;
    std::deque<std::vector<uint8_t>> recorded;
    std::size_t total = 0;
};

} // namespace Corvane
