/*
 * Hides one protocol generation from a simulated interface. While in application mode, the filter
 * accepts every generation-1 or generation-2 request of the other generation and answers it with
 * nothing. Requests of its own generation, and any request made in boot loader mode, fall through
 * to other responders.
 */
#include "tools/sim/SimGenerationFilter.h"

#include <stdexcept>
#include <string>

namespace Corvane::Sim
{
namespace
{

class GenerationFilter final : public SimResponder
{
public:
    explicit GenerationFilter(int generation) : generation(generation) {}

    bool accepts(const SimRequest& request, const SimState& state) const override
    {
        // Requests that are neither generation 1 nor generation 2 are never taken.
        const bool otherGeneration = (request.parsed.protocol == SysExProtocol1 || request.parsed.protocol == SysExProtocol2) &&
                                     request.parsed.protocol != generation;
        return otherGeneration && state.mode == CorvaneDevice::DeviceMode::Application;
    }

    std::vector<juce::MidiMessage> respond(const SimRequest&, SimState&) override { return {}; }

    std::vector<juce::MidiMessage> respondWithError(const SimRequest&, SimState&, uint8_t) override { return {}; }

private:
    int generation;
};

} // namespace

std::unique_ptr<SimResponder> makeGenerationFilter(int generation)
{
    // Only the two known generations are accepted. Any other value throws at creation rather than
    // when a request arrives.
    if (generation != SysExProtocol1 && generation != SysExProtocol2)
        throw std::invalid_argument("a simulated interface speaks generation 1 or 2, not " + std::to_string(generation));
    return std::make_unique<GenerationFilter>(generation);
}

} // namespace Corvane::Sim
