// Triggers, time-outs, MIDI recovery and failover of a first-generation
// interface, against the simulated interface that holds its hardware block
// and failover state.

#include "Gen1Fixture.h"

#include "device/gen1/HardwareWire.h"

#include <functional>
#include <string>

using namespace Corvane;

namespace
{
// Hardware sub-commands travel as 41 nn. The block and the state byte each have a read and a write
// code, 02/03 and 04/05. hardwareSent and answerHardwareWith combine these codes with the 41
// prefix.
constexpr uint8_t readBlock = 0x02;
constexpr uint8_t writeBlock = 0x03;
constexpr uint8_t readState = 0x04;
constexpr uint8_t writeState = 0x05;

// The block reply the simulated interface starts with, bytes 0 to 20 (its
// defaults: recovery on), then its recovery fields and map (ports 1 and 3).
const std::string defaultHead = "01 03 00 24 34 0A 67 11 03 22 33 01 02 01 02 2C 01 0A 04 58 01";
// Bytes 21 onward hold the flags 05, the channels 03 7F 7F (65535 in three 7-bit groups), the map
// count 0C and then twelve map bytes. The first map byte, 05, sets bits 0 and 2, which are ports 1
// and 3.
const std::string defaultRecovery = "05 03 7F 7F 0C 05 00 00 00 00 00 00 00 00 00 00 00";

// The helpers look at the traffic the simulated interface has received so far, and at the replies
// it will give. Each query reads the interface at call time, so it only reflects requests sent
// before it.
class Gen1HardwareTest : public Gen1Test
{
protected:
    // Payloads of the hardware requests 41 nn that reached the interface.
    std::vector<std::vector<uint8_t>> hardwareSent(uint8_t command)
    {
        std::vector<std::vector<uint8_t>> payloads;
        for (const auto& bytes : interface().requestsReceived())
        {
            // Each received request is parsed again from its raw bytes, so the filter below works
            // on the decoded protocol, command and data rather than on byte offsets.
            const SysExMessage request(juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size())));
            // The command number arrives as two 7-bit bytes. A block read, 41 02, therefore
            // compares as 0x41 << 7 | 0x02 = 65 * 128 + 2 = 8322.
            if (request.valid && request.protocol == 1 && request.command == (0x41 << 7 | command))
                payloads.push_back(request.data);
        }
        return payloads;
    }

    std::string lastBlockWrite()
    {
        const auto writes = hardwareSent(writeBlock);
        // Returning "none" makes a test that expects a write fail with readable text instead of
        // indexing an empty vector. In the returned text, byte k starts at character 3k, which the
        // substr checks below rely on.
        return writes.empty() ? std::string("none") : hexText(writes.back());
    }

    // Makes the interface answer the hardware read 41 nn with these bytes.
    void answerHardwareWith(uint8_t command, const std::string& payload)
    {
        set([&](SimState& s) {
            // The commands are keyed here by 0x4100 | command, for example 0x4102, unlike the
            // 7-bit packed form used in hardwareSent. The stored reply ignores the request, so
            // every later read of that command gets these bytes. The bytes are parsed once and
            // captured by value because the reply outlives this call.
            s.gen1Commands[static_cast<uint16_t>(0x4100 | command)].reply =
                [bytes = hex(payload)](SimState&, const std::vector<uint8_t>&) { return std::optional(bytes); };
        });
    }

    // The simulated interface reports these two flags in the state byte that the failover reads
    // decode.
    void stateByte(bool alarm, bool armed)
    {
        set([&](SimState& s) {
            s.gen1Hardware.failoverAlarm = alarm;
            s.gen1Hardware.failoverArmed = armed;
        });
    }
};

