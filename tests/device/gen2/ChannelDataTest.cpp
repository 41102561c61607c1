/*
 * Exercises the device's channel-data reads against the simulated interface in three forms: one
 * channel, a list of channels, and a count of channels from 1. setChannel prepares channels partly
 * through the device's own setters and partly by writing solo and pan straight into simulator
 * state. BlockReply replaces the simulator's answer with hand-built block sequences to show how a
 * reply is walked. Each case checks what comes back and also what was sent, through bench.body,
 * bench.requests, CapturedLog and the settled request count.
 */
#include "support/Gen2Bench.h"

#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/SysExCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace Gen2Test;


namespace
{

// Data type that BlockReply matches and stamps on its reply; overrideReply below takes the same
// value for channel reads.
constexpr int channelType = 10;

// Answers the next channel-data read with blocks of the test's making, in
// the order given: (channel, stream) pairs; channel -1 leaves out the
// argument block, a missing stream (nullopt) leaves out parameter 5.
class BlockReply : public Corvane::Sim::SimResponder
{
public:
    using Blocks = std::vector<std::pair<int, std::optional<std::vector<uint8_t>>>>;
    explicit BlockReply(Blocks blocks) : blocks(std::move(blocks)) {}

    // Takes only channel-data GetParmVal requests, and only until used is set, so it answers a
    // single request and declines every later one.
    bool accepts(const Corvane::Sim::SimRequest& request, const Corvane::Sim::SimState&) const override
    {
        const SysEx2Message message(request.parsed);
        return !used && message.valid && message.dataType == channelType && message.opcode == Corvane::GetParmVal;
    }

    std::vector<juce::MidiMessage> respond(const Corvane::Sim::SimRequest& request,
                                           Corvane::Sim::SimState& state) override
    {
        // Marked before the reply is built, so accepts turns down every request after this one.
        used = true;
        const SysEx2Message message(request.parsed);
        SysEx2Message reply;
        reply.productId = state.productId;
        reply.serialNo = state.serialNo;
        // Only the header comes from the request and the simulator state; every block after it is
        // the test's own, whatever channels the request named.
        reply.transactionId = message.transactionId;
        reply.opcode = Corvane::RetParmVal;
        reply.dataType = channelType;
        for (const auto& [channel, stream] : blocks)
        {
            // A negative channel puts the value block out with no argument block before it, which
            // the decoder files under channel -1.
            if (channel >= 0)
            {
                auto arguments = std::make_shared<Corvane::DataBlockArgVal>();
                // Argument 17 carries the channel, the same argument channelsAsked reads back out
                // of requests.
                arguments->args[17] = static_cast<uint8_t>(channel);
                reply.blockList.push_back(arguments);
            }
            // Every pair ends in a value block, so {{2, s}, {1, t}} goes out as args(2),
            // values(s), args(1), values(t).
            auto values = std::make_shared<Corvane::DataBlockParmVal>();
            if (stream)
                values->values[5] = *stream;
            reply.blockList.push_back(values);
        }
        return {reply.toMidiMessage()};
    }

    // The error code is ignored, so a queued error behaviour does not change what this responder
    // sends.
    std::vector<juce::MidiMessage> respondWithError(const Corvane::Sim::SimRequest& request,
                                                    Corvane::Sim::SimState& state, uint8_t) override
    {
        return respond(request, state);
    }

private:
    Blocks blocks;
    bool used = false;
};

// The channels the k-th request asked for, in order.
std::vector<int> channelsAsked(const SysEx2Message& request)
{
    // Collects argument 17 from each argument block in block order; blocks of other types are
    // skipped.
    std::vector<int> channels;
    for (const auto& block : request.blockList)
        if (auto arguments = std::dynamic_pointer_cast<Corvane::DataBlockArgVal>(block))
            channels.push_back(arguments->args.at(17));
    return channels;
}

// Level, mute and stereo go through the device's setters, so those writes are exercised too; a
// failing ASSERT ends only this helper, not the calling test.
void setChannel(Bench& bench, int port, int channel, double level, bool mute, int pan, bool solo, bool stereo)
{
    auto& d = *bench.device;
    ASSERT_TRUE(valueOf(d.SetVolumeLevel(port, 0, channel, level)));
    ASSERT_TRUE(valueOf(d.SetMuteStatus(port, 0, channel, mute)));
    ASSERT_TRUE(valueOf(d.SetStereoStatus(port, 0, channel, stereo)));
    // Solo and pan are written straight into the channel's false-side entries: entry 6 gets one
    // solo byte, entry 19 a signed 16-bit pan.
    bench.sim.withState([&](auto& s) {
        auto& entries = s.audio.channels[{port, false, channel}];
        entries[6] = {static_cast<uint8_t>(solo ? 1 : 0)};
        std::vector<uint8_t> bytes;
        Corvane::writeSigned16(bytes, pan);
        entries[19] = bytes;
    });
}

} // namespace

