/*
 * Tests the second-generation CC processor settings against a simulated interface. A set first
 * writes the port's feature byte so that exactly features 0 to 3 are on. Only after that write is
 * answered does it send the processor value, a tagged list of mode, channel mask and two
 * controller ids; a read asks for that value again. The tests cover stored bytes and request
 * bodies, decoding of tagged values with truncated and unknown tags, the processor limit, replies
 * without values, refusal of out-of-range numbers before sending, and that no processor value goes
 * out when its feature write fails.
 */
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Gen2Test;
using Config = CorvaneDevice::CCProcessorConfig;
using Values = std::map<uint8_t, std::vector<uint8_t>>;

namespace
{

// MIDI information holds the processor limit, while MIDI port information holds the features and
// the processors.
constexpr int midiInfo = 5;
constexpr int midiPortInfo = 6;

// Returns the hex text of one stored port parameter, or empty text when nothing is stored.
std::string stored(const Bench& bench, std::map<int, uint8_t> args, uint8_t id)
{
    return hexText(bench.sim.snapshot().gen2(midiPortInfo, args, id).value_or(std::vector<uint8_t>{}));
}

Config config(int mode, int channelMask, int ccid1, int ccid2)
{
    return Config{mode, channelMask, ccid1, ccid2};
}

} // namespace