// One trigger or time-out setting: the operations and the simulated
// interface's field, with the values its setter takes.
struct TriggerCase
{
    const char* name;
    // get and set go through the device, while held reads the simulated interface's own field. A
    // test can therefore tell what the device reports apart from what the interface actually
    // holds.
    std::function<std::future<int>(CorvaneDevice&)> get;
    std::function<std::future<bool>(CorvaneDevice&, int)> set;
    std::function<int(const Sim::SimGen1Hardware&)> held;
    // lowest and highest are the inclusive bounds the setter accepts. Values outside them are used
    // by the refusal test.
    int lowest;
    int highest;
};

// The timeout setters stop at 16363, although reads accept the full 14-bit 16383, as
// TimeoutsReadAsTheWholeFourteenBits shows.
const TriggerCase triggerCases[] = {
    {"TriggerMode", [](CorvaneDevice& d) { return d.TriggerMode(); },
     [](CorvaneDevice& d, int v) { return d.SetTriggerMode(v); }, [](const auto& h) { return int{h.triggerMode}; }, 1,
     4},
    {"AudioTriggerLevel", [](CorvaneDevice& d) { return d.AudioTriggerLevel(); },
     [](CorvaneDevice& d, int v) { return d.SetAudioTriggerLevel(v); },
     [](const auto& h) { return int{h.audioTriggerLevel}; }, 1, 3},
    {"AudioTriggerChannel", [](CorvaneDevice& d) { return d.AudioTriggerChannel(); },
     [](CorvaneDevice& d, int v) { return d.SetAudioTriggerChannel(v); },
     [](const auto& h) { return int{h.audioTriggerChannel}; }, 1, 14},
    {"AudioTimeout", [](CorvaneDevice& d) { return d.AudioTimeout(); },
     [](CorvaneDevice& d, int v) { return d.SetAudioTimeout(v); }, [](const auto& h) { return int{h.audioTimeout}; },
     1, 16363},
    {"MidiTriggerLevel", [](CorvaneDevice& d) { return d.MidiTriggerLevel(); },
     [](CorvaneDevice& d, int v) { return d.SetMidiTriggerLevel(v); },
     [](const auto& h) { return int{h.midiTriggerLevel}; }, 1, 3},
    {"MidiTriggerChannel", [](CorvaneDevice& d) { return d.MidiTriggerChannel(); },
     [](CorvaneDevice& d, int v) { return d.SetMidiTriggerChannel(v); },
     [](const auto& h) { return int{h.midiTriggerChannel}; }, 1, 16},
    {"MidiTimeout", [](CorvaneDevice& d) { return d.MidiTimeout(); },
     [](CorvaneDevice& d, int v) { return d.SetMidiTimeout(v); }, [](const auto& h) { return int{h.midiTimeout}; }, 1,
     16363},
};
} // namespace

TEST_F(Gen1HardwareTest, ReadsAskForTheHardwareBlockAndTheStateByte)
{
    // One block read and then one state read, in that order, so frames[0] and frames[1] are those
    // two requests.
    wait(device().GetHardwareParm());
    wait(device().GetHardwareValue());
    const auto frames = sentFrames();
    // Each frame is compared after dropping its first 12 bytes and its last 2. What remains is the
    // transaction id, the command, the length and the payload.
    ASSERT_EQ(frames.size(), 2u);
    // Transaction id, command 41 nn, length, payload 03 00.
    EXPECT_EQ(hexText(std::vector<uint8_t>(frames[0].begin() + 12, frames[0].end() - 2)), "00 01 41 02 00 02 03 00");
    // The transaction id advances to 00 02, and the command is 41 04 (the state read) with the
    // same 03 00 payload.
    EXPECT_EQ(hexText(std::vector<uint8_t>(frames[1].begin() + 12, frames[1].end() - 2)), "00 02 41 04 00 02 03 00");
}