// bench.body(k) is the k-th request's body, so the three reads are checked in send order with the
// channels in the order given.
TEST(ChannelData, RequestBodies)
{
    Bench bench;
    valueOf(bench.device->AudioChannelData(4, 3));
    EXPECT_EQ(hexText(bench.body(0)), "03 0A 02 07 04 02 10 04 11 03 04 01 01 05");
    valueOf(bench.device->AudioMultiChannelData(4, {1, 2}));
    EXPECT_EQ(hexText(bench.body(1)), "03 0A 04 07 04 02 10 04 11 01 04 01 01 05 05 04 01 11 02 04 01 01 05");
    valueOf(bench.device->AudioMultiChannelData(2, {8, 9, 10}));
    EXPECT_EQ(hexText(bench.body(2)),
              "03 0A 06 07 04 02 10 02 11 08 04 01 01 05 05 04 01 11 09 04 01 01 05 05 04 01 11 0A 04 01 01 05");
}

TEST(ChannelData, ChannelsRoundTrip)
{
    Bench bench;
    // Channel 3: -6.5, muted, pan -20, solo, not stereo; channel 9: 3.0, unmuted, pan 100, not
    // solo, stereo.
    setChannel(bench, 2, 3, -6.5, true, -20, true, false);
    setChannel(bench, 2, 9, 3.0, false, 100, false, true);
    // Field order is level, mute, pan, solo, stereo.
    const CorvaneDevice::AudioChannelDataEntry third{-6.5, true, -20.0, true, false};
    const CorvaneDevice::AudioChannelDataEntry ninth{3.0, false, 100.0, false, true};
    const CorvaneDevice::AudioChannelDataEntry plain{};
    EXPECT_EQ(valueOf(bench.device->AudioChannelData(2, 3)), third);
    // Asked as 9, 3, 1 but keyed by channel number; channel 1 was never set and comes back as a
    // default entry.
    const auto several = valueOf(bench.device->AudioMultiChannelData(2, {9, 3, 1}));
    EXPECT_EQ(several, (CorvaneDevice::AudioChannelDataMap{{1, plain}, {3, third}, {9, ninth}}));

    const size_t before = bench.sim.requestCount();
    // Ten channels go out as two requests of at most seven: 1 to 7, then 8 to 10. The lists are
    // indexed from channel 1, so index 2 is channel 3 and index 8 is channel 9.
    const auto lists = valueOf(bench.device->AudioChannelsData(2, 10), 0ms);
    ASSERT_EQ(bench.sim.requestCount(), before + 2); // channels 1 to 7, 8 to 10
    const auto requests = bench.requests();
    EXPECT_EQ(channelsAsked(requests[before]), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(channelsAsked(requests[before + 1]), (std::vector<int>{8, 9, 10}));
    ASSERT_EQ(lists.levels.size(), 10u);
    EXPECT_EQ(lists.levels[2], -6.5);
    EXPECT_EQ(lists.levels[8], 3.0);
    EXPECT_EQ(lists.mutes, (std::vector<bool>{false, false, true, false, false, false, false, false, false, false}));
    EXPECT_EQ(lists.pans[2], -20.0);
    EXPECT_EQ(lists.pans[8], 100.0);
    EXPECT_TRUE(lists.solos[2]);
    EXPECT_TRUE(lists.stereos[8]);
}

// Requests equal the count split into groups of seven, rounded up: 15 gives 3 (7 + 7 + 1), and 127
// gives 19 (18 x 7 = 126, plus one for channel 127). Zero and negative counts send nothing and
// give empty lists.
TEST(ChannelData, GroupsOfSeven)
{
    const struct
    {
        int count;
        size_t requests;
    } cases[] = {{1, 1}, {7, 1}, {14, 2}, {15, 3}, {16, 3}, {127, 19}, {0, 0}, {-3, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        Bench bench;
        // A port with every input channel a byte can name, up to 127.
        bench.sim.withState([](auto& s) {
            // Copies channel 1's entries to channels 17 to 127, so every channel a count up to 127
            // names has something to read.
            for (int channel = 17; channel <= 127; ++channel)
                s.audio.channels[{1, false, channel}] = s.audio.channels.at({1, false, 1});
        });
        const auto lists = valueOf(bench.device->AudioChannelsData(1, c.count), 0ms);
        EXPECT_EQ(bench.settledRequestCount(), c.requests);
        // One slot per asked channel in every list, and none for a negative count.
        EXPECT_EQ(lists.levels.size(), static_cast<size_t>(std::max(c.count, 0)));
        EXPECT_EQ(lists.mutes.size(), lists.levels.size());
        EXPECT_EQ(lists.stereos.size(), lists.levels.size());
    }
    Bench bench;
    // An empty channel list gives an empty map at once, with no request.
    EXPECT_TRUE(valueOf(bench.device->AudioMultiChannelData(4, {}), 0ms).empty());
    EXPECT_EQ(bench.settledRequestCount(), 0u);
}

// The reply names channel 2 first and only channel 2 is muted, so each value block is credited to
// the argument block just before it, not to the request's order.
TEST(ChannelData, RepliesAreWalkedInWireOrder)
{
    Bench bench;
    bench.sim.addResponder(std::make_unique<BlockReply>(
        BlockReply::Blocks{{2, hex("01 01")}, {1, hex("01 00")}}));
    const auto map = valueOf(bench.device->AudioMultiChannelData(4, {1, 2}));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_FALSE(map.at(1).mute);
    EXPECT_TRUE(map.at(2).mute);

    // Values before any argument block belong to channel -1; a later entry
    // for the same channel replaces the earlier one; a missing stream reads
    // as an empty one.
    bench.sim.addResponder(std::make_unique<BlockReply>(
        BlockReply::Blocks{{-1, hex("01 01")}, {3, hex("06 01")}, {3, hex("05 01")}, {4, std::nullopt}}));
    // Tag 06 sets solo and 05 sets stereo; channel 3 ending with stereo but not solo shows the
    // second block replaced the first instead of merging with it.
    const auto odd = valueOf(bench.device->AudioMultiChannelData(4, {3, 4}));
    EXPECT_TRUE(odd.at(-1).mute);
    EXPECT_FALSE(odd.at(3).solo);
    EXPECT_TRUE(odd.at(3).stereo);
    EXPECT_EQ(odd.at(4), CorvaneDevice::AudioChannelDataEntry{});
}

TEST(ChannelData, ListsOnlyWhenEveryChannelIsKnown)
{
    // The reply names channels 0 to 6: seven entries, but not channel 7.
    Bench bench;
    // Seven entries match the count, but channel 7 is absent, so the whole result is the empty
    // entry, not a partial list.
    BlockReply::Blocks zeroToSix;
    for (int channel = 0; channel <= 6; ++channel)
        zeroToSix.push_back({channel, hex("01 01")});
    bench.sim.addResponder(std::make_unique<BlockReply>(zeroToSix));
    EXPECT_EQ(valueOf(bench.device->AudioChannelsData(4, 7), 0ms), CorvaneDevice::AudioChannelsDataEntry{});

    // A group that is answered with an Ack.
    Bench refused;
    // Eight channels make two groups: the first is answered normally, the second gets an Ack with
    // error 0 instead of values, and that one group empties the whole result.
    refused.sim.queueBehaviour(SimBehaviour::answer());
    refused.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_EQ(valueOf(refused.device->AudioChannelsData(4, 8), 0ms), CorvaneDevice::AudioChannelsDataEntry{});

    // A group that is never answered: about one inner wait later.
    Bench silent;
    // The second group gets no reply. The call takes at least 450 ms but well under 3 s, and still
    // yields empty lists.
    silent.sim.queueBehaviour(SimBehaviour::answer());
    silent.sim.queueBehaviour(SimBehaviour::silent());
    std::future<CorvaneDevice::AudioChannelsDataEntry> result;
    const auto took = timed([&] { result = silent.device->AudioChannelsData(4, 8); });
    EXPECT_EQ(valueOf(std::move(result), 0ms), CorvaneDevice::AudioChannelsDataEntry{});
    EXPECT_GE(took, 450ms);
    EXPECT_LT(took, 3000ms);
}

TEST(ChannelData, OnlyStatedValuesAndCarriedNumbers)
{
    Bench bench;
    // An Ack to a read, with error 0 or 1, leaves the future broken rather than holding zeros.
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->AudioChannelData(4, 1)));
    bench.sim.queueBehaviour(SimBehaviour::error(1));
    EXPECT_TRUE(endsBroken(bench.device->AudioMultiChannelData(4, {1, 2})));
    // A reply without the value parameter is broken too; a stream holding only mute gives a muted
    // entry with every other field zero.
    overrideReply(bench, channelType, 5, std::nullopt);
    EXPECT_TRUE(endsBroken(bench.device->AudioChannelData(4, 1)));
    overrideReply(bench, channelType, 5, std::map<uint8_t, std::vector<uint8_t>>{{5, hex("01 01")}});
    EXPECT_EQ(valueOf(bench.device->AudioChannelData(4, 1)), (CorvaneDevice::AudioChannelDataEntry{0.0, true, 0.0, false, false}));

    CapturedLog log;
    const size_t before = bench.sim.requestCount();
    // Port 128, channel 200 and a 64-entry list are each refused before sending: three refused
    // lines, and no request beyond before.
    EXPECT_TRUE(endsBroken(bench.device->AudioChannelData(128, 1)));
    EXPECT_TRUE(endsBroken(bench.device->AudioMultiChannelData(4, {1, 200})));
    EXPECT_TRUE(endsBroken(bench.device->AudioMultiChannelData(4, std::vector<int>(64, 1))));
    EXPECT_EQ(log.count(levelError, {"refused"}), 3u);
    EXPECT_EQ(bench.settledRequestCount(), before);
}

