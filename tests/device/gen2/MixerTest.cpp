/*
 * Tests the mixer calls of the device: the request bodies they send and the mixer port they choose
 * from the model text. It also covers round trips through the simulator's audio entries, the
 * clamping of levels and pans, and the refusal of NaN, out-of-range numbers and replies of the
 * wrong kind. The model text is fetched once per device and decides the port that later mixer
 * requests carry. Tests that count requests therefore read it first.
 */
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace Gen2Test;

namespace
{

// The mixer port of the default model; the simulator's audio entries are looked up under it.
constexpr int mixerPort = 4;

// Sets the model text the device reads to choose its mixer port.
void useModel(Bench& bench, const std::string& model)
{
    bench.sim.withState([&](auto& s) { s.modelText = model; });
}

} // namespace

TEST(Mixer, RequestBodiesOnTheUsualMixerPort)
{
    // After byte 10 comes the mixer port (04), after 11 the input and after 12 the output. The
    // first two arguments of the input calls do not change the body. Levels go out as three 7-bit
    // digits of a 21-bit two's-complement count of 1/256 steps. −10.0 is −2560, or 2^21 − 2560 =
    // 2094592, giving "7F 6C 00". 6.0 is 1536, giving "00 0C 00". A pan of −1 is "7F 7F 7F".
    const struct
    {
        const char* call;
        std::function<void(SysEx2Device&)> run;
        const char* body;
    } cases[] = {
        {"MixerInputLevel(0, 0, 3)", [](SysEx2Device& d) { valueOf(d.MixerInputLevel(0, 0, 3)); },
         "03 0A 02 07 04 02 10 04 11 03 04 01 01 05"},
        {"MixerInputLevel(7, 9, 3)", [](SysEx2Device& d) { valueOf(d.MixerInputLevel(7, 9, 3)); },
         "03 0A 02 07 04 02 10 04 11 03 04 01 01 05"},
        {"SetMixerInputMute(0, 0, 3, true)", [](SysEx2Device& d) { valueOf(d.SetMixerInputMute(0, 0, 3, true)); },
         "10 0A 02 07 04 02 10 04 11 03 07 03 01 04 05 01 01"},
        {"SetMixerInputLevel(0, 0, 3, -10.0)",
         [](SysEx2Device& d) { valueOf(d.SetMixerInputLevel(0, 0, 3, -10.0)); },
         "10 0A 02 07 04 02 10 04 11 03 09 03 01 06 05 10 7F 6C 00"},
        {"MixerOutputLevel(2)", [](SysEx2Device& d) { valueOf(d.MixerOutputLevel(2)); },
         "03 0A 02 09 04 03 10 04 12 01 14 01 04 01 01 06"},
        {"MixerOutputLevel(1)", [](SysEx2Device& d) { valueOf(d.MixerOutputLevel(1)); },
         "03 0A 02 09 04 03 10 04 12 01 14 01 04 01 01 06"},
        {"MixerOutputMuteStatus(2)", [](SysEx2Device& d) { valueOf(d.MixerOutputMuteStatus(2)); },
         "03 0A 02 07 04 02 10 04 12 02 04 01 01 06"},
        {"SetMixerInputPan(0, 0, 3, -1)", [](SysEx2Device& d) { valueOf(d.SetMixerInputPan(0, 0, 3, -1)); },
         "10 0A 02 07 04 02 10 04 11 03 09 03 01 06 05 13 7F 7F 7F"},
        {"SetMixerOutputLevel(2, 6.0)", [](SysEx2Device& d) { valueOf(d.SetMixerOutputLevel(2, 6.0)); },
         "10 0A 02 09 04 03 10 04 12 01 14 01 09 03 01 06 06 10 00 0C 00"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        Bench bench;
        c.run(*bench.device);
        // The model text is asked once and cached; the mixer request follows it.
        const auto requests = bench.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(hexText(requests.back().serializeBody()), c.body);
    }
}

TEST(Mixer, TheMixerPortFollowsTheModel)
{
    Bench kc;
    useModel(kc, "sound-kc");
    // Model text "sound-kc" moves the mixer port to 5, which then follows byte 10 in the request.
    EXPECT_EQ(kc.device->mixerPortId(), 5);
    valueOf(kc.device->MixerInputMute(0, 0, 1));
    EXPECT_EQ(hexText(kc.requests().back().serializeBody()), "03 0A 02 07 04 02 10 05 11 01 04 01 01 05");

    Bench other;
    useModel(other, "sound-ka");
    EXPECT_EQ(other.device->mixerPortId(), 4);

    // No model text within 500 ms: port 4.
    Bench silent;
    silent.sim.setBehaviour(SimBehaviour::silent());
    int port = 0;
    // With no model text, the device waits about 500 ms and then uses port 4.
    const auto took = timed([&] { port = silent.device->mixerPortId(); });
    EXPECT_EQ(port, 4);
    EXPECT_GE(took, 450ms);
    EXPECT_LT(took, 2000ms);
}

TEST(Mixer, InputsAndOutputsRoundTrip)
{
    Bench bench;
    auto& d = *bench.device;
    EXPECT_TRUE(valueOf(d.SetMixerInputLevel(0, 0, 3, -10.0)));
    // The level set on input 3 reads back through other values of the first two arguments.
    EXPECT_EQ(valueOf(d.MixerInputLevel(1, 2, 3)), -10.0);
    EXPECT_TRUE(valueOf(d.SetMixerInputMute(0, 0, 3, true)));
    EXPECT_TRUE(valueOf(d.MixerInputMute(0, 0, 3)));
    EXPECT_TRUE(valueOf(d.SetMixerInputStereo(0, 0, 3, true)));
    EXPECT_TRUE(valueOf(d.MixerInputStereo(0, 0, 3)));
    EXPECT_TRUE(valueOf(d.SetMixerInputSolo(0, 0, 3, true)));
    EXPECT_TRUE(valueOf(d.MixerInputSolo(0, 0, 3)));
    EXPECT_TRUE(valueOf(d.SetMixerInputPan(0, 0, 3, -1200)));
    EXPECT_EQ(valueOf(d.MixerInputPan(0, 0, 3)), -1200);
    // Input 3 of the mixer port is a channel of port 4; input 4 is untouched.
    EXPECT_EQ(bench.sim.snapshot().audio.entry(mixerPort, false, 3, 1), std::vector<uint8_t>{1});
    EXPECT_FALSE(valueOf(d.MixerInputMute(0, 0, 4)));

    // The output level is always output 1; the mute names its output.
    EXPECT_TRUE(valueOf(d.SetMixerOutputLevel(2, -3.7)));
    // −3.7 × 256 = −947.2 is stored as −947, which in 21 bits is 2^21 − 947 = 2096205, digits 7F
    // 78 4D. It reads back as −947/256 = −3.69921875.
    EXPECT_EQ(valueOf(d.MixerOutputLevel(1)), -3.69921875);
    EXPECT_EQ(bench.sim.snapshot().audio.entry(mixerPort, true, 1, 16), hex("7F 78 4D"));
    EXPECT_TRUE(valueOf(d.SetMixerOutputMuteStatus(2, true)));
    EXPECT_TRUE(valueOf(d.MixerOutputMuteStatus(2)));
    EXPECT_FALSE(valueOf(d.MixerOutputMuteStatus(1)));
}

TEST(Mixer, LevelsAndPansNeverWrap)
{
    Bench bench;
    auto& d = *bench.device;
    EXPECT_TRUE(valueOf(d.SetMixerInputLevel(0, 0, 1, 128.0)));
    // Levels clamp to a 16-bit count: 128.0 becomes 32767/256, and −300.0 becomes −32768/256 =
    // −128.0.
    EXPECT_EQ(valueOf(d.MixerInputLevel(0, 0, 1)), 127.99609375); // not -128
    EXPECT_TRUE(valueOf(d.SetMixerOutputLevel(1, -300.0)));
    EXPECT_EQ(valueOf(d.MixerOutputLevel(1)), -128.0); // not loud
    // Pans clamp to ±32767, so −32768 reads back as −32767.
    EXPECT_TRUE(valueOf(d.SetMixerInputPan(0, 0, 1, -32768)));
    EXPECT_EQ(valueOf(d.MixerInputPan(0, 0, 1)), -32767); // not +32768
    EXPECT_TRUE(valueOf(d.SetMixerInputPan(0, 0, 1, 70000)));
    EXPECT_EQ(valueOf(d.MixerInputPan(0, 0, 1)), 32767);

    CapturedLog log;
    const size_t before = bench.sim.requestCount();
    // NaN has no count to clamp to, so both writes are refused and no request is sent.
    EXPECT_FALSE(valueOf(d.SetMixerInputLevel(0, 0, 1, std::nan(""))));
    EXPECT_FALSE(valueOf(d.SetMixerOutputLevel(1, std::nan(""))));
    EXPECT_EQ(log.count(levelError, {"refused", "not a number"}), 2u);
    EXPECT_EQ(bench.settledRequestCount(), before);
}

TEST(Mixer, InputAndOutputNumbersOutsideAByteAreRefused)
{
    Bench bench;
    // The model number is read first, so any request counted below could only come from the mixer
    // calls.
    valueOf(bench.device->ModelNumber());
    CapturedLog log;
    const size_t before = bench.sim.requestCount();
    EXPECT_FALSE(valueOf(bench.device->SetMixerInputSolo(0, 0, 130, true)));
    EXPECT_FALSE(valueOf(bench.device->SetMixerOutputMuteStatus(-1, true)));
    EXPECT_TRUE(endsBroken(bench.device->MixerInputPan(0, 0, 200)));
    EXPECT_TRUE(endsBroken(bench.device->MixerOutputMuteStatus(128)));
    // Four refusals, each logged as not fitting, for 130, −1, 200 and 128.
    EXPECT_EQ(log.count(levelError, {"does not fit"}), 4u);
    EXPECT_EQ(bench.settledRequestCount(), before);
}

TEST(Mixer, RepliesOfTheWrongKind)
{
    Bench bench;
    valueOf(bench.device->ModelNumber());
    // An error reply with code 0 gives a read no value, so both reads end broken.
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->MixerInputPan(0, 0, 1)));
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->MixerOutputLevel(1)));
    // Code 1 answering a write gives false.
    bench.sim.queueBehaviour(SimBehaviour::error(1));
    EXPECT_FALSE(valueOf(bench.device->SetMixerInputMute(0, 0, 1, true)));
    // A stream with only tag 1: level 0.0, the mute as stated.
    overrideReply(bench, 10, 5, std::map<uint8_t, std::vector<uint8_t>>{{5, hex("01 01")}});
    EXPECT_EQ(valueOf(bench.device->MixerInputLevel(0, 0, 1)), 0.0);
    overrideReply(bench, 10, 5, std::map<uint8_t, std::vector<uint8_t>>{{5, hex("01 01")}});
    EXPECT_TRUE(valueOf(bench.device->MixerInputMute(0, 0, 1)));
}
