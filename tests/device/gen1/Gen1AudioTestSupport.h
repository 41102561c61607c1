#pragma once

#include "Gen1Fixture.h"

#include <vector>

// The first-generation audio tests: the simulated interface is an audio
// interface (three audio ports with mixers); these add what they read back.
class Gen1AudioTest : public Gen1Test
{
protected:
    // The command bytes (40 nn: nn) of every request that reached the
    // interface, in order.
    std::vector<int> commandsSent()
    {
        std::vector<int> commands;
        for (const auto& bytes : interface().requestsReceived())
        {
            const Corvane::SysExMessage request(juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size())));
            if (request.valid && request.protocol == 1)
                commands.push_back(request.command & 0x7F);
        }
        return commands;
    }

    // Makes the interface report this model code (before its first read).
    void model(const std::string& code)
    {
        set([&](SimState& s) { s.modelText = code; });
    }
};
