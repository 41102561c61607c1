/*
 * Tests SysEx2Device's device-information getters and setters against the simulated interface and
 * its ParameterCache. Most getters send one GetParmVal DeviceInfo request, cache the decoded
 * value, and answer later calls from the cache without sending. DevName asks every time. Entries
 * are keyed by three numbers and typed, so a different type under the same key is a miss. Acks,
 * malformed, missing, short or late answers give defaults or broken promises and are not cached.
 * Name and user-value writes are each followed by a SaveGlobal, even when refused.
 */
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Gen2Test;

namespace
{

// Data type under which the simulator's device-information items are set or overridden.
constexpr int deviceInfo = 2;

// Turns each getter's result type into text so one table can compare all of them; any mode other
// than Application reads as "boot".
std::string text(const std::string& v) { return v; }
std::string text(int v) { return std::to_string(v); }
std::string text(CorvaneDevice::DeviceMode v) { return v == CorvaneDevice::DeviceMode::Application ? "app" : "boot"; }
std::string text(const CorvaneDevice::DevFirmwareVersion& v) { return firmwareVersionText(v); }
std::string text(const CorvaneDevice::DevHardwareVersion& v) { return hardwareVersionText(v); }

// One cached getter: read it and, when ready already, its value as text.
struct Getter
{
    const char* name;
    std::function<std::string(SysEx2Device&, std::chrono::milliseconds)> read;
    std::string expected;
};

// Wraps a getter so every table row returns text. The deadline lets one row check both the first
// read (answerDeadline) and the cache hit (0ms).
template <typename F>
std::function<std::string(SysEx2Device&, std::chrono::milliseconds)> reader(F call)
{
    return [call](SysEx2Device& device, std::chrono::milliseconds deadline) {
        return text(valueOf(call(device), deadline));
    };
}

// Built once on first use; the expected texts are what a default simulator answers.
const std::vector<Getter>& cachedGetters()
{
    static const std::vector<Getter> rows = {
        {"SerialNumber", reader([](SysEx2Device& d) { return d.SerialNumber(); }), "00012345"},
        {"ProductName", reader([](SysEx2Device& d) { return d.ProductName(); }), "Simulated Interface"},
        {"DeviceInfoString2", reader([](SysEx2Device& d) { return d.DeviceInfoString2(); }), "Sim rev A"},
        {"ModelNumber", reader([](SysEx2Device& d) { return d.ModelNumber(); }), "Sim Interface"},
        {"FirmwareVersion", reader([](SysEx2Device& d) { return d.FirmwareVersion(); }), "1.4.2"},
        {"HardwareVersion", reader([](SysEx2Device& d) { return d.HardwareVersion(); }), "2.1"},
        {"DeviceInfoInt7", reader([](SysEx2Device& d) { return d.DeviceInfoInt7(); }), "7"},
        {"DeviceInfoInt12", reader([](SysEx2Device& d) { return d.DeviceInfoInt12(); }), "12"},
        {"DeviceInfoInt17", reader([](SysEx2Device& d) { return d.DeviceInfoInt17(); }), "17"},
        {"DevOpMode", reader([](SysEx2Device& d) { return d.DevOpMode(); }), "app"},
        {"DevMIDIPortInfo", reader([](SysEx2Device& d) { return d.DevMIDIPortInfo(); }), "2"},
        {"PresetMax", reader([](SysEx2Device& d) { return d.PresetMax(); }), "32"},
        {"PresetNameMax", reader([](SysEx2Device& d) { return d.PresetNameMax(); }), "16"},
        {"DeviceInfoInt22", reader([](SysEx2Device& d) { return d.DeviceInfoInt22(); }), "22"},
        {"DeviceInfoInt24", reader([](SysEx2Device& d) { return d.DeviceInfoInt24(); }), "24"},
    };
    return rows;
}

} // namespace

