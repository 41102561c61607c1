#pragma once

#include "device/sysex/MidiMessageSender.h"

#include <cstdint>
#include <mutex>
#include <vector>

// A MidiMessageSender that keeps every message it is given, for tests that
// check what a session delivers.
class RecordingSender : public Corvane::MidiMessageSender
{
public:
    void send(std::vector<uint8_t> bytes) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        messages.push_back(std::move(bytes));
    }

    std::vector<std::vector<uint8_t>> taken() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return messages;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::vector<uint8_t>> messages;
};