TEST_F(Gen1HardwareTest, EveryTriggerAndTimeoutRoundTrips)
{
    for (const auto& c : triggerCases)
    {
        // Before any write, each read must match what the simulated interface holds by default.
        EXPECT_EQ(wait(c.get(api())), c.held(state().gen1Hardware)) << c.name;
        // Both ends of the range must be accepted. held confirms the interface took the value, and
        // the following get confirms that the value reads back.
        for (int value : {c.lowest, c.highest})
        {
            EXPECT_TRUE(wait(c.set(api(), value))) << c.name << " " << value;
            EXPECT_EQ(c.held(state().gen1Hardware), value) << c.name;
            EXPECT_EQ(wait(c.get(api())), value) << c.name;
        }
    }
    // Every other field went back as read, the opaque ones included.
    EXPECT_EQ(lastBlockWrite().substr(0, 3 * 11 - 1), "01 03 00 24 34 0A 67 11 03 22 33");
    // From byte 20 on, the write still carries recovery mode 01 and the default recovery fields.
    // The previous check's 3 * 11 - 1 = 32 characters cover bytes 0 to 10 without a trailing
    // space.
    EXPECT_EQ(lastBlockWrite().substr(3 * 20), "01 " + defaultRecovery);
    // Seven settings times two values gives 14. Each accepted setter writes the block exactly
    // once.
    EXPECT_EQ(state().gen1Hardware.blockWrites, 14);
}

TEST_F(Gen1HardwareTest, ValuesOutsideASettingsRangeAreRefusedWithoutSending)
{
    // The lowest value is 1 in every case, so lowest - 1 tests zero, and -1 adds a negative value.
    for (const auto& c : triggerCases)
        for (int value : {c.lowest - 1, c.highest + 1, -1})
        {
            logs.clear();
            EXPECT_FALSE(wait(c.set(api(), value))) << c.name << " " << value;
            EXPECT_TRUE(logs.has(LogLevel::ERROR, "Input not within range.")) << c.name << " " << value;
            // Even a refused call logs its "Returning" trace exactly once.
            EXPECT_EQ(logs.count(LogLevel::TRACE, "Returning"), 1) << c.name;
        }
    // 16383 fits in 14 bits but lies above the setter's 16363 cap, so the setter still refuses it.
    EXPECT_FALSE(wait(api().SetMidiTimeout(16383)));
    // None of the refused calls above put anything on the wire.
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
}

TEST_F(Gen1HardwareTest, ASetterChangesOnlyItsOwnBytes)
{
    // The timeout 16363 is written as 7F 6B in bytes 14 and 15, because 127 * 128 + 107 = 16363.
    // The flags 0x1C8 are written as 48 because only bits 0 to 6 are kept. The channels 0x12345
    // are cut to 0x2345 = 9029, which goes out as 00 46 45 (0, then 70 and 69 in 7-bit groups).
    const struct
    {
        const char* name;
        std::function<std::future<bool>(CorvaneDevice&)> change;
        std::string bytes; // the whole write: default block with the one field changed
    } cases[] = {
        {"SetTriggerMode(4)", [](CorvaneDevice& d) { return d.SetTriggerMode(4); },
         "01 03 00 24 34 0A 67 11 03 22 33 04 02 01 02 2C 01 0A 04 58 01 " + defaultRecovery},
        {"SetAudioTimeout(16363)", [](CorvaneDevice& d) { return d.SetAudioTimeout(16363); },
         "01 03 00 24 34 0A 67 11 03 22 33 01 02 01 7F 6B 01 0A 04 58 01 " + defaultRecovery},
        {"SetMidiTriggerChannel(16)", [](CorvaneDevice& d) { return d.SetMidiTriggerChannel(16); },
         "01 03 00 24 34 0A 67 11 03 22 33 01 02 01 02 2C 01 10 04 58 01 " + defaultRecovery},
        {"SetMidiRecoveryMode(false)", [](CorvaneDevice& d) { return d.SetMidiRecoveryMode(false); },
         defaultHead.substr(0, 3 * 20) + "00 " + defaultRecovery},
        {"SetRecoveryFlags(0x1C8)", [](CorvaneDevice& d) { return d.SetRecoveryFlags(0x1C8); },
         defaultHead + " 48 03 7F 7F 0C 05 00 00 00 00 00 00 00 00 00 00 00"},
        {"SetRecoveryChannels(0x12345)", [](CorvaneDevice& d) { return d.SetRecoveryChannels(0x12345); },
         defaultHead + " 05 00 46 45 0C 05 00 00 00 00 00 00 00 00 00 00 00"},
        {"SetRecoveryPorts(5, 1, 5)", [](CorvaneDevice& d) { return d.SetRecoveryPorts({5, 1, 5}); },
         defaultHead + " 05 03 7F 7F 0C 01 01 00 00 00 00 00 00 00 00 00 00"},
        {"SetRecoveryPorts(48)", [](CorvaneDevice& d) { return d.SetRecoveryPorts({48}); },
         defaultHead + " 05 03 7F 7F 0C 00 00 00 00 00 00 00 00 00 00 00 08"},
    };
    // Each map byte carries four ports in bits 0 to 3. Ports {5, 1, 5} therefore give 01 01, with
    // port 5 at bit 0 of byte 1 and the repeat merged. Port 48 gives 08, bit 3 of byte 11.
    for (const auto& c : cases)
    {
        // fresh() restores the default interface, so each expected write differs from the defaults
        // only in the one field under test.
        fresh();
        EXPECT_TRUE(wait(c.change(api()))) << c.name;
        EXPECT_EQ(lastBlockWrite(), c.bytes) << c.name;
    }
}