TEST(DeviceInformation, CachedGettersAskOnceThenAnswerAtOnceWithoutARequest)
{
    for (const auto& getter : cachedGetters())
    {
        SCOPED_TRACE(getter.name);
        Bench bench;
        // The first read of a fresh bench sends exactly one GetParmVal DeviceInfo request.
        EXPECT_EQ(getter.read(*bench.device, answerDeadline), getter.expected);
        ASSERT_EQ(bench.sim.requestCount(), 1u);
        const auto request = bench.requests().at(0);
        EXPECT_EQ(request.opcode, Corvane::GetParmVal);
        EXPECT_EQ(request.dataType, Corvane::DeviceInfo);

        // A cache hit is ready on return and sends nothing.
        EXPECT_EQ(getter.read(*bench.device, 0ms), getter.expected);
        EXPECT_EQ(bench.settledRequestCount(), 1u);
    }
}

// DevName sends a request on each call (two here), but still stores the last answer as text under
// (0x34, 0, 64).
TEST(DeviceInformation, DeviceNameAsksEveryTimeAndStillStoresItsValue)
{
    Bench bench;
    EXPECT_EQ(valueOf(bench.device->DevName()), "Sim");
    EXPECT_EQ(valueOf(bench.device->DevName()), "Sim");
    EXPECT_EQ(bench.sim.requestCount(), 2u);
    EXPECT_EQ(bench.device->parameterCache().getString(0x34, 0, 64), std::optional<std::string>("Sim"));
}

// FirmwareCapable stores a bool under (0x34, 0, 19), the key where DevMIDIPortInfo cached its int.
// The model text is already cached, so FirmwareCapable adds one request (before + 1). The int
// entry is then gone, so the next DevMIDIPortInfo misses and asks again (before + 2).
TEST(DeviceInformation, AnotherTypeUnderTheSameKeyIsAMissAndReplacesTheEntry)
{
    Bench bench;
    EXPECT_EQ(valueOf(bench.device->DevMIDIPortInfo()), 2);
    EXPECT_EQ(valueOf(bench.device->ModelNumber()), "Sim Interface");
    const size_t before = bench.sim.requestCount();
    EXPECT_TRUE(valueOf(bench.device->FirmwareCapable()));
    EXPECT_EQ(bench.sim.requestCount(), before + 1);
    EXPECT_EQ(bench.device->parameterCache().get<int>(0x34, 0, 19), std::nullopt);
    EXPECT_EQ(bench.device->parameterCache().get<bool>(0x34, 0, 19), std::optional<bool>(true));
    EXPECT_EQ(valueOf(bench.device->DevMIDIPortInfo()), 2);
    EXPECT_EQ(bench.sim.requestCount(), before + 2);
}

// An Ack, with or without an error code, or a torn reply gives the getter's default ("" for the
// model) plus one wrong-response-type error. Nothing is cached, so the next call asks again and
// gets the real value. Acks are also checked for type 64; the torn reply's type is not checked in
// the log.
TEST(DeviceInformation, AckOrMalformedReplyGivesTheDefaultLogsAndIsAskedAgain)
{
    const struct
    {
        const char* name;
        SimBehaviour behaviour;
        int responseType;
    } cases[] = {
        {"Ack", SimBehaviour::error(0), 64},
        {"Ack with error", SimBehaviour::error(3), 64},
        {"torn reply", SimBehaviour::malformed(), 67},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        CapturedLog log;
        bench.sim.queueBehaviour(c.behaviour);
        EXPECT_EQ(valueOf(bench.device->ModelNumber()), "");
        EXPECT_EQ(log.count(levelError, {"SysEx2Device::getParmImp get a response with wrong response type"}), 1u);
        if (c.responseType == 64)
        {
            EXPECT_EQ(log.count(levelError, {"response type=64"}), 1u);
        }
        // Nothing was remembered: the identity is asked again and now read.
        EXPECT_EQ(valueOf(bench.device->ModelNumber()), "Sim Interface");
        EXPECT_EQ(bench.sim.requestCount(), 2u);
    }

    // Defaults after an Ack: a default-constructed firmware version, Application mode and a preset
    // maximum of 0.
    Bench bench;
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_EQ(valueOf(bench.device->FirmwareVersion()), CorvaneDevice::DevFirmwareVersion{});
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_EQ(valueOf(bench.device->DevOpMode()), CorvaneDevice::DeviceMode::Application);
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_EQ(valueOf(bench.device->PresetMax()), 0);
}

