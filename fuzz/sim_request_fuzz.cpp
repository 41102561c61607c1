// Hostile requests to the simulated interface: any bytes, framed as one SysEx
// message, go through every responder that accepts them (answer and error
// answer) and through the reply tearing used for malformed answers. Nothing
// may crash or read past the input.

#include "device/sysex/SysExMessage.h"
#include "tools/sim/SimFraming.h"
#include "tools/sim/SimResponder.h"
#include "tools/sim/SimState.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace Corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::vector<uint8_t> bytes{0xF0};
    bytes.insert(bytes.end(), data, data + size);
    bytes.push_back(0xF7);

    Sim::SimState state;
    Sim::installGen2Defaults(state);
    Sim::installGen1Defaults(state);
    Sim::installGen1PortDefaults(state);
    Sim::installGen1AudioDefaults(state);
    Sim::installGen1HardwareDefaults(state);
    if (size > 0 && (data[0] & 1) != 0)
        state.mode = CorvaneDevice::DeviceMode::Bootloader;

    Sim::SimRequest request{bytes, SysExMessage(juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size())))};
    std::unique_ptr<Sim::SimResponder> responders[] = {Sim::makeFirmwareResponder(), Sim::makeGen2Responder(),
                                                       Sim::makeGen1Responder()};
    for (auto& responder : responders)
    {
        if (!responder->accepts(request, state))
            continue;
        try
        {
            for (const auto& reply : responder->respond(request, state))
                (void)Sim::withTornBody(Sim::rawBytes(reply));
            (void)responder->respondWithError(request, state, 3);
        }
        catch (const std::length_error&)
        {
            // A reply the writer cannot frame (a block over its size limit):
            // refused by the writer, as on the device side.
        }
        catch (const std::invalid_argument&)
        {
        }
        break;
    }
    (void)Sim::withTornBody(bytes);
    return 0;
}