TEST_F(Gen1HardwareTest, RecoverySettingsRoundTrip)
{
    EXPECT_TRUE(wait(api().MidiRecoveryMode()));
    EXPECT_EQ(wait(api().RecoveryFlags()), 5);
    EXPECT_EQ(wait(api().RecoveryChannels()), 65535);
    EXPECT_EQ(wait(api().RecoveryPorts()), (std::vector<int>{1, 3}));

    EXPECT_TRUE(wait(api().SetRecoveryFlags(0x1C8)));
    // A read returns what was written, so the 0x1C8 request reads back as 0x48.
    EXPECT_EQ(wait(api().RecoveryFlags()), 0x48);
    EXPECT_TRUE(wait(api().SetRecoveryChannels(0x12345)));
    EXPECT_EQ(wait(api().RecoveryChannels()), 0x2345);
    EXPECT_TRUE(wait(api().SetRecoveryPorts({5, 1, 5, 48})));
    // The ports read back sorted and without repeats, and an empty list is a valid setting.
    EXPECT_EQ(wait(api().RecoveryPorts()), (std::vector<int>{1, 5, 48}));
    EXPECT_TRUE(wait(api().SetRecoveryPorts({})));
    EXPECT_EQ(wait(api().RecoveryPorts()), std::vector<int>{});

    set([](SimState& s) { s.gen1Hardware.midiRecoveryMode = 2; });
    // A mode byte of 2 still reads as on.
    EXPECT_TRUE(wait(api().MidiRecoveryMode()));
    EXPECT_TRUE(wait(api().SetMidiRecoveryMode(true)));
    // Setting recovery on writes 1. It does not keep the 2 the interface held.
    EXPECT_EQ(state().gen1Hardware.midiRecoveryMode, 1);
    EXPECT_TRUE(wait(api().SetMidiRecoveryMode(false)));
    EXPECT_FALSE(wait(api().MidiRecoveryMode()));
}

