/*
 * Tests the headphone and output routing calls of the gen2 SysEx device against a simulated
 * interface. SceneDevice replaces the device's scene read, so a test can pick a scene number, a
 * failed future, or a future that never settles. SceneBench attaches that device to the simulator,
 * seeds the two headphone routings, and reads back request bodies and stored routing. The tests
 * check the exact request bodies and the status that routing and scene produce. They also check
 * the writes made by the two setup calls, and how refused writes, missing replies, oversized
 * numbers and scene trouble show up as false, broken futures or a thrown std::future_error.
 */
#include "support/Gen2Bench.h"

#include "device/sysex/ReadyFuture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace Gen2Test;

namespace
{

// A device whose scene number the test decides: a number, an error, or no
// answer at all (its future never settles).
class SceneDevice : public SysEx2Device
{
public:
    using SysEx2Device::SysEx2Device;

    // Each read is counted before the scene value picks the behaviour; any value other than the
    // two sentinels is returned as a ready future.
    std::future<int> GetScene() override
    {
        ++sceneReads;
        if (scene == silentScene)
        {
            // The promise is kept alive in pending, so the future stays unsettled for the device's
            // lifetime instead of ending as a broken promise.
            pending.push_back(std::make_shared<std::promise<int>>());
            return pending.back()->get_future();
        }
        if (scene == failingScene)
            return Corvane::makeAbandonedFuture<int>();
        return Corvane::makeReadyFuture<int>(scene);
    }

    // Negative sentinels cannot collide with the real scene numbers the tests set (1, 2, 9, 130).
    static constexpr int silentScene = -100;
    static constexpr int failingScene = -200;
    std::atomic<int> scene{1};
    std::atomic<int> sceneReads{0};

private:
    // Holds every never-settled promise handed out by GetScene.
    std::vector<std::shared_ptr<std::promise<int>>> pending;
};

struct SceneBench
{
    SceneBench()
    {
        // Attaching the device lets the simulator answer its requests; the scene itself never
        // comes from the simulator here.
        device = std::make_shared<SceneDevice>(sim.makeInputPort(), sim.makeOutputPort(), "Simulated port", 0, 1);
        sim.attach(device);
    }

    // Reparses the k-th raw request and returns its body as hex text; a missing request gives an
    // empty string, so a comparison fails instead of indexing out of range.
    std::string body(size_t k) const
    {
        const auto all = sim.requestsReceived();
        if (k >= all.size())
            return {};
        const SysEx2Message message(
            Corvane::SysExMessage(juce::MidiMessage(all[k].data(), static_cast<int>(all[k].size()))));
        return hexText(message.serializeBody());
    }

    void route(std::vector<uint8_t> first, std::vector<uint8_t> second)
    {
        // Replaces the whole routing map: channel 1 gets first, channel 2 gets second.
        sim.withState([&](auto& s) { s.audio.headphoneRouting = {{1, first}, {2, second}}; });
    }

    // Uses at(), so asking for a channel the simulator does not hold throws.
    std::vector<uint8_t> routing(int channel) const { return sim.snapshot().audio.headphoneRouting.at(channel); }

    Corvane::Sim::SimulatedInterface sim;
    std::shared_ptr<SceneDevice> device;
};

// Shared because SetupOutputs is expected to end with the same request that HeadphoneUnlinkHelper
// sends.
const char* unlinkBody = "10 0A 02 07 04 02 10 03 11 01 07 03 01 04 05 05 00";

} // namespace

// Each helper call is awaited before its body is read, so request k belongs to the k-th call.
TEST(Headphones, HelperBodies)
{
    SceneBench bench;
    valueOf(bench.device->HeadphoneGetHelper(1));
    EXPECT_EQ(bench.body(0), "03 0A 02 07 04 02 10 03 11 01 04 01 01 07");
    valueOf(bench.device->HeadphoneSetHelper(2, 4, 2));
    EXPECT_EQ(bench.body(1), "10 0A 02 07 04 02 10 03 11 02 07 03 01 04 07 04 02");
    valueOf(bench.device->HeadphoneSetHelper(1, 2, 13));
    EXPECT_EQ(bench.body(2), "10 0A 02 07 04 02 10 03 11 01 07 03 01 04 07 02 0D");
    valueOf(bench.device->HeadphoneUnlinkHelper());
    EXPECT_EQ(bench.body(3), unlinkBody);
}

