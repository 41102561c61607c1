/*
 * Tests reading and writing audio ports, patchbays and mixer layout on a simulated interface. Each
 * test checks the exact bytes of the set request and that reading after a write returns what was
 * written. It also covers the limit of sixteen patch blocks, payloads whose counts or bytes would
 * not fit the frame, and which refusals make a write return false.
 */
#include "Gen1AudioTestSupport.h"

using namespace Corvane;

namespace
{
constexpr uint8_t setAudioPort = 0x43;
constexpr uint8_t setPatchbay = 0x4F;
constexpr uint8_t setMixerPorts = 0x53;
constexpr uint8_t setMixerOutput = 0x57;
} // namespace

TEST_F(Gen1AudioTest, AudioPortsAreWrittenBackUnderTheirUsbName)
{
    auto port = wait(device().GetAudioPortParm(2));
    // The port get carries 00 before the port id.
    EXPECT_EQ(hexText(sent(0x42).at(0)), "00 02");
    EXPECT_EQ(port, (SysEx1Device::AudioPortParm{2, 0, 2, 2}));

    port.outputChannelCount = 8;
    port.inputChannelCount = 6;
    EXPECT_TRUE(wait(device().SetAudioPortParm(port)));
    // The set carries the new channel counts and a name built from the port id, which the
    // simulated state then holds as "USB2".
    EXPECT_EQ(hexText(sent(setAudioPort).at(0)), "01 00 02 00 08 06 00 0F 04 55 53 42 32 01 05");
    EXPECT_EQ(wait(device().GetAudioPortParm(2)), port);
    EXPECT_EQ(state().gen1Audio.ports.at(2).name, "USB2");

    // A reply under another command number is logged and read all the same.
    set([](SimState& s) { s.gen1Commands[0x4042].replyCommand = 0x53; });
    EXPECT_EQ(wait(device().GetAudioPortParm(2)), port);
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Unexpected return command: 83"));
}

TEST_F(Gen1AudioTest, APatchbayGoesBackWithItsValidBlocksOnly)
{
    auto patchbay = wait(device().GetAudioPatchbayParm(3));
    EXPECT_EQ(patchbay.patchBlockCount, 2);
    EXPECT_EQ(patchbay.patchBlocks[1], (SysEx1Device::PatchBlock{0, 2, 1}));
    // Blocks past the announced count stay at their default values.
    EXPECT_EQ(patchbay.patchBlocks[2], SysEx1Device::PatchBlock{});

    patchbay.patchBlocks[1] = {5, 1, 2};
    EXPECT_TRUE(wait(device().SetAudioPatchbayParm(patchbay)));
    // Only the two announced blocks go out.
    EXPECT_EQ(hexText(sent(setPatchbay).at(0)), "01 00 03 02 00 01 00 01 05 01 00 02");
    EXPECT_EQ(wait(device().GetAudioPatchbayParm(3)), patchbay);

    EXPECT_TRUE(wait(device().SetAudioPatchbayParm(wait(device().GetAudioPatchbayParm(1)))));
    // A patchbay with no blocks is sent as just its header and a zero count.
    EXPECT_EQ(hexText(sent(setPatchbay).at(1)), "01 00 01 00");
}

TEST_F(Gen1AudioTest, APatchbayOfMoreThanSixteenBlocksIsNotReadAtAll)
{
    set([](SimState& s) { s.gen1Audio.patchbays[3].resize(17, {0, 1, 1}); });
    EXPECT_THROW(wait(device().GetAudioPatchbayParm(3)), ShortReplyError);
    EXPECT_TRUE(logs.hasFragment(LogLevel::ERROR, "announces 17 patch blocks"));

    SysEx1Device::AudioPatchbayParm oversized;
    oversized.portId = 3;
    oversized.patchBlockCount = 17;
    EXPECT_FALSE(wait(device().SetAudioPatchbayParm(oversized)));
    EXPECT_EQ(sentCountOf(setPatchbay), 0u);
}

