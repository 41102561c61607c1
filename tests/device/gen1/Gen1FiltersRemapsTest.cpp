/*
 * Checks the first-generation MIDI port filter and remap operations against per-port simulated
 * records, where index 0 is in and 1 is out. A change reads the whole record, rewrites one
 * channel's byte or the system bits, and writes the record back with every other byte and the
 * trailing entries as read. Out-of-range channels and second-generation remap calls throw before
 * any request. Timeouts and refusals give false or empty defaults.
 */
#include "FilterKinds.h"
#include "Gen1Fixture.h"

using namespace Corvane;

namespace
{
constexpr uint8_t getFilterCommand = 0x24;
constexpr uint8_t setFilterCommand = 0x25;
constexpr uint8_t getRemapCommand = 0x26;
} // namespace

TEST_F(Gen1Test, ChannelFilterChangeRewritesOneChannelOfTheRecord)
{
    set([](SimState& s) {
        // In this record, channelFilters[2] is channel 3's byte and channelFilters[5] is channel
        // 6's.
        auto& filter = s.gen1.ports[2].filters[0];
        filter.systemFilters = 0x0083;
        filter.channelFilters[2] = 0x3F;
        filter.channelFilters[5] = 0x11;
        filter.entries = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; // two entries
    });
    EXPECT_TRUE(wait(api().SetFilterChannelIn(2, 3, channel({1, 6}))));
    EXPECT_EQ(hexText(sent(getFilterCommand)[0]), "00 02 01");
    // channel({1,6}) turns channel 3's byte into 0x21 (bits 0 and 5). The system filters 0x0083 go
    // out as 01 03, and channel 6's 0x11 and the ten entry bytes go out as read.
    EXPECT_EQ(hexText(sent(setFilterCommand)[0]),
              "01 00 02 01 02 01 03 00 00 21 00 00 11 00 00 00 00 00 00 00 00 00 00 01 02 03 04 05 06 07 08 09 0A");
    EXPECT_EQ(wait(api().FilterChannelIn(2, 3)), channel({1, 6}));
    // 0x11 has bits 0 and 4 set, which read as channels 1 and 5.
    EXPECT_EQ(wait(api().FilterChannelIn(2, 6)), channel({1, 5}));
    EXPECT_TRUE(wait(api().FilterChannelOut(2, 3)).empty());

    // Of 2, 7 and 0, only 2 is read back, and an empty set then clears the byte.
    EXPECT_TRUE(wait(api().SetFilterChannelOut(2, 3, channel({2, 7, 0}))));
    EXPECT_EQ(wait(api().FilterChannelOut(2, 3)), channel({2}));
    EXPECT_TRUE(wait(api().SetFilterChannelOut(2, 3, {})));
    EXPECT_TRUE(wait(api().FilterChannelOut(2, 3)).empty());
    EXPECT_EQ(state().gen1.ports.at(2).filters[0].entries.size(), 10u);
}

TEST_F(Gen1Test, SystemFiltersMapTheirKindsOntoTheirBits)
{
    set([](SimState& s) { s.gen1.ports[1].filters[1].systemFilters = 0x0083; });
    // 0x0083 has bits 0, 1 and 7 set, which read as kinds 11, 4 and 10.
    EXPECT_EQ(wait(api().FilterSystemOut(1)), system({11, 4, 10}));

    set([](SimState& s) { s.gen1.ports[1].filters[0].systemFilters = 0x3F00; });
    EXPECT_TRUE(wait(api().SetFilterSystemIn(1, system({7}))));
    EXPECT_EQ(state().gen1.ports.at(1).filters[0].systemFilters, 0); // bits 8 to 13 cleared too

    EXPECT_TRUE(wait(api().SetFilterSystemIn(1, system({10}))));
    const auto write = sent(setFilterCommand)[1];
    // Kind 10 alone is 0x0080, whose 7-bit groups are the final 01 00.
    EXPECT_EQ(hexText(std::vector<uint8_t>(write.begin(), write.begin() + 7)), "01 00 01 01 00 01 00");
    EXPECT_EQ(wait(api().FilterSystemIn(1)), system({10}));
}

TEST_F(Gen1Test, FirstGenerationRemapsRoundTripPerChannel)
{
    set([](SimState& s) {
        // Each channel has two bytes at 2*(channel-1): a channel bit mask, then the second value
        // minus one, so indexes 12 and 13 belong to channel 7.
        auto& remap = s.gen1.ports[4].remaps[0];
        remap.channelRemaps[2 * 6] = 0x05;
        remap.channelRemaps[2 * 6 + 1] = 0x0B;
        remap.entries = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    });
    // 0x05 gives channels 1 and 3, and 0x0B plus one gives 12. Channel 1's zero bytes give an
    // empty set and 1.
    EXPECT_EQ(wait(api().RemapChannelInSysEx1(4, 7)), (CorvaneDevice::ChannelRemapSysEx1{channel({1, 3}), 12}));
    EXPECT_EQ(wait(api().RemapChannelInSysEx1(4, 1)), (CorvaneDevice::ChannelRemapSysEx1{{}, 1}));

    // Channel 16 lands at bytes 30 and 31, with 16 stored as 0x0F.
    EXPECT_TRUE(wait(api().SetRemapChannelInSysEx1(4, 16, {channel({2}), 16})));
    const auto written = state().gen1.ports.at(4).remaps[0];
    EXPECT_EQ(written.channelRemaps[30], 0x02);
    EXPECT_EQ(written.channelRemaps[31], 0x0F);
    EXPECT_EQ(written.channelRemaps[12], 0x05); // other channels as read
    EXPECT_EQ(written.entries.size(), 12u);
    EXPECT_EQ(hexText(sent(getRemapCommand)[1]), "00 04 01");

    EXPECT_TRUE(wait(api().SetRemapChannelOutSysEx1(4, 1, {channel({1, 2, 3}), 2})));
    EXPECT_EQ(wait(api().RemapChannelOutSysEx1(4, 1)), (CorvaneDevice::ChannelRemapSysEx1{channel({1, 2, 3}), 2}));
}