TEST(CCProcessors, WritesSwitchExactlyFeaturesZeroToThreeOnThenReadBack)
{
    const struct
    {
        bool input;
        int port;
        int processor;
        Config written;
        const char* value;
    } cases[] = {
        {false, 3, 1, config(2, 0x8001, 74, 71), "01 02 02 02 00 01 03 4A 04 47"},
        {true, 1, 0, config(3, 0x1FFFFF, 127, 0), "01 03 02 7F 7F 7F 03 7F 04 00"},
        {true, 4, 3, config(0, 0, 0, 0), "01 00 02 00 00 00 03 00 04 00"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        Bench bench;
        // Inputs use feature parameter 8 and value parameter 18, and outputs use 9 and 19; both
        // are addressed by port through argument 5, and the processor value also by processor
        // through argument 10.
        const uint8_t featureId = c.input ? 8 : 9;
        // Features 4 and 5 on before: the write leaves exactly 0 to 3.
        bench.sim.withState([&](auto& s) { s.setGen2(midiPortInfo, {{5, c.port}}, featureId, {0x30}, true); });
        auto written = c.input ? bench.device->SetCCProcessorIn(c.port, c.processor, c.written)
                               : bench.device->SetCCProcessorOut(c.port, c.processor, c.written);
        EXPECT_TRUE(valueOf(std::move(written)));
        // 0F means features 0 to 3 are on and the earlier 4 and 5 (30) are off.
        EXPECT_EQ(stored(bench, {{5, c.port}}, featureId), "0F");
        const std::map<int, uint8_t> address{{5, c.port}, {10, c.processor}};
        // Tag 01 is the mode, 02 the channel mask as three 7-bit bytes, and 03 and 04 the
        // controller ids: 0x8001 = 2 × 16384 + 1 gives 02 00 01, 74 is 4A and 71 is 47.
        EXPECT_EQ(stored(bench, address, c.input ? 18 : 19), c.value);
        auto read = c.input ? bench.device->CCProcessorIn(c.port, c.processor)
                            : bench.device->CCProcessorOut(c.port, c.processor);
        EXPECT_EQ(valueOf(std::move(read)), c.written);
        EXPECT_EQ(bench.settledRequestCount(), 3u); // features, processor, read back
    }

    Bench bench;
    EXPECT_TRUE(valueOf(bench.device->SetCCProcessorOut(3, 1, config(2, 0x8001, 74, 71))));
    EXPECT_EQ(hexText(bench.body(0)), "10 06 02 05 04 01 05 03 06 03 01 03 09 0F");
    EXPECT_EQ(hexText(bench.body(1)), "10 06 02 07 04 02 05 03 0A 01 0F 03 01 0C 13 01 02 02 02 00 01 03 4A 04 47");
    EXPECT_EQ(valueOf(bench.device->CCProcessorOut(3, 1)), config(2, 0x8001, 74, 71));
    EXPECT_EQ(hexText(bench.body(2)), "03 06 02 07 04 02 05 03 0A 01 04 01 01 13");
}

TEST(CCProcessorsDecoding, TaggedFieldsUntilTheValueEndsOrAnUnknownTag)
{
    const struct
    {
        const char* value;
        Config read;
    } cases[] = {
        {"01 03 03 10 04 20", config(3, 0, 16, 32)},
        {"02 01 7F 7F", config(0, 0x7FFF, 0, 0)},
        {"02 01 7F", config(0, 0, 0, 0)},
        {"01 02 09 00 03 05", config(2, 0, 0, 0)},
        {"01 02 02 00 01 7F 03 07 04 0A", config(2, 0xFF, 7, 10)},
        {"01 02 03 07 02 00 01", config(2, 0, 7, 0)},
        {"02 00 01 7F 02 00", config(0, 0xFF, 0, 0)},
        {"03 05 00 00 04 06", config(0, 0, 5, 0)},
        {"03 07 04", config(0, 0, 7, 0)},
        {"01 01 01 03", config(3, 0, 0, 0)},
        {"", config(0, 0, 0, 0)},
    };
    // An unknown tag such as 09 or 00 stops decoding, a tag without its full value is dropped, a
    // repeated tag keeps the last value, and fields never reached stay 0. For example, 02 01 7F 7F
    // is 16384 + 127 × 128 + 127 = 0x7FFF, but 02 01 7F is too short and gives 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        Bench bench;
        overrideReply(bench, midiPortInfo, 18, Values{{18, hex(c.value)}});
        EXPECT_EQ(valueOf(bench.device->CCProcessorIn(1, 0)), c.read);
    }

    // Each side reads its own parameter only.
    Bench bench;
    overrideReply(bench, midiPortInfo, 19, Values{{18, hex("01 03")}, {19, hex("03 09")}});
    // The output side reads only parameter 19, so parameter 18 in the same reply is ignored, and
    // when 19 is absent all fields are 0.
    EXPECT_EQ(valueOf(bench.device->CCProcessorOut(1, 0)), config(0, 0, 9, 0));
    overrideReply(bench, midiPortInfo, 19, Values{{18, hex("01 03")}});
    EXPECT_EQ(valueOf(bench.device->CCProcessorOut(1, 0)), config(0, 0, 0, 0));
    overrideReply(bench, midiPortInfo, 18, Values{{18, hex("03 2A")}}, Corvane::NotParmVal);
    // Unlike the global mute, the processor value is still decoded from a NotParmVal reply.
    EXPECT_EQ(valueOf(bench.device->CCProcessorIn(1, 0)), config(0, 0, 42, 0));
}

TEST(CCProcessors, ProcessorLimit)
{
    Bench bench;
    EXPECT_EQ(valueOf(bench.device->CCProcessorMax()), 4);
    EXPECT_EQ(hexText(bench.body(0)), "03 05 01 04 01 01 12");
    overrideReply(bench, midiInfo, 18, Values{{18, hex("01 00")}});
    // The two bytes 01 00 read as 1 × 128 = 128, and a reply without parameter 18 gives 0.
    EXPECT_EQ(valueOf(bench.device->CCProcessorMax()), 128);
    overrideReply(bench, midiInfo, 18, Values{{11, hex("05")}});
    EXPECT_EQ(valueOf(bench.device->CCProcessorMax()), 0);
}

TEST(CCProcessors, RepliesWithoutValuesAreNoRecord)
{
    Bench bench;
    CapturedLog log;
    bench.sim.queueBehaviour(SimBehaviour::error(1));
    EXPECT_TRUE(endsBroken(bench.device->CCProcessorIn(1, 0)));
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->CCProcessorOut(1, 0)));
    bench.sim.queueBehaviour(SimBehaviour::error(1));
    EXPECT_TRUE(endsBroken(bench.device->CCProcessorMax()));
    // Each failed read logs one error that names the operation, says the reply had no parameter
    // values, and gives its response type.
    for (const char* operation : {"CCProcessorIn got", "CCProcessorOut got", "CCProcessorMax got"})
        EXPECT_EQ(log.count(levelError, {operation, "a reply without parameter values", "response type=64"}), 1u)
            << operation;
}

