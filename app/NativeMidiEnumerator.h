#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app
{

// The device a native MIDI port belongs to, when the system knows one.
struct NativeMidiDevice
{
    std::string name;
    std::string manufacturer;
};

// One MIDI port as the operating system's own MIDI service lists it, with
// every property the diagnostics report shows. Empty texts stand for
// properties the service does not have or could not read.
struct NativeMidiPort
{
    std::string displayName;
    std::string name;
    std::string uniqueId;
    std::string manufacturer;
    std::string model;
    std::optional<NativeMidiDevice> device;
};

// What one enumeration found: the ports the program could receive from
// (sources) and send to (destinations), in the service's order. When the
// service cannot be reached, available is false and problem says why.
struct NativeMidiListing
{
    bool available = true;
    std::string problem;
    std::vector<NativeMidiPort> sources;
    std::vector<NativeMidiPort> destinations;
};

// The operating system's MIDI service as the diagnostics report asks it,
// apart from JUCE's view of the same ports, so that the two can be compared.
class NativeMidiEnumerator
{
public:
    virtual ~NativeMidiEnumerator() = default;

    // The service's name as the report writes it ("ALSA sequencer").
    virtual std::string serviceName() const = 0;
    virtual NativeMidiListing enumerate() = 0;
};

} // namespace app