// Replies with no value block, a block that does not hold the item, or an empty block give "",
// Bootloader and 0. None is cached, so each getter asks again and reads the normal value: three
// failed and three good requests make six.
TEST(DeviceInformation, ReplyWithoutTheParameterReadsEmptyAndIsNotRemembered)
{
    Bench bench;
    overrideReply(bench, deviceInfo, 4, std::nullopt); // no value block at all
    EXPECT_EQ(valueOf(bench.device->SerialNumber()), "");
    overrideReply(bench, deviceInfo, 18, std::map<uint8_t, std::vector<uint8_t>>{{1, {0x01}}});
    EXPECT_EQ(valueOf(bench.device->DevOpMode()), CorvaneDevice::DeviceMode::Bootloader);
    overrideReply(bench, deviceInfo, 20, std::map<uint8_t, std::vector<uint8_t>>{});
    EXPECT_EQ(valueOf(bench.device->PresetMax()), 0);

    EXPECT_EQ(valueOf(bench.device->SerialNumber()), "00012345");
    EXPECT_EQ(valueOf(bench.device->DevOpMode()), CorvaneDevice::DeviceMode::Application);
    EXPECT_EQ(valueOf(bench.device->PresetMax()), 32);
    EXPECT_EQ(bench.sim.requestCount(), 6u);
}

TEST(DeviceInformation, SilentAndLateIdentityIsAskedAgainNotRemembered)
{
    Bench bench;
    bench.sim.queueBehaviour(SimBehaviour::silent());
    auto first = bench.device->SerialNumber();
    EXPECT_FALSE(readyWithin(first, quietPeriod)); // no time-out of our own

    // The late answer comes 300ms after the request, beyond the 100ms check but within valueOf's
    // wait.
    bench.sim.queueBehaviour(SimBehaviour::late(300ms));
    auto late = bench.device->SerialNumber();
    EXPECT_FALSE(readyWithin(late, 100ms)); // the registry's wait ends before it
    EXPECT_EQ(valueOf(std::move(late)), "00012345");
    EXPECT_EQ(bench.sim.requestCount(), 2u);
    // What finally arrived is the interface's word and is kept.
    EXPECT_EQ(valueOf(bench.device->SerialNumber(), 0ms), "00012345");
}

// Firmware versions decode only from exactly four bytes: a zero fourth byte gives "2.5.1", 07
// gives "1.4.2b7". Three or five bytes give "0.0.0" and leave nothing in the cache. Hardware
// versions need exactly two bytes; any other length reads "0.0".
TEST(DeviceInformation, VersionsDecodeExactLengthsOnly)
{
    const struct
    {
        const char* bytes;
        const char* firmware;
        bool remembered;
    } firmware[] = {
        {"02 05 01 00", "2.5.1", true},
        {"01 04 02 07", "1.4.2b7", true},
        {"02 05 01", "0.0.0", false},
        {"02 05 01 00 09", "0.0.0", false},
    };
    for (const auto& c : firmware)
    {
        SCOPED_TRACE(c.bytes);
        Bench bench;
        bench.sim.withState([&](auto& s) { s.setGen2(deviceInfo, {}, 5, hex(c.bytes)); });
        EXPECT_EQ(firmwareVersionText(valueOf(bench.device->FirmwareVersion())), c.firmware);
        EXPECT_EQ(bench.device->parameterCache().get<CorvaneDevice::DevFirmwareVersion>(0x34, 0, 5).has_value(),
                  c.remembered);
    }

    const struct
    {
        const char* bytes;
        const char* hardware;
    } hardware[] = {{"03 02", "3.2"}, {"03", "0.0"}, {"03 02 01", "0.0"}};
    for (const auto& c : hardware)
    {
        SCOPED_TRACE(c.bytes);
        Bench bench;
        bench.sim.withState([&](auto& s) { s.setGen2(deviceInfo, {}, 6, hex(c.bytes)); });
        EXPECT_EQ(hardwareVersionText(valueOf(bench.device->HardwareVersion())), c.hardware);
    }
}