TEST_F(Gen1Test, SecondGenerationRemapsAreRefusedWithoutTraffic)
{
    // The calls throw from themselves, and the read and write messages differ.
    EXPECT_THROW(
        {
            try
            {
                api().RemapChannelIn(1, 1);
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "SysEx2 remap called for SysEx1 device");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(api().RemapChannelOut(1, 1), std::runtime_error);
    EXPECT_THROW(api().SetRemapChannelIn(1, 1, {}), std::runtime_error);
    try
    {
        api().SetRemapChannelOut(1, 1, {});
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "SysEx2 function called for SysEx1 device");
    }
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
}

TEST_F(Gen1Test, ChannelsOutsideTheRecordAreRefusedWithoutTraffic)
{
    // Channels 0, 17 and -1, and remap values 0 and 17, lie outside 1 to 16.
    EXPECT_THROW(api().FilterChannelIn(1, 0), std::invalid_argument);
    EXPECT_THROW(api().SetFilterChannelOut(1, 17, {}), std::invalid_argument);
    EXPECT_THROW(api().RemapChannelInSysEx1(1, -1), std::invalid_argument);
    EXPECT_THROW(api().SetRemapChannelInSysEx1(1, 1, {channel({1}), 17}), std::invalid_argument);
    EXPECT_THROW(api().SetRemapChannelInSysEx1(1, 1, {channel({1}), 0}), std::invalid_argument);
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
}

TEST_F(Gen1Test, FilterAndRemapChangesStopAtAFailedReadAndFailOnARefusedWrite)
{
    const struct
    {
        std::function<std::future<bool>()> change;
        const char* readLine;
        const char* writeLine;
    } cases[] = {
        {[&] { return api().SetFilterChannelIn(1, 1, channel({1})); },
         "Timeout while waiting for SetFilterChannel - GetMIDIPortFilter",
         "Timeout while waiting for SetFilterChannel - SetMIDIPortFilter"},
        {[&] { return api().SetFilterSystemOut(1, system({3})); },
         "Timeout while waiting for SetFilterSystem - GetMIDIPortFilter",
         "Timeout while waiting for SetFilterSystem - SetMIDIPortFilter"},
        {[&] { return api().SetRemapChannelOutSysEx1(1, 1, {channel({1}), 3}); },
         "Timeout while waiting for SetRemapChannelSysEx1 - GetMIDIPortRemap",
         "Timeout while waiting for SetRemapChannelSysEx1 - SetMIDIPortRemap"},
    };
    for (const auto& c : cases)
    {
        // A new interface per case makes requestCount() count only this case's requests.
        fresh();
        next(SimBehaviour::silent());
        EXPECT_FALSE(wait(c.change()));
        EXPECT_TRUE(logs.has(LogLevel::ERROR, c.readLine));
        EXPECT_EQ(interface().requestCount(), 1u) << "no write after a failed read";

        // The read is answered, so the timeout logged comes from the write.
        next(SimBehaviour::answer());
        next(SimBehaviour::silent());
        EXPECT_FALSE(wait(c.change()));
        EXPECT_TRUE(logs.has(LogLevel::ERROR, c.writeLine));

        next(SimBehaviour::answer());
        // An error reply to the write means failure, not a completed change.
        next(SimBehaviour::error(2));
        EXPECT_FALSE(wait(c.change()));
    }
}

TEST_F(Gen1Test, FilterAndRemapReadsAnswerTheirDefaultsOnTimeOut)
{
    next(SimBehaviour::silent());
    EXPECT_TRUE(wait(api().FilterChannelIn(1, 1)).empty());
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for FilterChannel - GetMIDIPortFilter"));
    next(SimBehaviour::silent());
    EXPECT_TRUE(wait(api().FilterSystemIn(1)).empty());
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for FilterSystem - GetMIDIPortFilter"));
    next(SimBehaviour::silent());
    // A timed-out remap read gives no channels and the value 0.
    EXPECT_EQ(wait(api().RemapChannelOutSysEx1(1, 1)), (CorvaneDevice::ChannelRemapSysEx1{{}, 0}));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for RemapChannelSysEx1 - GetMIDIPortRemap"));
    next(SimBehaviour::malformed());
    // A malformed filter reply throws from the call itself.
    EXPECT_THROW(api().FilterSystemIn(1), ShortReplyError);
}