TEST_F(Gen1AudioTest, MixerSizesAndConfigurationRoundTrip)
{
    auto ports = wait(device().GetMixerPortsConfig());
    // The mixer ports get carries no payload.
    EXPECT_TRUE(sent(0x52).at(0).empty());
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[2], (SysEx1Device::MixerPortParm{3, 4, 2}));

    ports = {{1, 8, 2}, {2, 8, 2}, {3, 8, 6}};
    EXPECT_TRUE(wait(device().SetMixerPortsConfig(ports)));
    EXPECT_EQ(hexText(sent(setMixerPorts).at(0)), "01 03 00 01 08 02 00 02 08 02 00 03 08 06");
    EXPECT_EQ(wait(device().GetMixerPortsConfig()), ports);

    EXPECT_TRUE(wait(device().SetMixerConfig(2)));
    EXPECT_EQ(hexText(sent(0x51).at(0)), "01 02");
    EXPECT_EQ(state().gen1Audio.mixerConfigs, std::vector<uint8_t>{2});

    // A count of 128 does not fit a 7-bit SysEx data byte, so this set is refused without sending,
    // and the count of sets stays at 1.
    EXPECT_FALSE(wait(device().SetMixerPortsConfig(std::vector<SysEx1Device::MixerPortParm>(128))));
    EXPECT_EQ(sentCountOf(setMixerPorts), 1u);
}

TEST_F(Gen1AudioTest, MixerInputsAndOutputsRoundTrip)
{
    auto input = wait(device().GetMixerInputParm(3, 4));
    EXPECT_EQ(hexText(sent(0x54).at(0)), "00 03 04");
    EXPECT_EQ(input, (SysEx1Device::MixerInputParm{3, 4, 3, 2}));
    input.inputAudioPort = 1;
    input.inputChannel = 1;
    EXPECT_TRUE(wait(device().SetMixerInputParm(input)));
    EXPECT_EQ(hexText(sent(0x55).at(0)), "01 00 03 04 00 01 01");
    EXPECT_EQ(wait(device().GetMixerInputParm(3, 4)), input);

    auto output = wait(device().GetMixerOutputParm(3, 2));
    // The simulated output 2 starts out named "Mix 2".
    EXPECT_EQ(output.mixerOutputs, std::vector<uint8_t>{2});
    EXPECT_EQ(output.name, std::vector<uint8_t>({'M', 'i', 'x', ' ', '2'}));
    output.mixerOutputs = {1, 2};
    EXPECT_TRUE(wait(device().SetMixerOutputParm(output)));
    EXPECT_EQ(hexText(sent(setMixerOutput).at(0)), "01 00 03 02 02 01 02 03 4D 69 78");
    const auto written = wait(device().GetMixerOutputParm(3, 2));
    EXPECT_EQ(written.mixerOutputs, output.mixerOutputs);
    EXPECT_EQ(written.name, std::vector<uint8_t>({'M', 'i', 'x'})) << "every mixer output is written as Mix";
}

TEST_F(Gen1AudioTest, MixerOutputsThatWouldBreakTheFrameAreNotSent)
{
    // An output number of 0x80 does not fit a data byte, and 128 outputs overflow the count, so
    // both sets are refused and nothing reaches the interface.
    SysEx1Device::MixerOutputParm output{3, 1, {1, 0x80}, {}};
    EXPECT_FALSE(wait(device().SetMixerOutputParm(output)));
    output.mixerOutputs.assign(128, 1);
    EXPECT_FALSE(wait(device().SetMixerOutputParm(output)));
    EXPECT_TRUE(logs.hasFragment(LogLevel::ERROR, "SetMixerOutputParm not sent"));
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
}

TEST_F(Gen1AudioTest, LayoutWritesAreFalseOnlyWhenTheInterfaceRefusesThem)
{
    // The queued error refuses the port set, and the interface itself refuses the mixer input set;
    // the mixer config set after them still succeeds.
    next(SimBehaviour::error(3));
    EXPECT_FALSE(wait(device().SetAudioPortParm({9, 0, 2, 2})));
    EXPECT_FALSE(wait(device().SetMixerInputParm({9, 1, 1, 1}))) << "the interface lacks port 9";
    EXPECT_TRUE(wait(device().SetMixerConfig(1)));
    next(SimBehaviour::silent());
    // With the interface silent, the get is still pending after the readiness check's wait.
    auto pending = device().GetMixerPortsConfig();
    EXPECT_FALSE(isFutureReady(pending));
}