// 01 reads as Application, 00 and 02 as Bootloader, and the two-byte "00 01" as Application. Port
// info is 2 for both "02 05 07" and "11 02 05 07" and 127 for "7F 00 00"; a single byte gives 0.
TEST(DeviceInformation, OperatingModeAndPortInfoDecoding)
{
    const struct
    {
        const char* bytes;
        CorvaneDevice::DeviceMode mode;
    } modes[] = {
        {"01", CorvaneDevice::DeviceMode::Application},
        {"02", CorvaneDevice::DeviceMode::Bootloader},
        {"00", CorvaneDevice::DeviceMode::Bootloader},
        {"00 01", CorvaneDevice::DeviceMode::Application},
    };
    for (const auto& c : modes)
    {
        SCOPED_TRACE(c.bytes);
        Bench bench;
        bench.sim.withState([&](auto& s) { s.setGen2(deviceInfo, {}, 18, hex(c.bytes)); });
        EXPECT_EQ(valueOf(bench.device->DevOpMode()), c.mode);
    }

    const struct
    {
        const char* bytes;
        int portInfo;
    } portInfo[] = {{"02 05 07", 2}, {"11 02 05 07", 2}, {"7F 00 00", 127}, {"05", 0}};
    for (const auto& c : portInfo)
    {
        SCOPED_TRACE(c.bytes);
        Bench bench;
        bench.sim.withState([&](auto& s) { s.setGen2(deviceInfo, {}, 19, hex(c.bytes)); });
        EXPECT_EQ(valueOf(bench.device->DevMIDIPortInfo()), c.portInfo);
    }
}

// The port-checked models fail when t is 18 or f is 3. The other model passes for f 2 or 127 and
// fails for f 1. The first call sends two requests (port info and model text); the second is ready
// at once from the cache.
TEST(DeviceInformation, FirmwarePortCheck)
{
    const struct
    {
        const char* model;
        const char* bytes;
        bool capable;
    } cases[] = {
        {"sound-ka", "11 02 05 07", true},       // f = 2, t = 17
        {"Sim Interface", "11 02 05 07", true},  // not a port-checked model
        {"sound-ka", "12 02 05 07", false},      // t = 18
        {"sound-kc", "12 02 05 07", false},
        {"sound-kb", "01 03 00 00", false},      // f = 3
        {"Sim Interface", "7F 02 00 00", true},
        {"Sim Interface", "01 01 00 00", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.model) + " " + c.bytes);
        Bench bench;
        bench.sim.withState([&](auto& s) {
            s.modelText = c.model;
            s.setGen2(deviceInfo, {}, 19, hex(c.bytes));
        });
        // The model text is not cached yet: the check asks for it itself
        // and must not wait for it on the thread that delivers replies.
        EXPECT_EQ(valueOf(bench.device->FirmwareCapable()), c.capable);
        EXPECT_EQ(bench.sim.requestCount(), 2u);
        EXPECT_EQ(valueOf(bench.device->FirmwareCapable(), 0ms), c.capable);
        EXPECT_EQ(bench.settledRequestCount(), 2u);
    }
}

// An empty model text is judged like any model outside the port-checked ones, so t = 18 still
// passes. The empty text is not cached, and ModelNumber afterwards sends a fresh request.
TEST(DeviceInformation, FirmwarePortCheckWithAnEmptyModelTextJudgesAsForAnyOtherModel)
{
    const struct
    {
        const char* bytes;
        bool capable;
    } cases[] = {
        {"12 02 05 07", true}, // f = 2; t = 18 matters only to the port-checked models
        {"11 02 05 07", true},
        {"01 03 00 00", false}, // f = 3
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        Bench bench;
        bench.sim.withState([&](auto& s) {
            s.modelText = "";
            s.setGen2(deviceInfo, {}, 19, hex(c.bytes));
        });
        EXPECT_EQ(valueOf(bench.device->FirmwareCapable()), c.capable);
        // The empty model text is not remembered: asked again next time.
        EXPECT_EQ(bench.device->parameterCache().getString(0x34, 0, 3), std::nullopt);
        const size_t before = bench.settledRequestCount();
        EXPECT_EQ(valueOf(bench.device->ModelNumber()), "");
        EXPECT_EQ(bench.settledRequestCount(), before + 1);
    }
}

