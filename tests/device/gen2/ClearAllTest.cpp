/*
 * Checks that ClearAll returns every MIDI port's routes, filters and remaps to their reset values
 * in the simulator. dirty first fills each port with other values, so every expected value can
 * only come from ClearAll's writes. The other cases cut the sequence short (no ports, an
 * unanswered port count, an interface that refuses everything) and count the requests sent.
 */
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Gen2Test;

namespace
{

// Data type of every parameter dirty sets and the test reads back.
constexpr int midiPortInfo = 6;

// Port parameters 7, 12 and 13 are addressed by argument 5 = port; parameters 14 to 17 add
// argument 6 = channel, for channels 1 to 16.
void dirty(Corvane::Sim::SimState& s, uint8_t port)
{
    s.setGen2(midiPortInfo, {{5, port}}, 7, {0x0F, 0x00}, true);
    s.setGen2(midiPortInfo, {{5, port}}, 12, {0x01, 0x7F, 0x02, 0x7F}, true);
    s.setGen2(midiPortInfo, {{5, port}}, 13, {0x01, 0x01, 0x02, 0x00}, true);
    for (uint8_t channel = 1; channel <= 16; ++channel)
    {
        s.setGen2(midiPortInfo, {{5, port}, {6, channel}}, 14, {0x01, 0x7F}, true);
        s.setGen2(midiPortInfo, {{5, port}, {6, channel}}, 15, {0x01, 0x01}, true);
        s.setGen2(midiPortInfo, {{5, port}, {6, channel}}, 16, {0x01, 0x09}, true);
        s.setGen2(midiPortInfo, {{5, port}, {6, channel}}, 17, {0x03, 0x02}, true);
    }
}

} // namespace

TEST(ClearAll, ResetsEveryPortsRoutesFiltersAndRemaps)
{
    Bench bench;
    bench.sim.withState([](auto& s) {
        for (uint8_t port = 1; port <= 4; ++port)
            dirty(s, port);
    });
    // ClearAll returns nothing; it is timed only to check that it finishes within 30 s.
    const auto took = timed([&] { bench.device->ClearAll(); });
    EXPECT_LT(took, 30000ms);

    const auto state = bench.sim.snapshot();
    for (uint8_t port = 1; port <= 4; ++port)
    {
        SCOPED_TRACE(int(port));
        EXPECT_EQ(hexText(*state.gen2(midiPortInfo, {{5, port}}, 7)), "00 00");
        EXPECT_EQ(hexText(*state.gen2(midiPortInfo, {{5, port}}, 12)), "01 00 02 00");
        EXPECT_EQ(hexText(*state.gen2(midiPortInfo, {{5, port}}, 13)), "01 00 02 00");
        for (uint8_t channel = 1; channel <= 16; ++channel)
        {
            const std::map<int, uint8_t> address{{5, port}, {6, channel}};
            EXPECT_EQ(hexText(*state.gen2(midiPortInfo, address, 14)), "01 00");
            EXPECT_EQ(hexText(*state.gen2(midiPortInfo, address, 15)), "01 00");
            // A reset remap pairs kinds 1 to 7 with the channel itself, e.g. channel 3 gives 01 03
            // 02 03 ... 07 03.
            std::vector<uint8_t> identity;
            for (uint8_t kind = 1; kind <= 7; ++kind)
            {
                identity.push_back(kind);
                identity.push_back(channel);
            }
            EXPECT_EQ(*state.gen2(midiPortInfo, address, 16), identity);
            EXPECT_EQ(*state.gen2(midiPortInfo, address, 17), identity);
        }
    }
}

TEST(ClearAll, WithoutPortsOrWithoutACountNothingIsSent)
{
    {
        Bench bench;
        // With no ports, only the port-count request goes out.
        bench.sim.withState([](auto& s) { s.ports.clear(); });
        bench.device->ClearAll();
        EXPECT_EQ(bench.settledRequestCount(), 1u);
    }
    {
        Bench bench;
        // An unanswered count ends the sequence after one request, within compositeBound.
        bench.sim.queueBehaviour(SimBehaviour::silent());
        const auto took = timed([&] { bench.device->ClearAll(); });
        EXPECT_LT(took, compositeBound);
        EXPECT_EQ(bench.settledRequestCount(), 1u);
    }
}

TEST(ClearAll, ARefusingInterfaceStillGetsTheWholeSequence)
{
    Bench bench;
    bench.sim.withState([](auto& s) { s.ports.resize(1); });
    bench.sim.queueBehaviour(SimBehaviour::answer()); // the port count
    bench.sim.setBehaviour(SimBehaviour::error(2));
    bench.device->ClearAll();
    // Every step was started: the count, the route (its port count,
    // refused), 2 system filters and 16 x (2 channel filters + 2 remaps),
    // each stopped at its refused feature-flag read.
    EXPECT_EQ(bench.settledRequestCount(), 1u + 1u + 2u + 16u * 4u);
}
