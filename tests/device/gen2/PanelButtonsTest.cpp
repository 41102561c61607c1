/*
 * Tests writing and reading panel button configurations through the simulated interface, under
 * feature 3 with argument 14 holding the button number. A write sends the mode and colour
 * parameters 53 and 54, and the state parameter 55 is never written, so the read-back state is
 * whatever the interface holds. Decoding tables replace the read's reply to show which reply
 * shapes fall back to the default button. Range tests show that numbers a byte cannot carry are
 * stopped before any request.
 */
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Gen2Test;
using Button = CorvaneDevice::PanelButtonConfig;
using Values = std::map<uint8_t, std::vector<uint8_t>>;

namespace
{

// Feature id under which the simulator stores the button parameters.
constexpr int deviceFeature = 3;

// Hex text of the simulator's stored value of parameter id for one button, or an empty string when
// none is stored.
std::string stored(const Bench& bench, int button, uint8_t id)
{
    return hexText(bench.sim.snapshot().gen2(deviceFeature, {{14, button}}, id).value_or(std::vector<uint8_t>{}));
}

// Builds a config field by field in the order momentary, enabled, status, inactive colour, active
// colour.
Button button(bool momentary, bool enabled, bool status, int inactive, int active)
{
    Button b;
    b.momentary = momentary;
    b.enabled = enabled;
    b.status = status;
    b.inactiveColor = inactive;
    b.activeColor = active;
    return b;
}

} // namespace

TEST(PanelButtons, WritesReadBackWithTheInterfacesState)
{
    // Each row writes one button, then checks the stored mode and colour bytes and the config read
    // back.
    const struct
    {
        int number;
        Button written;
        const char* mode;
        const char* colours;
        Button readBack;
    } cases[] = {
        {2, button(true, true, false, 1, 2), "09", "02 00 01 00 00 00", button(true, true, false, 1, 2)},
        // The state is never sent: the interface's own (off) comes back.
        {1, button(false, true, true, 0, 0), "01", "00 00 00 00 00 00", button(false, true, false, 0, 0)},
        // A colour number without a colour is written as colour 0.
        {4, button(false, false, false, 7, 1), "00", "00 00 02 00 00 00", button(false, false, false, 0, 1)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.number);
        Bench bench;
        // The state parameter 55 is preset to 00, so every read-back status is false whatever was
        // written.
        bench.sim.withState([&](auto& s) { s.setGen2(deviceFeature, {{14, c.number}}, 55, {0x00}); });
        EXPECT_TRUE(valueOf(bench.device->SetPanelButtonConfiguration(c.number, c.written)));
        EXPECT_EQ(stored(bench, c.number, 53), c.mode);
        EXPECT_EQ(stored(bench, c.number, 54), c.colours);
        EXPECT_EQ(valueOf(bench.device->PanelButtonConfiguration(c.number)), c.readBack);
    }

    Bench bench;
    EXPECT_TRUE(valueOf(bench.device->SetPanelButtonConfiguration(2, button(true, true, true, 1, 2))));
    // Argument 14 = 2; parameters 53 and 54 only.
    EXPECT_EQ(hexText(bench.body(0)), "10 03 02 05 04 01 0E 02 0E 03 02 03 35 09 08 36 02 00 01 00 00 00");
    // The status written as true comes back false, and the read's own request is pinned byte for
    // byte too.
    EXPECT_EQ(valueOf(bench.device->PanelButtonConfiguration(2)), button(true, true, false, 1, 2));
    EXPECT_EQ(hexText(bench.body(1)), "03 03 02 05 04 01 0E 02 06 01 03 35 36 37");
}

TEST(PanelButtonsDecoding, FieldsTheReplyLacksKeepTheirDefaults)
{
    const struct
    {
        const char* name;
        Values values;
        int opcode;
        Button read;
    } cases[] = {
        {"mode in the second byte", {{53, hex("00 09")}}, Corvane::RetParmVal, button(true, true, false, 1, 0)},
        {"bit 0 wins over bit 1", {{54, hex("03 00 00 00 00 00")}}, Corvane::RetParmVal, button(false, true, false, 2, 0)},
        {"colours of five bytes", {{54, hex("01 00 01 00 00")}}, Corvane::RetParmVal, button(false, true, false, 1, 0)},
        {"no colours", {{53, hex("01")}, {55, hex("01")}}, Corvane::RetParmVal, button(false, true, true, 1, 0)},
        {"none of its parameters", {{60, hex("05")}}, Corvane::RetParmVal, button(false, true, false, 1, 0)},
        {"empty values", {{53, {}}, {55, {}}}, Corvane::RetParmVal, button(false, true, false, 1, 0)},
        // Only a parameter return describes the button.
        {"values under another opcode",
         {{53, hex("09")}, {54, hex("01 00 02 00 00 00")}, {55, hex("01")}},
         Corvane::NotParmVal,
         button(false, true, false, 1, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        // The reply to the read is replaced with the row's values under the row's opcode; anything
        // not decoded keeps the default of momentary false, enabled true, status false, colours 1
        // and 0.
        overrideReply(bench, deviceFeature, 53, c.values, c.opcode);
        EXPECT_EQ(valueOf(bench.device->PanelButtonConfiguration(1)), c.read);
    }
}

TEST(PanelButtonsDecoding, AReplyWithoutValuesIsTheDefaultButton)
{
    Bench bench;
    CapturedLog log;
    bench.sim.queueBehaviour(SimBehaviour::error(1));
    // An error reply yields the default button rather than a broken future, and no error is
    // logged.
    EXPECT_EQ(valueOf(bench.device->PanelButtonConfiguration(1)), button(false, true, false, 1, 0));
    overrideReply(bench, deviceFeature, 53, std::nullopt);
    // A reply carrying no values at all is the default button too.
    EXPECT_EQ(valueOf(bench.device->PanelButtonConfiguration(1)), button(false, true, false, 1, 0));
    EXPECT_EQ(log.count(levelError), 0u);
}

TEST(PanelButtons, NumbersNoByteCarriesAreRefusedBeforeSending)
{
    Bench bench;
    CapturedLog log;
    const struct
    {
        int number;
        Button config;
        const char* reason;
    } cases[] = {
        {128, button(false, true, false, 1, 0), "button number 128 is outside 0 to 127"},
        {-1, button(false, true, false, 1, 0), "button number -1 is outside 0 to 127"},
        {1, button(false, true, false, 128, 0), "inactiveColor 128 is outside 0 to 127"},
        {1, button(false, true, false, 1, -2), "activeColor -2 is outside 0 to 127"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        // A zero wait suffices: a refused write resolves to false before anything is sent, and
        // each refusal logs its reason once.
        EXPECT_FALSE(valueOf(bench.device->SetPanelButtonConfiguration(c.number, c.config), 0ms));
        EXPECT_EQ(log.count(levelError, {"SetPanelButtonConfiguration refused", c.reason, "nothing was sent"}), 1u);
    }
    // A read of an out-of-range button throws out_of_range instead of ending as false.
    EXPECT_THROW(bench.device->PanelButtonConfiguration(128), std::out_of_range);
    EXPECT_EQ(bench.settledRequestCount(), 0u);

    // A write the interface refuses is false.
    bench.sim.queueBehaviour(SimBehaviour::error(2));
    // Once past the range checks, an interface error is a plain false.
    EXPECT_FALSE(valueOf(bench.device->SetPanelButtonConfiguration(1, button(false, true, false, 1, 0))));
}