// The call itself blocks for at least 150ms and under compositeBound while waiting for the
// unanswered model text, then gives false. The false is not cached, so the next call asks again
// and is answered true.
TEST(DeviceInformation, FirmwarePortCheckWithoutModelTextAnswersFalseWithinItsWaitAndForgetsIt)
{
    Bench bench;
    bench.sim.queueBehaviour(SimBehaviour::silent()); // the model text request
    std::future<bool> capable;
    const auto took = timed([&] { capable = bench.device->FirmwareCapable(); });
    EXPECT_GE(took, 150ms);
    EXPECT_LT(took, compositeBound);
    EXPECT_FALSE(valueOf(std::move(capable)));
    EXPECT_EQ(bench.device->parameterCache().get<bool>(0x34, 0, 19), std::nullopt);
    // Asked again next time, and now answered.
    EXPECT_TRUE(valueOf(bench.device->FirmwareCapable()));
}

// The name write's body ends with the name's bytes and is followed by the same SaveGlobal body the
// command tests expect. The simulator then holds the name, and DevName reads it back.
TEST(DeviceInformation, SetDeviceNameSendsOnlyTheValueBlockThenSaves)
{
    Bench bench;
    EXPECT_TRUE(valueOf(bench.device->SetDevName("Chord")));
    ASSERT_TRUE(bench.waitForRequests(2));
    EXPECT_EQ(hexText(bench.body(0)), "10 02 01 0A 03 01 07 40 43 68 6F 72 64");
    EXPECT_EQ(hexText(bench.body(1)), "11 00 01 07 06 01 04 02 02 00"); // SaveGlobal
    EXPECT_EQ(bench.sim.snapshot().deviceName, "Chord");
    EXPECT_EQ(valueOf(bench.device->DevName()), "Chord");
}

// A refused name write gives false, logs the refusal code and still sends SaveGlobal as the second
// request. A refused user-value write likewise sends SaveGlobal as the fourth request overall.
TEST(DeviceInformation, RefusedWritesAnswerFalseLogAndStillSave)
{
    Bench bench;
    CapturedLog log;
    bench.sim.queueBehaviour(SimBehaviour::error(2));
    EXPECT_FALSE(valueOf(bench.device->SetDevName("Chord")));
    ASSERT_TRUE(bench.waitForRequests(2));
    EXPECT_EQ(hexText(bench.body(1)), "11 00 01 07 06 01 04 02 02 00");
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::setDeviceString was refused", "error code=2"}), 1u);

    bench.sim.queueBehaviour(SimBehaviour::error(5));
    EXPECT_FALSE(valueOf(bench.device->SetDevUserData(9)));
    ASSERT_TRUE(bench.waitForRequests(4));
    EXPECT_EQ(hexText(bench.body(3)), "11 00 01 07 06 01 04 02 02 00");
}

// Names over 122 characters, or with bytes above 0x7F, throw std::invalid_argument from the call
// before anything is sent; exactly 122 characters are accepted.
TEST(DeviceInformation, NamesThatCannotTravelAreRefusedBeforeSending)
{
    Bench bench;
    EXPECT_THROW(bench.device->SetDevName(std::string(123, 'a')), std::invalid_argument);
    EXPECT_THROW(bench.device->SetDevName("Caf\xC3\xA9"), std::invalid_argument);
    EXPECT_TRUE(valueOf(bench.device->SetDevName(std::string(122, 'a'))));
    EXPECT_EQ(bench.sim.snapshot().deviceName, std::string(122, 'a'));
}

TEST(DeviceInformation, UserValueWireFormAndRoundTrip)
{
    Bench bench;
    EXPECT_TRUE(valueOf(bench.device->SetDevUserData(1)));
    ASSERT_TRUE(bench.waitForRequests(1));
    // Value 1 is written as a fixed header and a block whose last seven-bit group holds the 1.
    EXPECT_EQ(hexText(bench.body(0)), "10 02 01 10 03 01 0D 41 00 01 01 00 00 00 00 00 00 00 00");

    // The interface keeps the groups as written and answers them most
    // significant first, the order the read takes them in.
    EXPECT_EQ(hexText(bench.sim.snapshot().gen2(deviceInfo, {}, 65).value_or(std::vector<uint8_t>{})),
              "00 01 00 00 00 00 00 00 00 00 01");

    // 128 crosses a seven-bit group boundary, 1 << 56 fills only the first of nine groups, and the
    // largest long fills all 63 bits.
    const long values[] = {0, 1, 127, 128, 1L << 56, 0x123456789ABCDEFL, (1L << 62) + 12345, 0x7FFFFFFFFFFFFFFFL};
    for (long value : values)
    {
        SCOPED_TRACE(value);
        EXPECT_TRUE(valueOf(bench.device->SetDevUserData(value)));
        EXPECT_EQ(valueOf(bench.device->DevUserData()), value);
    }
}