TEST(CCProcessors, ValuesNoFieldCarriesAreRefusedBeforeSending)
{
    Bench bench;
    CapturedLog log;
    const struct
    {
        int port;
        int processor;
        Config written;
        const char* reason;
    } cases[] = {
        {1, 0, config(6, 0, 0, 0), "mode 6 is outside 0 to 3"},
        {1, 0, config(-1, 0, 0, 0), "mode -1 is outside 0 to 3"},
        {1, 0, config(0, 0x200000, 0, 0), "channelMask 2097152 is outside 0 to 2097151"},
        {1, 0, config(0, -1, 0, 0), "channelMask -1 is outside 0 to 2097151"},
        {1, 0, config(0, 0, 128, 0), "ccid1 128 is outside 0 to 127"},
        {1, 0, config(0, 0, 0, -5), "ccid2 -5 is outside 0 to 127"},
        {128, 0, config(0, 0, 0, 0), "port number 128 is outside 0 to 127"},
        {1, 200, config(0, 0, 0, 0), "processor number 200 is outside 0 to 127"},
    };
    for (const auto& c : cases)
    {
        // One bench serves all the cases, so a count of one for each reason also shows that each
        // call logs only once.
        SCOPED_TRACE(c.reason);
        // A wait of 0 ms checks that the false answer is already settled when the call returns.
        EXPECT_FALSE(valueOf(bench.device->SetCCProcessorIn(c.port, c.processor, c.written), 0ms));
        EXPECT_FALSE(valueOf(bench.device->SetCCProcessorOut(c.port, c.processor, c.written), 0ms));
        EXPECT_EQ(log.count(levelError, {"SetCCProcessorIn refused: ", c.reason, "nothing was sent"}), 1u);
        EXPECT_EQ(log.count(levelError, {"SetCCProcessorOut refused: ", c.reason}), 1u);
    }
    // Reads have no refusal answer: an out-of-range port or processor throws at the call.
    EXPECT_THROW(bench.device->CCProcessorIn(1, 128), std::out_of_range);
    EXPECT_THROW(bench.device->CCProcessorOut(-1, 0), std::out_of_range);
    EXPECT_EQ(bench.settledRequestCount(), 0u);
}

TEST(CCProcessors, NoProcessorIsSentWithoutItsFeatures)
{
    {
        Bench bench; // the feature write refused
        bench.sim.queueBehaviour(SimBehaviour::error(1));
        EXPECT_FALSE(valueOf(bench.device->SetCCProcessorIn(1, 0, config(1, 1, 1, 1)), 0ms));
        // Only the feature write was sent.
        EXPECT_EQ(bench.settledRequestCount(), 1u);
    }
    {
        Bench bench; // the feature write never answered
        bench.sim.setBehaviour(SimBehaviour::silent());
        std::future<bool> result;
        // With no answers, the call waits for the feature write no longer than compositeBound and
        // then returns an already settled false.
        const auto took = timed([&] { result = bench.device->SetCCProcessorOut(1, 0, config(1, 1, 1, 1)); });
        EXPECT_LT(took, compositeBound);
        EXPECT_FALSE(valueOf(std::move(result), 0ms));
        EXPECT_EQ(bench.settledRequestCount(), 1u);
    }
    {
        Bench bench; // the processor write itself refused
        // The feature write is accepted, and the processor write, which is the second request, is
        // refused.
        bench.sim.queueBehaviour(SimBehaviour::answer());
        bench.sim.queueBehaviour(SimBehaviour::error(2));
        EXPECT_FALSE(valueOf(bench.device->SetCCProcessorOut(1, 0, config(1, 1, 1, 1))));
    }
}
