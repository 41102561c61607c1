/*
 * Tests the port information requests of feature 6, addressed by argument 5 for the port and
 * argument 6 for a sub-index. It covers the request builder's ranges, which values are cached,
 * input and output presence, name writes with the save request that follows each one, composite
 * name writes over several parameters, text limits, and waits on values still to come. PortType
 * and PortInfoInt2 answers are cached after the first reply, while names and connect flags are
 * asked for every time. Texts longer than a parameter block carries, or containing bytes of 0x80
 * and above, are refused with invalid_argument before sending. The interface alone enforces its
 * own shorter limit.
 */
#include "support/Gen2Bench.h"

#include "device/sysex/DataBlockArgVal.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Gen2Test;

namespace
{

constexpr int midiPortInfo = 6;

// Argument map addressing one port.
std::map<int, uint8_t> port(uint8_t number)
{
    return {{5, number}};
}

// Arguments of a request's argument block, or an empty map when it has none.
std::map<int, uint8_t> argumentsOf(const SysEx2Message& request)
{
    auto found = request.blocks.find(Corvane::DataBlockArgVal::blockType);
    if (found == request.blocks.end())
        return {};
    return std::dynamic_pointer_cast<Corvane::DataBlockArgVal>(found->second)->args;
}

// Feature holding interface-wide values; its parameter 7 sets the simulator's text limit, given as
// 01 00 for 128 or 40 for 64.
constexpr int midiInfo = 5;

// The text of the last write of parameter id the device sent.
std::string sentText(const Bench& bench, uint8_t id)
{
    // Each later matching write overwrites text, so a parameter written twice reports its last
    // text, and an empty result means it was never written.
    std::string text;
    for (const auto& request : bench.requests())
    {
        if (request.opcode != Corvane::SetParmVal || request.dataType != midiPortInfo)
            continue;
        auto found = request.blocks.find(Corvane::DataBlockParmVal::blockType);
        if (found == request.blocks.end())
            continue;
        auto values = std::dynamic_pointer_cast<Corvane::DataBlockParmVal>(found->second);
        if (values && values->values.count(id) != 0)
            text = values->getString(id);
    }
    return text;
}

// Counts recorded requests of one feature, regardless of opcode.
size_t requestsOfType(const Bench& bench, int dataType)
{
    size_t n = 0;
    for (const auto& request : bench.requests())
        n += request.dataType == dataType ? 1 : 0;
    return n;
}

// Counts requests whose body is exactly the save body, scanning every request the simulator has
// recorded by index.
size_t saveRequests(const Bench& bench)
{
    size_t n = 0;
    for (size_t k = 0; k < bench.sim.requestCount(); ++k)
        n += hexText(bench.body(k)) == "11 00 01 07 06 01 04 02 02 00" ? 1 : 0;
    return n;
}

} // namespace

TEST(PortInformation, RequestBuilderAddressesPortAndSubIndex)
{
    // A sub-index of -1 leaves argument 6 out; 0 adds it.
    auto read = SysEx2Device::makePortInfoMessage(3, false, -1);
    EXPECT_EQ(read->opcode, Corvane::GetParmVal);
    EXPECT_EQ(read->dataType, midiPortInfo);
    EXPECT_EQ(argumentsOf(*read), (std::map<int, uint8_t>{{5, 3}}));
    auto write = SysEx2Device::makePortInfoMessage(3, true, 0);
    EXPECT_EQ(write->opcode, Corvane::SetParmVal);
    EXPECT_EQ(argumentsOf(*write), (std::map<int, uint8_t>{{5, 3}, {6, 0}}));

    // Numbers an argument byte cannot carry are refused, not folded onto
    // another port.
    EXPECT_THROW(SysEx2Device::makePortInfoMessage(257, false, -1), std::out_of_range);
    // Each bad port or sub-index throws from the builder itself; the device calls below throw the
    // same way, and the zero count shows nothing was sent.
    EXPECT_THROW(SysEx2Device::makePortInfoMessage(128, true, -1), std::out_of_range);
    EXPECT_THROW(SysEx2Device::makePortInfoMessage(-2, false, -1), std::out_of_range);
    EXPECT_THROW(SysEx2Device::makePortInfoMessage(1, false, 200), std::out_of_range);
    Bench bench;
    EXPECT_THROW(bench.device->PortNameIn(200), std::out_of_range);
    EXPECT_THROW(bench.device->SetPortNameOut(128, "x"), std::out_of_range);
    EXPECT_EQ(bench.settledRequestCount(), 0u);
}