TEST(Headphones, StatusRecognisesTheTwoRoutings)
{
    // Status 3 when the routes start 4,1 and 4,2 in any scene; status 2 when they name the current
    // scene with 13 and 14. Otherwise status 0, as for a wrong scene, a wrong second byte or a
    // one-byte value; bytes beyond the first two do not matter.
    const struct
    {
        const char* name;
        int scene;
        std::vector<uint8_t> first;
        std::vector<uint8_t> second;
        int status;
    } cases[] = {
        {"headphones, any scene", 9, {4, 1}, {4, 2}, 3},
        {"outputs of scene 2", 2, {2, 13}, {2, 14}, 2},
        {"outputs of another scene", 1, {2, 13}, {2, 14}, 0},
        {"other channel", 1, {4, 1}, {4, 3}, 0},
        {"short value", 1, {4}, {4, 2}, 0},
        {"longer values", 1, {4, 1, 9}, {4, 2, 9}, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SceneBench bench;
        bench.device->scene = c.scene;
        bench.route(c.first, c.second);
        EXPECT_EQ(valueOf(bench.device->HeadphoneSetupStatus(), 0ms), c.status);
    }
}

// With scene 1, SetupOutputs sends two route writes and the unlink, and its own routing then reads
// back as status 2.
TEST(Headphones, SetupsWriteTheirRoutingAndRoundTrip)
{
    SceneBench bench;
    bench.route({0, 0}, {0, 0});
    bench.device->scene = 1;
    EXPECT_TRUE(valueOf(bench.device->SetupOutputs(), 0ms));
    ASSERT_EQ(bench.sim.requestCount(), 3u);
    EXPECT_EQ(bench.body(0), "10 0A 02 07 04 02 10 03 11 01 07 03 01 04 07 01 0D");
    EXPECT_EQ(bench.body(1), "10 0A 02 07 04 02 10 03 11 02 07 03 01 04 07 01 0E");
    EXPECT_EQ(bench.body(2), unlinkBody);
    EXPECT_EQ(bench.routing(1), (std::vector<uint8_t>{1, 13}));
    // The unlink request leaves this simulator entry at 0.
    EXPECT_EQ(bench.sim.snapshot().audio.entry(3, false, 1, 5), std::vector<uint8_t>{0});
    EXPECT_EQ(valueOf(bench.device->HeadphoneSetupStatus(), 0ms), 2);

    EXPECT_TRUE(valueOf(bench.device->SetupHeadphones(), 0ms));
    EXPECT_EQ(bench.routing(1), (std::vector<uint8_t>{4, 1}));
    EXPECT_EQ(bench.routing(2), (std::vector<uint8_t>{4, 2}));
    EXPECT_EQ(valueOf(bench.device->HeadphoneSetupStatus(), 0ms), 3);
}

TEST(Headphones, RefusedWritesMakeTheSetupFalse)
{
    SceneBench bench;
    // Only the first write is refused, yet both writes are still sent and the result is false.
    bench.sim.queueBehaviour(SimBehaviour::error(1));
    EXPECT_FALSE(valueOf(bench.device->SetupHeadphones(), 0ms));
    EXPECT_EQ(bench.sim.requestCount(), 2u); // both writes went out

    bench.sim.queueBehaviour(SimBehaviour::answer());
    bench.sim.queueBehaviour(SimBehaviour::answer());
    // Two answered route writes followed by a refused unlink still make the setup false.
    bench.sim.queueBehaviour(SimBehaviour::error(2));
    EXPECT_FALSE(valueOf(bench.device->SetupOutputs(), 0ms));
}

TEST(Headphones, SceneTroubleInSetupOutputs)
{
    SceneBench silent;
    silent.device->scene = SceneDevice::silentScene;
    std::future<bool> result;
    // Only the call is timed, so the wait of at least 450ms for the silent scene happens before
    // SetupOutputs returns; it gives false and sends nothing.
    const auto took = timed([&] { result = silent.device->SetupOutputs(); });
    EXPECT_FALSE(valueOf(std::move(result), 0ms));
    EXPECT_GE(took, 450ms);
    EXPECT_EQ(silent.sim.requestCount(), 0u);

    // A scene number the source byte cannot carry writes nothing.
    SceneBench big;
    // Scene 130 is rejected and logged before any request is sent.
    big.device->scene = 130;
    CapturedLog log;
    EXPECT_FALSE(valueOf(big.device->SetupOutputs(), 0ms));
    EXPECT_EQ(log.count(levelError, {"scene number 130", "does not fit"}), 1u);
    EXPECT_EQ(big.sim.requestCount(), 0u);

    // A failed scene read leaves the call.
    SceneBench failing;
    failing.device->scene = SceneDevice::failingScene;
    // A failed scene read throws from the call itself instead of settling the returned future.
    EXPECT_THROW(failing.device->SetupOutputs(), std::future_error);
    EXPECT_THROW(failing.device->HeadphoneSetupStatus(), std::future_error);
}

TEST(Headphones, MissingAnswersLeaveNoStatus)
{
    // A routing read answered with an Ack states nothing.
    SceneBench refused;
    // The channel 1 read is answered; the channel 2 read gets the Ack.
    refused.sim.queueBehaviour(SimBehaviour::answer());
    refused.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_THROW(refused.device->HeadphoneSetupStatus(), std::future_error);

    // A reply that never comes: about one inner wait, then a broken promise.
    SceneBench silent;
    silent.sim.queueBehaviour(SimBehaviour::answer());
    silent.sim.queueBehaviour(SimBehaviour::silent());
    std::future<int> status;
    const auto took = timed([&] { status = silent.device->HeadphoneSetupStatus(); });
    EXPECT_TRUE(endsBroken(std::move(status), 0ms));
    EXPECT_GE(took, 450ms);
    // The broken promise comes after one inner wait, well short of 3000ms.
    EXPECT_LT(took, 3000ms);

    SceneBench unanswered;
    unanswered.sim.setBehaviour(SimBehaviour::silent());
    EXPECT_TRUE(endsBroken(unanswered.device->SetupHeadphones(), 0ms));

    SceneBench numbers;
    CapturedLog log;
    // Channel 128 and value 200 are both logged as not fitting and send no request; the read ends
    // broken, while the write yields false.
    EXPECT_TRUE(endsBroken(numbers.device->HeadphoneGetHelper(128)));
    EXPECT_FALSE(valueOf(numbers.device->HeadphoneSetHelper(1, 200, 1)));
    EXPECT_EQ(log.count(levelError, {"does not fit"}), 2u);
    EXPECT_EQ(numbers.sim.requestCount(), 0u);
}

// Uses the plain Bench device, whose scene comes from the simulator. The status follows a later
// scene change without any routing being rewritten.
TEST(Headphones, OutputsFollowTheInterfacesSceneEndToEnd)
{
    Bench bench;
    ASSERT_TRUE(valueOf(bench.device->SetScene(2)));
    EXPECT_TRUE(valueOf(bench.device->SetupOutputs(), 0ms));
    const auto audio = bench.sim.snapshot().audio;
    EXPECT_EQ(audio.headphoneRouting.at(1), (std::vector<uint8_t>{2, 13}));
    EXPECT_EQ(audio.headphoneRouting.at(2), (std::vector<uint8_t>{2, 14}));
    EXPECT_EQ(valueOf(bench.device->HeadphoneSetupStatus(), 0ms), 2);
    ASSERT_TRUE(valueOf(bench.device->SetScene(1)));
    EXPECT_EQ(valueOf(bench.device->HeadphoneSetupStatus(), 0ms), 0);
    EXPECT_TRUE(valueOf(bench.device->SetupHeadphones(), 0ms));
    EXPECT_EQ(valueOf(bench.device->HeadphoneSetupStatus(), 0ms), 3);
}