TEST_F(Gen1HardwareTest, WithRecoveryOffTheRecoveryFieldsReadAndGoBackAsZeros)
{
    set([](SimState& s) { s.gen1Hardware.midiRecoveryMode = 0; });
    // With mode 0 the decoder stops at the mode byte, so the flags, channels and ports all read as
    // zero or empty.
    EXPECT_FALSE(wait(api().MidiRecoveryMode()));
    EXPECT_EQ(wait(api().RecoveryPorts()), std::vector<int>{});
    EXPECT_EQ(wait(api().RecoveryFlags()), 0);
    EXPECT_EQ(wait(api().RecoveryChannels()), 0);

    EXPECT_TRUE(wait(api().SetTriggerMode(3)));
    // The recovery fields still go out as 18 bytes from byte 20. They are all zero except the map
    // count 0C, which is followed by twelve zero map bytes.
    EXPECT_EQ(lastBlockWrite().substr(3 * 20), "00 00 00 00 00 0C 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(state().gen1Hardware.triggerMode, 3);
}

TEST_F(Gen1HardwareTest, TimeoutsReadAsTheWholeFourteenBits)
{
    set([](SimState& s) {
        // 16383 fills both 7-bit bytes of each timeout, above the 16363 that the setters accept.
        s.gen1Hardware.audioTimeout = 16383;
        s.gen1Hardware.midiTimeout = 16383;
    });
    EXPECT_EQ(wait(api().AudioTimeout()), 16383);
    EXPECT_EQ(wait(api().MidiTimeout()), 16383);
}

TEST_F(Gen1HardwareTest, FailoverSwitchesChangeOnlyTheirBit)
{
    // In byte 8 of the block, bit 0x04 is auto-arm, 0x08 is auto scene switch and 0x10 is the
    // routing request. Each switch sets or clears only its own bit, and AutoRoute on 0x14 leaves
    // the byte unchanged.
    const struct
    {
        const char* name;
        uint8_t before;
        std::function<std::future<bool>(CorvaneDevice&)> change;
        uint8_t after;
    } cases[] = {
        {"SetAutoArm(true)", 0x13, [](CorvaneDevice& d) { return d.SetAutoArm(true); }, 0x17},
        {"SetAutoArm(false)", 0x17, [](CorvaneDevice& d) { return d.SetAutoArm(false); }, 0x13},
        {"SetAutoSwitchScene(true)", 0x03, [](CorvaneDevice& d) { return d.SetAutoSwitchScene(true); }, 0x0B},
        {"SetAutoSwitchScene(false)", 0x1F, [](CorvaneDevice& d) { return d.SetAutoSwitchScene(false); }, 0x17},
        {"AutoRoute on 0x04", 0x04, [](CorvaneDevice& d) { return d.AutoRoute(); }, 0x14},
        {"AutoRoute on 0x14", 0x14, [](CorvaneDevice& d) { return d.AutoRoute(); }, 0x14},
    };
    for (const auto& c : cases)
    {
        set([&](SimState& s) { s.gen1Hardware.failoverFlags = c.before; });
        EXPECT_TRUE(wait(c.change(api()))) << c.name;
        EXPECT_EQ(state().gen1Hardware.failoverFlags, c.after) << c.name;
        // substr(3 * 8, 2) is the two hex digits of byte 8 in the last block write.
        EXPECT_EQ(lastBlockWrite().substr(3 * 8, 2), hexText({c.after})) << c.name;
    }

    set([](SimState& s) { s.gen1Hardware.failoverFlags = 0x04; });
    // With only 0x04 set, auto-arm reads on and the scene switch reads off.
    EXPECT_TRUE(wait(api().AutoArm()));
    EXPECT_FALSE(wait(api().AutoSwitchScene()));
    set([](SimState& s) { s.gen1Hardware.failoverFlags = 0x08; });
    EXPECT_FALSE(wait(api().AutoArm()));
    EXPECT_TRUE(wait(api().AutoSwitchScene()));

    // The routing request goes back as the interface last reported it.
    set([](SimState& s) { s.gen1Hardware.failoverFlags = 0x10; });
    // A trigger write reads the block first and sends byte 8 back as it was read, so the 0x10 bit
    // survives.
    EXPECT_TRUE(wait(api().SetTriggerMode(2)));
    EXPECT_EQ(state().gen1Hardware.failoverFlags, 0x10);
}

TEST_F(Gen1HardwareTest, FailoverStateReadsAndWrites)
{
    const struct
    {
        bool alarm;
        bool armed;
        // Clearing writes the state payload with the alarm bit 0x02 dropped and the armed bit 0x01
        // kept as it was read, so a state of 03 becomes 01 and 02 becomes 00.
        const char* clearSends;
    } states[] = {
        {true, true, "01 03 00 03 01"},
        {true, false, "01 03 00 03 00"},
        {false, true, "01 03 00 03 01"},
        {false, false, "01 03 00 03 00"},
    };
    for (const auto& c : states)
    {
        stateByte(c.alarm, c.armed);
        EXPECT_EQ(wait(api().FailoverAlarm()), c.alarm);
        EXPECT_EQ(wait(api().FailoverArmed()), c.armed);
        EXPECT_TRUE(wait(api().ClearFailoverAlarm()));
        // Each clear appends one state write, so back() is the write made by this iteration.
        EXPECT_EQ(hexText(hardwareSent(writeState).back()), c.clearSends);
        EXPECT_FALSE(wait(api().FailoverAlarm()));
        // Clearing the alarm leaves the armed flag as it was.
        EXPECT_EQ(wait(api().FailoverArmed()), c.armed);
    }

    // Arming sends the alarm bit set, with no read first; an alarm the
    // interface raised stays raised.
    fresh();
    // fresh() discards the state writes above, so the two arming writes below are the first ones.
    stateByte(true, false);
    EXPECT_TRUE(wait(api().SetFailoverArmed(true)));
    EXPECT_TRUE(wait(api().SetFailoverArmed(false)));
    ASSERT_EQ(hardwareSent(writeState).size(), 2u);
    // Arming sends 03 and disarming sends 02. The alarm bit is set in both, and only the armed bit
    // follows the argument.
    EXPECT_EQ(hexText(hardwareSent(writeState)[0]), "01 03 00 03 03");
    EXPECT_EQ(hexText(hardwareSent(writeState)[1]), "01 03 00 03 02");
    EXPECT_EQ(hardwareSent(readState).size(), 0u);
    EXPECT_TRUE(wait(api().SetFailoverArmed(true)));
    // The simulated alarm stays raised after the arming writes.
    EXPECT_TRUE(wait(api().FailoverAlarm()));
    EXPECT_TRUE(wait(api().FailoverArmed()));
}

TEST_F(Gen1HardwareTest, FailoverModeSettingsAnswerFixedValuesWithoutAsking)
{
    // A zero wait_for proves that the future is already complete when it is returned, so no
    // request was needed to answer it.
    auto expectReady = [](auto future, auto value) {
        ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(future.get(), value);
    };
    expectReady(api().FailoverMode(), 0);
    expectReady(api().SetFailoverMode(2), false);
    expectReady(api().FailoverMidiPanic(), false);
    expectReady(api().SetFailoverMidiPanic(true), false);
    expectReady(api().FailoverClearAlarm(), false);
    expectReady(api().SetFailoverClearAlarm(true), false);
    // None of the six calls above put anything on the wire.
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
}

TEST_F(Gen1HardwareTest, UnansweredReadsGiveDefaultsAndWriteNothing)
{
    const struct
    {
        const char* name;
        // Setters appear in this list too, because each begins with a block read. Their timeout is
        // logged as GetHardwareParm, and they then return false.
        std::function<bool(CorvaneDevice&)> isDefault;
    } reads[] = {
        {"TriggerMode", [](CorvaneDevice& d) { return d.TriggerMode().get() == 0; }},
        {"MidiTimeout", [](CorvaneDevice& d) { return d.MidiTimeout().get() == 0; }},
        {"MidiRecoveryMode", [](CorvaneDevice& d) { return !d.MidiRecoveryMode().get(); }},
        {"RecoveryChannels", [](CorvaneDevice& d) { return d.RecoveryChannels().get() == 0; }},
        {"RecoveryPorts", [](CorvaneDevice& d) { return d.RecoveryPorts().get().empty(); }},
        {"AutoArm", [](CorvaneDevice& d) { return !d.AutoArm().get(); }},
        {"SetAudioTimeout", [](CorvaneDevice& d) { return !d.SetAudioTimeout(20).get(); }},
        {"SetRecoveryPorts", [](CorvaneDevice& d) { return !d.SetRecoveryPorts({2}).get(); }},
        {"SetAutoSwitchScene", [](CorvaneDevice& d) { return !d.SetAutoSwitchScene(true).get(); }},
        {"AutoRoute", [](CorvaneDevice& d) { return !d.AutoRoute().get(); }},
    };
    for (const auto& r : reads)
    {
        logs.clear();
        // silent() affects only the next request, so each entry gets exactly one unanswered read.
        next(SimBehaviour::silent());
        EXPECT_TRUE(r.isDefault(api())) << r.name;
        EXPECT_EQ(logs.count(LogLevel::ERROR, "Timeout while waiting for GetHardwareParm"), 1) << r.name;
        EXPECT_EQ(logs.count(LogLevel::TRACE, "Returning"), 1) << r.name;
    }
    // Across all ten timed-out reads, no block write followed.
    EXPECT_TRUE(hardwareSent(writeBlock).empty());

    // The failover state is given 70 ms, well under the half second of the rest.
    for (auto read : {&CorvaneDevice::FailoverAlarm, &CorvaneDevice::FailoverArmed})
    {
        logs.clear();
        next(SimBehaviour::silent());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE((api().*read)().get());
        // The 400 ms bound falls between the 70 ms state wait and the half-second wait of the
        // block reads.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
        EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for GetHardwareValue"));
    }
    // ClearFailoverAlarm reads the state first, so silencing that read stops the write.
    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().ClearFailoverAlarm()));
    EXPECT_TRUE(hardwareSent(writeState).empty());
}

