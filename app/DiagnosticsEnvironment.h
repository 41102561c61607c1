#pragma once

#include "app/NativeMidiEnumerator.h"

#include <functional>
#include <memory>
#include <string>

namespace Corvane
{
class MidiPortBackend;
}

namespace app
{

// What the diagnostics report reads and where it leaves its snapshot. The
// program takes the standard environment; a test puts fakes in its place.
struct DiagnosticsEnvironment
{
    using Reveal = std::function<bool(const std::string& path, std::string& why)>;

    // The system's own MIDI service (the ALSA sequencer).
    std::shared_ptr<NativeMidiEnumerator> native;
    // JUCE's port lists.
    std::shared_ptr<Corvane::MidiPortBackend> juceLists;
    // The live log; snapshots are made beside it.
    std::string logFile;
    // Shows the snapshot (or, after a failure, the live log) to the user.
    Reveal reveal;
    int discoveryTimeoutMs = 0;

    static DiagnosticsEnvironment standard();
};

} // namespace app
