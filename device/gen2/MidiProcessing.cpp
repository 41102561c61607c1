// Shared steps of the MIDI-processing writes, and the interface's
// capacities for CC processors and the MIDI processor.
#include "device/gen2/MidiProcessing.h"

#include "device/gen2/ReplyValues.h"
#include "device/sysex/SysExCodec.h"

namespace Corvane
{

bool SysEx2Device::featuresWritten(int port, bool input, std::vector<CorvaneDevice::PortFeatures> features,
                                   std::chrono::milliseconds deadline)
{
    auto written = input ? SetPortFeatureFlagsIn(port, std::move(features))
                         : SetPortFeatureFlagsOut(port, std::move(features));
    // The request is not withdrawn when the answer is late; only what
    // follows it is left unsent.
    if (written.wait_for(deadline) != std::future_status::ready)
        return false;
    return written.get();
}

int SysEx2Device::digitsOf(const std::vector<uint8_t>& bytes)
{
    const uint8_t* cursor = bytes.data();
    return static_cast<int>(decode7BitValue(cursor, bytes.size(), bytes.data() + bytes.size()));
}

namespace
{

std::future<int> askMidiInfo(SysEx2Device* device, unsigned char parameter, const char* operation)
{
    return device->askParameter<int>(makeFeatureRead({parameter}, {}, DataType::MIDIInfo), parameter,
                                     &SysEx2Device::digitsOf, operation);
}

} // namespace

std::future<int> midiInfoInt(SysEx2Device* device, unsigned char parameter)
{
    return askMidiInfo(device, parameter, "SysEx2Device::midiInfoInt");
}

#define SYSEX2_DEFINE_LIMIT(Name, id)                      \
    std::future<int> SysEx2Device::Name()                    \
    {                                                        \
        return askMidiInfo(this, id, "SysEx2Device::" #Name); \
    }
SYSEX2_MIDI_PROCESSING_LIMITS(SYSEX2_DEFINE_LIMIT)
#undef SYSEX2_DEFINE_LIMIT

} // namespace Corvane
