// Hostile first-generation audio replies: any payload goes through every
// audio reply decoder, and whatever decodes is written back as its set
// payload would be. A decoder may refuse a reply (ShortReplyError), a writer
// a record (std::invalid_argument); nothing may crash or read past the input.

#include "device/gen1/AudioWire.h"
#include "device/gen1/HardwareWire.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <vector>

using namespace Corvane;

namespace
{
template <typename Decode, typename Write>
void roundTrip(const std::vector<uint8_t>& payload, Decode decode, Write write)
{
    try
    {
        ReplyReader reader(payload, "fuzz");
        write(decode(reader));
    }
    catch (const ShortReplyError&)
    {
    }
    catch (const std::invalid_argument&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::vector<uint8_t> payload(data, data + size);
    std::cout.setstate(std::ios::badbit); // the block lines of the format replies
    const auto none = [](const auto&) {};
    roundTrip(payload, AudioWire::decodeConfigInfo, AudioWire::configInfoPayload);
    roundTrip(payload, AudioWire::decodeGlobalParm, AudioWire::globalParmPayload);
    roundTrip(payload, AudioWire::decodeClockInfo, AudioWire::versionedByte);
    roundTrip(payload, AudioWire::decodeClockParm, [](const auto& parm) { AudioWire::versionedByte(parm.source); });
    roundTrip(payload, AudioWire::decodeControlDetail, AudioWire::controlDetailPayload);
    roundTrip(payload, AudioWire::decodePortMeters, none);
    roundTrip(payload, AudioWire::decodeAudioPort, AudioWire::audioPortPayload);
    roundTrip(payload, AudioWire::decodePatchbay, AudioWire::patchbayPayload);
    roundTrip(payload, AudioWire::decodeMixerPorts, AudioWire::mixerPortsPayload);
    roundTrip(payload, AudioWire::decodeMixerInput, AudioWire::mixerInputPayload);
    roundTrip(payload, AudioWire::decodeMixerOutput, AudioWire::mixerOutputPayload);
    roundTrip(payload, AudioWire::decodeMixerInputControl, AudioWire::mixerInputControlPayload);
    roundTrip(payload, AudioWire::decodeMixerOutputControl, AudioWire::mixerOutputControlPayload);
    roundTrip(payload, AudioWire::decodeMixerMeters, none);
    roundTrip(payload, AudioWire::decodeScene, AudioWire::scenePayload);
    // The hardware block and failover state replies of the same interfaces.
    roundTrip(payload, HardwareWire::decodeHardwareParm, HardwareWire::hardwareParmPayload);
    roundTrip(payload, HardwareWire::decodeHardwareValue, [](const auto& value) {
        HardwareWire::hardwareValuePayload(std::get<0>(value), std::get<1>(value));
    });
    return 0;
}