TEST(PortInformation, KindsAreCachedNamesAndFlagsAreAskedEveryTime)
{
    Bench bench;
    // The first PortType read asks the interface; the second, with a zero wait, is served from the
    // cache.
    EXPECT_EQ(valueOf(bench.device->PortType(3)), 2);
    EXPECT_EQ(hexText(bench.body(0)), "03 06 02 05 04 01 05 03 04 01 01 01");
    EXPECT_EQ(valueOf(bench.device->PortType(3), 0ms), 2);
    EXPECT_EQ(valueOf(bench.device->PortInfoInt2(1)), 0x81);
    EXPECT_EQ(valueOf(bench.device->PortInfoInt2(1), 0ms), 0x81);
    // Two requests for four reads: one per cached kind.
    EXPECT_EQ(bench.settledRequestCount(), 2u);

    EXPECT_EQ(valueOf(bench.device->PortNameIn(2)), "DIN 2 In");
    // The repeated name read is asked again, so the total below is 2 + 2 + 1 + 1 + 1 = 7.
    EXPECT_EQ(valueOf(bench.device->PortNameIn(2)), "DIN 2 In");
    EXPECT_EQ(valueOf(bench.device->PortNameOut(2)), "DIN 2 Out");
    EXPECT_EQ(valueOf(bench.device->PortConnectFlags(1)), 3);
    EXPECT_EQ(valueOf(bench.device->PortInfoString31(3)), "USB 1");
    EXPECT_EQ(bench.sim.requestCount(), 7u);
    // The name still lands in the parameter cache, even though name reads ignore it.
    EXPECT_EQ(bench.device->parameterCache().getString(0x38, 2, 10), std::optional<std::string>("DIN 2 In"));
}

TEST(PortInformation, WrongRepliesAreNoValue)
{
    Bench bench;
    CapturedLog log;
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    // A wrong-type reply breaks the future and caches nothing, so the next read asks again and
    // gets the real type.
    EXPECT_TRUE(endsBroken(bench.device->PortType(1)));
    EXPECT_EQ(log.count(levelError, {"getPortInfoParmImp get a response with wrong response type", "response type=64"}),
              1u);
    // Nothing was cached: asked again and answered.
    EXPECT_EQ(valueOf(bench.device->PortType(1)), 1);

    // A reply without the value reads as 0, and because that 0 is not cached, the next read asks
    // again.
    overrideReply(bench, midiPortInfo, 1, std::map<uint8_t, std::vector<uint8_t>>{});
    EXPECT_EQ(valueOf(bench.device->PortType(2)), 0);
    EXPECT_EQ(valueOf(bench.device->PortType(2)), 1); // the absent value was not remembered
}

