#pragma once

#include "app/NativeMidiEnumerator.h"
#include "device/transport/manager/CorvaneDeviceManager.h"
#include "device/transport/manager/MidiPortBackend.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace app
{

// One port of the native listing as the report keeps it for the comparison
// with JUCE and for the summary.
struct NativeMidiEndpoint
{
    std::string displayName;
    std::string uniqueId;
    std::string manufacturer;
    bool isInput = false;
};

struct NativeMidiEndpoints
{
    std::vector<NativeMidiEndpoint> inputs;
    std::vector<NativeMidiEndpoint> outputs;
};

// Port names the device manager never opens; the report marks them in
// JUCE's lists.
const std::set<std::string>& filteredPortNames();

// The traffic line of one MIDI message: direction, port, size and at most
// the first tracedByteLimit bytes in hex.
inline constexpr std::size_t tracedByteLimit = 64;
std::string trafficLine(const Corvane::MidiTrafficEvent& event);

// The body of the MIDI diagnostics report: four routines, each writing its
// lines through the device library's log (category "LIB" in the program's
// log). They run on the caller's thread, one after the other; the client
// writes the headings between them and the summary after them.
class DiagnosticsReport
{
public:
    // How long a discovery run waits between two looks at the device list,
    // and how long it waits for each answer of a device it found.
    static constexpr std::chrono::milliseconds discoveryPollInterval{500};
    static constexpr std::chrono::milliseconds deviceAnswerDeadline{500};
    // The discovery run the page's report makes.
    static constexpr int standardDiscoveryTimeoutMs = 5000;

    DiagnosticsReport(NativeMidiEnumerator& native, Corvane::MidiPortBackend& juceLists, CorvaneDeviceManager& manager)
        : native(native), juceLists(juceLists), manager(manager)
    {
    }

    // The system's own MIDI ports with their properties; when the system's
    // MIDI service cannot be reached, one line says so and the record is
    // empty.
    NativeMidiEndpoints enumerateNativeMidi();
    // JUCE's inputs and outputs, and every name found on one side only.
    void compareJuceMidi(const NativeMidiEndpoints& nativeEndpoints);
    void logDriverInformation();
    // Resets the device manager, watches it find devices for timeoutMs
    // (counting the SysEx traffic meanwhile) and asks each device found for
    // its serial number and model text.
    void runDeviceDiscovery(int timeoutMs);

private:
    void logNativeEndpoint(const NativeMidiPort& port, std::size_t index, bool isInput);

    NativeMidiEnumerator& native;
    Corvane::MidiPortBackend& juceLists;
    CorvaneDeviceManager& manager;
};

} // namespace app