TEST_F(Gen1HardwareTest, UnansweredOrRefusedWritesAreFailures)
{
    // The read is answered and the write that follows goes unanswered. The order of these next()
    // calls matches the order of the requests.
    next(SimBehaviour::answer());
    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().SetMidiTriggerLevel(2)));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for SetHardwareParm"));

    next(SimBehaviour::answer());
    next(SimBehaviour::error(2));
    // An error code on the block write itself turns the setter's result false.
    EXPECT_FALSE(wait(api().SetAutoArm(true))) << "a refused block write is not reported as done";

    next(SimBehaviour::answer());
    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().ClearFailoverAlarm()));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for SetHardwareValue"));

    // SetFailoverArmed sends no read, so this silent() applies directly to its write.
    next(SimBehaviour::silent());
    EXPECT_FALSE(wait(api().SetFailoverArmed(true)));
    next(SimBehaviour::error(1));
    EXPECT_FALSE(wait(api().SetFailoverArmed(true))) << "a refused state write is not reported as done";
    // The error code from the interface is included in the log text.
    EXPECT_TRUE(logs.hasFragment(LogLevel::ERROR, "SetHardwareValue was refused by the interface with error code 1"));

    // A refused read is a failed read: nothing is written after it.
    next(SimBehaviour::error(1));
    // An error on the block read stops the setter before any write, and the blockWrites check
    // below confirms this.
    EXPECT_FALSE(wait(api().SetRecoveryFlags(3)));
    next(SimBehaviour::error(1));
    EXPECT_EQ(wait(api().TriggerMode()), 0);
    EXPECT_EQ(state().gen1Hardware.blockWrites, 0);
}