TEST(PortInformation, InputAndOutputPresence)
{
    // The port type comes from parameter 1 and the presence bytes from parameter 2, input byte
    // first; only type 1 consults them, so other types report both sides after a single request.
    const struct
    {
        const char* name;
        uint8_t type;
        const char* presence;
        bool hasInput;
        bool hasOutput;
        size_t requests;
    } cases[] = {
        {"type 1, 01 00", 1, "01 00", true, false, 2},
        {"type 1, 00 01", 1, "00 01", false, true, 2},
        {"type 1, 00 00", 1, "00 00", false, false, 2},
        {"type 1, 01 01", 1, "01 01", true, true, 2},
        {"type 0", 0, "00 00", true, true, 1},
        {"type 2", 2, "00 00", true, true, 1},
        {"type 5", 5, "00 00", true, true, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        bench.sim.withState([&](auto& s) {
            s.setGen2(midiPortInfo, port(1), 1, {c.type});
            s.setGen2(midiPortInfo, port(1), 2, hex(c.presence));
        });
        EXPECT_EQ(valueOf(bench.device->PortHasInput(1), 0ms), c.hasInput);
        EXPECT_EQ(valueOf(bench.device->PortHasOutput(1), 0ms), c.hasOutput);
        EXPECT_EQ(bench.settledRequestCount(), c.requests); // both kinds come from the cache the second time
    }

    // With no answers, the composite still returns within compositeBound, and its result is false.
    Bench silent;
    silent.sim.setBehaviour(SimBehaviour::silent());
    std::future<bool> result;
    const auto took = timed([&] { result = silent.device->PortHasInput(1); });
    EXPECT_LT(took, compositeBound);
    EXPECT_FALSE(valueOf(std::move(result), 0ms));
}

TEST(PortInformation, NamesRoundTripAndEachWriteIsSaved)
{
    Bench bench;
    // Each successful write is followed by a save; the count is polled because the save can trail
    // the result.
    EXPECT_TRUE(valueOf(bench.device->SetPortNameIn(2, "Synth")));
    EXPECT_EQ(valueOf(bench.device->PortNameIn(2)), "Synth");
    EXPECT_TRUE(valueOf(bench.device->SetPortNameOut(2, "Drums")));
    EXPECT_EQ(valueOf(bench.device->PortNameOut(2)), "Drums");
    EXPECT_TRUE(valueOf(bench.device->SetPortInfoString31(3, "Pad")));
    EXPECT_EQ(valueOf(bench.device->PortInfoString31(3)), "Pad");
    EXPECT_TRUE(eventually([&] { return saveRequests(bench) == 3; }));

    // A refused write is still followed by a save, yet the name stays as before.
    bench.sim.queueBehaviour(SimBehaviour::error(2));
    EXPECT_FALSE(valueOf(bench.device->SetPortNameIn(2, "Other")));
    EXPECT_TRUE(eventually([&] { return saveRequests(bench) == 4; }));
    EXPECT_EQ(valueOf(bench.device->PortNameIn(2)), "Synth");
}

TEST(PortInformation, SetPortNameWritesTheTextsOfThePortsType)
{
    {
        Bench bench;
        // For port 1's type, SetPortName writes parameters 10 and 11 only; parameter 30 keeps its
        // earlier text, and two saves follow.
        EXPECT_TRUE(valueOf(bench.device->SetPortName(1, "Keys"), 0ms));
        const auto state = bench.sim.snapshot();
        EXPECT_EQ(state.gen2(midiPortInfo, port(1), 10), hex("4B 65 79 73"));
        EXPECT_EQ(state.gen2(midiPortInfo, port(1), 11), hex("4B 65 79 73"));
        EXPECT_EQ(state.gen2(midiPortInfo, port(1), 30), std::optional<std::vector<uint8_t>>(hex("44 49 4E 20 31")));
        EXPECT_TRUE(eventually([&] { return saveRequests(bench) == 2; }));
    }
    {
        Bench bench;
        // For port 3's type it also writes 30 and 31: four writes and four saves.
        EXPECT_TRUE(valueOf(bench.device->SetPortName(3, "Keys"), 0ms));
        const auto state = bench.sim.snapshot();
        for (uint8_t id : {10, 11, 30, 31})
            EXPECT_EQ(state.gen2(midiPortInfo, port(3), id), hex("4B 65 79 73")) << int(id);
        EXPECT_TRUE(eventually([&] { return saveRequests(bench) == 4; }));
    }
    {
        // A refused first write ends the composite with false.
        Bench bench;
        bench.sim.queueBehaviour(SimBehaviour::error(2));
        EXPECT_FALSE(valueOf(bench.device->SetPortName(1, "Keys"), 0ms));
    }
    {
        Bench bench;
        bench.sim.setBehaviour(SimBehaviour::silent());
        std::future<bool> result;
        const auto took = timed([&] { result = bench.device->SetPortName(1, "Keys"); });
        // On a silent interface the bound here is twice compositeBound, and the result is already
        // false when the call returns.
        EXPECT_LT(took, 2 * compositeBound);
        EXPECT_FALSE(valueOf(std::move(result), 0ms));
    }
}

TEST(PortInformation, NamesGoOutWholeAndTheInterfaceDecides)
{
    Bench bench; // the simulated interface takes port names up to 24 characters
    const std::string atLimit(24, 'n');
    EXPECT_TRUE(valueOf(bench.device->SetPortNameIn(1, atLimit)));
    // 24 characters is exactly the simulated limit, so the name is stored and read back whole.
    EXPECT_EQ(valueOf(bench.device->PortNameIn(1)), atLimit);

    // Longer names are sent whole, and the interface refuses them itself.
    const std::string forty = "Forty characters of a studio's port name";
    ASSERT_EQ(forty.size(), 40u);
    // The 40-character name passes the device's own checks, and only the interface refuses it.
    EXPECT_FALSE(valueOf(bench.device->SetPortName(3, forty), 0ms));
    // Both writes go out together; the second may reach the interface after
    // the first one's refusal has answered the call.
    EXPECT_EQ(sentText(bench, 10), forty);
    EXPECT_TRUE(eventually([&] { return sentText(bench, 11) == forty; }));
    // After the refusal, port 3's input name is still the simulator's own.
    EXPECT_EQ(valueOf(bench.device->PortNameIn(3)), "USB 1 In");

    // An interface with a larger limit takes the same name.
    bench.sim.withState([](auto& s) { s.setGen2(midiInfo, {}, 7, {0x40}); });
    EXPECT_TRUE(valueOf(bench.device->SetPortName(3, forty), 0ms));
    EXPECT_EQ(valueOf(bench.device->PortNameOut(3)), forty);
    EXPECT_EQ(valueOf(bench.device->PortInfoString31(3)), forty);

    // The limit is the interface's business: it is never asked for.
    EXPECT_EQ(requestsOfType(bench, midiInfo), 0u);
}

TEST(PortInformation, OnlyTextsTheFrameCannotCarryAreRefusedBeforeSending)
{
    Bench bench;
    bench.sim.withState([](auto& s) { s.setGen2(midiInfo, {}, 7, {0x01, 0x00}); }); // 128 characters
    const std::string longest(122, 'x'); // what one parameter block carries
    // 122 characters is accepted against the interface's 128-character limit.
    EXPECT_TRUE(valueOf(bench.device->SetPortNameOut(1, longest)));
    EXPECT_EQ(valueOf(bench.device->PortNameOut(1)), longest);
    ASSERT_TRUE(eventually([&] { return saveRequests(bench) == 1; }));
    const size_t sent = bench.sim.requestCount();
    // One character more, any byte of 0x80 or above, or a 123-character composite name each throws
    // invalid_argument, and the count below shows none was sent.
    EXPECT_THROW(bench.device->SetPortNameIn(1, longest + "x"), std::invalid_argument);
    EXPECT_THROW(bench.device->SetPortNameOut(1, "Caf\xC3\xA9"), std::invalid_argument);
    EXPECT_THROW(bench.device->SetPortName(3, std::string(123, 'x')), std::invalid_argument);
    EXPECT_THROW(bench.device->SetPortInfoString31(3, "\x80"), std::invalid_argument);
    EXPECT_EQ(bench.settledRequestCount(), sent);
}

TEST(PortInformation, TextStillToComeAndBoundedBoolWait)
{
    Bench bench;
    std::promise<std::string> never;
    std::future<bool> result;
    // The text future never becomes ready; the call gives up after at least 150ms, and its result
    // is already false.
    const auto took = timed([&] { result = bench.device->setPortString(31, 3, never.get_future()); });
    EXPECT_GE(took, 150ms);
    EXPECT_FALSE(valueOf(std::move(result), 0ms));
    const size_t sent = bench.settledRequestCount();

    std::promise<std::string> ready;
    ready.set_value("Copied");
    // A future that already holds its text is written like a plain string.
    EXPECT_TRUE(valueOf(bench.device->setPortString(31, 3, ready.get_future())));
    EXPECT_EQ(valueOf(bench.device->PortInfoString31(3)), "Copied");
    EXPECT_GT(bench.sim.requestCount(), sent);

    std::promise<bool> pending;
    auto pendingFuture = pending.get_future();
    // waitForBool returns false for a future that is never satisfied, and true once the future
    // holds true.
    EXPECT_FALSE(SysEx2Device::waitForBool(pendingFuture));
    std::promise<bool> yes;
    yes.set_value(true);
    auto yesFuture = yes.get_future();
    EXPECT_TRUE(SysEx2Device::waitForBool(yesFuture));
}

TEST(PortInformation, AddressTextParameter)
{
    Bench bench;
    // Parameter 40 of port 4 holds bytes that the read must return as the dotted text below.
    bench.sim.withState([](auto& s) { s.setGen2(midiPortInfo, port(4), 40, hex("0C 05 20 02 0A 7F")); });
    EXPECT_EQ(valueOf(bench.device->getPortInfoParm2(40, 4, false)), "192.168.1.10");
    // Called again with the last argument true and a zero wait, the read yields the same text.
    EXPECT_EQ(valueOf(bench.device->getPortInfoParm2(40, 4, true), 0ms), "192.168.1.10");
}