// Nine seven-bit groups follow "00 01", most significant first: "00 01 01 00 …" is 1 << 56, and
// the final "7F 7F" is 0x3FFF. Fewer than eleven bytes break the promise and log an error rather
// than giving 0.
TEST(DeviceInformation, UserValueReading)
{
    const struct
    {
        const char* bytes;
        std::optional<long> value; // nothing: no answer (broken promise)
    } cases[] = {
        // The first group is the most significant.
        {"00 01 00 00 00 00 00 00 00 00 01", 1},
        {"00 01 01 00 00 00 00 00 00 00 00", 1L << 56},
        {"00 01 7F 7F 00 00 00 00 00 00 00", 0x7FFEL << 48},
        {"00 01 00 00 00 00 00 00 00 7F 7F", 0x3FFF},
        {"00 02 01 00 00 00 00 00 00 00 00", 0},  // not the user-value form
        {"00 01 01 00 00 00", std::nullopt},       // six value bytes
        {"00 01 01 00 00 00 00 00 00 00", std::nullopt}, // one group short
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        Bench bench;
        CapturedLog log;
        bench.sim.withState([&](auto& s) { s.setGen2(deviceInfo, {}, 65, hex(c.bytes), true); });
        if (c.value)
            EXPECT_EQ(valueOf(bench.device->DevUserData()), *c.value);
        else
        {
            EXPECT_TRUE(endsBroken(bench.device->DevUserData()));
            EXPECT_EQ(log.count(levelError, {"DevUserData got a user value shorter than 11 bytes"}), 1u);
        }
    }
}

// With a silent interface, both the name read and the name write stay pending; the device applies
// no time-out to either.
TEST(DeviceInformation, SilentInterfaceLeavesTheFuturePending)
{
    Bench bench;
    bench.sim.setBehaviour(SimBehaviour::silent());
    auto name = bench.device->DevName();
    auto set = bench.device->SetDevName("x");
    EXPECT_FALSE(readyWithin(name, quietPeriod));
    EXPECT_FALSE(readyWithin(set, 0ms));
}

// getString returns only entries stored as text under the exact key. key packs the three parts as
// (a << 48) | (b << 16) | c, so key(0x38, 2, 3) is 0x0038000000020003. Storing an int under (0x34,
// 0, 3) replaces the text entry in place, which leaves three entries, not four.
TEST(ParameterCache, TextLookupFindsOnlyTextEntries)
{
    Corvane::ParameterCache cache;
    EXPECT_EQ(cache.getString(0x34, 0, 3), std::nullopt);
    cache.store<std::string>(0x34, 0, 3, "Sim");
    cache.store<int>(0x38, 2, 3, 7);
    cache.store<bool>(0x34, 0, 4, true);
    EXPECT_EQ(cache.getString(0x34, 0, 3), std::optional<std::string>("Sim"));
    EXPECT_EQ(cache.getString(0x38, 2, 3), std::nullopt); // holds an int
    EXPECT_EQ(cache.getString(0x34, 0, 4), std::nullopt); // holds a bool
    EXPECT_EQ(cache.getString(0x38, 0, 3), std::nullopt); // other sub-index
    EXPECT_EQ(Corvane::ParameterCache::key(0x38, 2, 3), (0x38ULL << 48) | (2ULL << 16) | 3);
    cache.store<int>(0x34, 0, 3, 1);
    EXPECT_EQ(cache.getString(0x34, 0, 3), std::nullopt); // replaced by another type
    EXPECT_EQ(cache.values.size(), 3u);
}
