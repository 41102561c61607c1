/*
 * Records each sent message in a bounded deque and forwards it to the current receiver, with one
 * mutex guarding the record, the count and the receiver.
 */
#include "device/sysex/InMemoryMidiMessageSender.h"

#include <utility>

namespace Corvane
{

void InMemoryMidiMessageSender::send(std::vector<uint8_t> bytes)
{
    Receiver current;
    {
        std::lock_guard<std::mutex> guard(mutex);
        recorded.push_back(bytes);
        // Past 4096 records the oldest one is dropped, while total keeps counting every message
        // sent.
        if (recorded.size() > maxRecordedMessages)
            recorded.pop_front();
        ++total;
        current = receiver;
    }
    // The receiver is copied under the lock and called outside it.
    if (current)
        current(bytes);
}

void InMemoryMidiMessageSender::setReceiver(Receiver newReceiver)
{
    std::lock_guard<std::mutex> guard(mutex);
    receiver = std::move(newReceiver);
}

std::vector<std::vector<uint8_t>> InMemoryMidiMessageSender::sentMessages() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return {recorded.begin(), recorded.end()};
}

std::size_t InMemoryMidiMessageSender::sentCount() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return total;
}

} // namespace Corvane