TEST_F(Gen1HardwareTest, ShortRepliesAreFailedReadsNotZeros)
{
    // Each reply is cut at a different field. The cases are the head, the recovery mode byte, the
    // three channel bytes and the twelve-byte map.
    const std::string shortBlocks[] = {
        "01 03 00 24 34",
        defaultHead.substr(0, 3 * 20 - 1),                      // recovery mode missing
        defaultHead + " 05 03 7F",                              // channels cut
        defaultHead + " 05 03 7F 7F 0C 05 00 00 00 00 00 00",   // map cut
    };
    for (const auto& reply : shortBlocks)
    {
        // The override stays in place for every call in this iteration, so reads, setters and
        // AutoRoute all see the same short reply.
        answerHardwareWith(readBlock, reply);
        // A short reply gives the read's default value, 0, instead of decoding the partial bytes.
        EXPECT_EQ(wait(api().MidiTriggerChannel()), 0) << reply;
        EXPECT_EQ(wait(api().RecoveryChannels()), 0) << reply;
        EXPECT_FALSE(wait(api().SetMidiTriggerChannel(3))) << reply;
        EXPECT_FALSE(wait(api().SetRecoveryPorts({1}))) << reply;
        EXPECT_FALSE(wait(api().AutoRoute())) << reply;
        EXPECT_TRUE(logs.hasFragment(LogLevel::ERROR, "GetHardwareParm reply is too short")) << reply;
    }
    // None of the setters wrote after their failed read.
    EXPECT_TRUE(hardwareSent(writeBlock).empty());

    // The state reply stops one byte before the state byte. Although the interface holds alarm and
    // armed, both reads are false and the clear writes nothing.
    answerHardwareWith(readState, "01 03 00 03");
    stateByte(true, true);
    EXPECT_FALSE(wait(api().FailoverAlarm()));
    EXPECT_FALSE(wait(api().FailoverArmed()));
    EXPECT_FALSE(wait(api().ClearFailoverAlarm()));
    EXPECT_TRUE(hardwareSent(writeState).empty());
    EXPECT_TRUE(logs.hasFragment(LogLevel::ERROR, "GetHardwareValue reply is too short"));

    // A reply torn by the link fails the same way.
    fresh();
    // A malformed reply on the setter's read fails the setter, and nothing is written.
    next(SimBehaviour::malformed());
    EXPECT_FALSE(wait(api().SetTriggerMode(2)));
    EXPECT_EQ(state().gen1Hardware.blockWrites, 0);
}