TEST(ChannelData, ChannelsNoRequestCanNameAreRefusedBeforeAnyGroup)
{
    // Each is refused at once: one line, five empty lists, nothing sent.
    const struct
    {
        int port;
        int count;
        const char* refusal;
    } cases[] = {
        {1, 128, "channel count 128"},
        {1, 1000000, "channel count 1000000"},
        {1, std::numeric_limits<int>::max(), "channel count 2147483647"},
        {128, 16, "audio port 128"},
        {-1, 8, "audio port -1"},
    };
    // The refusal text carries the number as given, INT_MAX included, and no group is started.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.refusal);
        Bench bench;
        CapturedLog log;
        std::future<CorvaneDevice::AudioChannelsDataEntry> result;
        const auto took = timed([&] { result = bench.device->AudioChannelsData(c.port, c.count); });
        EXPECT_EQ(valueOf(std::move(result), 0ms), CorvaneDevice::AudioChannelsDataEntry{});
        EXPECT_LT(took, 500ms); // not one group's wait
        EXPECT_EQ(log.count(levelError), 1u);
        // Exactly one error line, and it is the refusal naming the offending port or count.
        EXPECT_EQ(log.count(levelError, {"SysEx2Device::AudioChannelsData refused: ", c.refusal}), 1u);
        EXPECT_EQ(bench.settledRequestCount(), 0u);
    }
}