TEST_F(Gen1HardwareTest, RecoveryPortsOutsideTheMapAreRefusedWithoutSending)
{
    // 0, 49 and -3 each lie outside ports 1 to 48. A single bad port refuses the whole list, even
    // when it is mixed with the valid port 2.
    for (const auto& ports : {std::vector<int>{0}, std::vector<int>{1, 49}, std::vector<int>{-3, 2}})
    {
        EXPECT_FALSE(wait(api().SetRecoveryPorts(ports)));
        EXPECT_TRUE(logs.hasFragment(LogLevel::ERROR, "is not a recovery port (1 to 48); nothing written"));
    }
    SysEx1Device::HardwareParm parm;
    parm.recoveryPorts = {2, 49};
    // The device-level SetHardwareParm refuses the list as well, before anything is sent.
    EXPECT_FALSE(wait(device().SetHardwareParm(parm)));
    EXPECT_TRUE(logs.hasFragment(LogLevel::ERROR, "SetHardwareParm not sent: recovery port 49 has no place"));
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
    // The refusals left the interface's default ports 1 and 3 in place.
    EXPECT_EQ(wait(api().RecoveryPorts()), (std::vector<int>{1, 3}));
}

TEST_F(Gen1HardwareTest, RepliesUnderAnotherNumberAreLoggedAndDecoded)
{
    set([](SimState& s) { s.gen1Commands[0x4102].replyCommand = uint16_t{0x0104}; });
    EXPECT_EQ(wait(api().MidiTriggerChannel()), 10);
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Unexpected return command: 132"));
}
