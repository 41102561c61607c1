/*
 * Checks the SysEx2Device reads of hardware information and the control-flag calls built on them,
 * against a simulated interface. Direct reads send one GetParmVal request each, are never cached
 * and hand back their futures. Composite calls, such as flag reads, flag changes and the larger
 * port count, wait inside the call, so their futures are ready on return. Flag changes read the
 * control's flags byte, change one bit and write the byte back without a save. The tests check
 * written bytes, the stored value, refusals, silence and two changes racing on one control.
 */
#include "support/Gen2Bench.h"

#include "device/sysex/DataBlockArgVal.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace Gen2Test;

namespace
{

constexpr int hardwareInfo = 4;

// Returns the argument map of a request's argument block, or an empty map when the request has
// none.
std::map<int, uint8_t> argumentsOf(const SysEx2Message& request)
{
    auto found = request.blocks.find(Corvane::DataBlockArgVal::blockType);
    if (found == request.blocks.end())
        return {};
    return std::dynamic_pointer_cast<Corvane::DataBlockArgVal>(found->second)->args;
}

// Arguments addressing control number, used both to seed the simulator and to compare against
// requests.
std::map<int, uint8_t> control(uint8_t number)
{
    return {{3, 6}, {4, number}};
}

} // namespace

TEST(HardwareInformation, DirectReadsAddressTheirPortAndHandOnTheValue)
{
    struct Row
    {
        const char* name;
        std::function<std::string(SysEx2Device&)> read;
        std::map<int, uint8_t> arguments;
        std::string expected;
    };
    // s turns a call answering a string into a row reader; i does the same for an int answer by
    // writing it in decimal.
    auto s = [](auto call) {
        return std::function<std::string(SysEx2Device&)>([call](SysEx2Device& d) { return valueOf(call(d)); });
    };
    auto i = [](auto call) {
        return std::function<std::string(SysEx2Device&)>(
            [call](SysEx2Device& d) { return std::to_string(valueOf(call(d))); });
    };
    // Rows that take a second index add argument 8 carrying it. The PID expectation joins three
    // groups shifted by 14, 7 and 0 bits.
    const std::vector<Row> rows = {
        {"HardwareInfoString1", s([](SysEx2Device& d) { return d.HardwareInfoString1(1); }), {{3, 1}, {4, 1}}, "Kind 1"},
        {"HardwareInfoString2", s([](SysEx2Device& d) { return d.HardwareInfoString2(1); }), {{3, 2}, {4, 1}}, "Kind 2"},
        {"HardwareInfoString3", s([](SysEx2Device& d) { return d.HardwareInfoString3(1); }), {{3, 3}, {4, 1}},
         "USB Device"},
        {"HardwareInfoString4", s([](SysEx2Device& d) { return d.HardwareInfoString4(1); }), {{3, 4}, {4, 1}},
         "USB Host"},
        {"USBDInfoInt17", i([](SysEx2Device& d) { return d.USBDInfoInt17(1); }), {{3, 3}, {4, 1}}, "17"},
        {"USBDInfoInt18", i([](SysEx2Device& d) { return d.USBDInfoInt18(1); }), {{3, 3}, {4, 1}}, "18"},
        {"USBDPortCount", i([](SysEx2Device& d) { return d.USBDPortCount(1); }), {{3, 3}, {4, 1}}, "4"},
        {"ControlState", i([](SysEx2Device& d) { return d.ControlState(1); }), control(1), "1"},
        {"USBHInfoInt32", i([](SysEx2Device& d) { return d.USBHInfoInt32(1); }), {{3, 4}, {4, 1}}, "32"},
        {"USBHInfoInt33", i([](SysEx2Device& d) { return d.USBHInfoInt33(1); }), {{3, 4}, {4, 1}}, "33"},
        {"USBHMIDIPortCount", i([](SysEx2Device& d) { return d.USBHMIDIPortCount(1); }), {{3, 4}, {4, 1}}, "8"},
        {"USBHInfoInt35", i([](SysEx2Device& d) { return d.USBHInfoInt35(1); }), {{3, 4}, {4, 1}}, "35"},
        {"USBHInfoInt36", i([](SysEx2Device& d) { return d.USBHInfoInt36(1); }), {{3, 4}, {4, 1}}, "36"},
        {"USBHMIDIVID", i([](SysEx2Device& d) { return d.USBHMIDIVID(1, 1); }), {{3, 4}, {4, 1}, {8, 1}}, "133"},
        {"USBHMIDIPID", i([](SysEx2Device& d) { return d.USBHMIDIPID(1, 1); }), {{3, 4}, {4, 1}, {8, 1}},
         std::to_string(0x02 << 14 | 0x7F << 7 | 0x01)},
        {"USBHMIDIVName", s([](SysEx2Device& d) { return d.USBHMIDIVName(1, 1); }), {{3, 4}, {4, 1}, {8, 1}},
         "Keys Inc"},
        {"USBHMIDIPName", s([](SysEx2Device& d) { return d.USBHMIDIPName(1, 1); }), {{3, 4}, {4, 1}, {8, 1}},
         "Keys 49"},
        {"USBHMIDISerialNum", s([](SysEx2Device& d) { return d.USBHMIDISerialNum(1, 1); }),
         {{3, 4}, {4, 1}, {8, 1}}, "KS0049"},
        {"USBHMIDIPortCountIn", i([](SysEx2Device& d) { return d.USBHMIDIPortCountIn(1, 1); }),
         {{3, 4}, {4, 1}, {8, 1}}, "2"},
        {"USBHMIDIPortCountOut", i([](SysEx2Device& d) { return d.USBHMIDIPortCountOut(1, 1); }),
         {{3, 4}, {4, 1}, {8, 1}}, "5"},
        {"USBHMIDIInfoInt47", i([](SysEx2Device& d) { return d.USBHMIDIInfoInt47(1, 1); }),
         {{3, 4}, {4, 1}, {8, 1}}, "47"},
    };
    Bench bench;
    size_t sent = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.read(*bench.device), row.expected);
        ++sent;
        ASSERT_EQ(bench.sim.requestCount(), sent); // nothing is cached
        // The last recorded request is the one this row sent, since the count grew by exactly one.
        const auto request = bench.requests().back();
        EXPECT_EQ(request.opcode, Corvane::GetParmVal);
        EXPECT_EQ(request.dataType, hardwareInfo);
        EXPECT_EQ(argumentsOf(request), row.arguments);
    }
}

TEST(HardwareInformation, RequestBytesWithAndWithoutSubIndex)
{
    Bench bench;
    valueOf(bench.device->USBDPortCount(1));
    EXPECT_EQ(hexText(bench.body(0)), "03 04 02 07 04 02 03 03 04 01 04 01 01 13");
    // Seeds parameter 45 for the second attached device so the sub-index read has a value; its
    // request carries argument 8 set to 2.
    bench.sim.withState([](auto& s) { s.setGen2(hardwareInfo, {{3, 4}, {4, 1}, {8, 2}}, 45, {0x03}); });
    EXPECT_EQ(valueOf(bench.device->USBHMIDIPortCountIn(1, 2)), 3);
    EXPECT_EQ(hexText(bench.body(1)), "03 04 02 09 04 03 03 04 04 01 08 02 04 01 01 2D");
}

TEST(HardwareInformation, ValuesDecodeAsTheirTypesAndAbsentOnesAsEmpty)
{
    Bench bench;
    // The value 01 05 reads as 133: the first byte counts 128 and the second 5.
    bench.sim.withState([](auto& s) { s.setGen2(hardwareInfo, {{3, 3}, {4, 1}}, 19, {0x01, 0x05}); });
    EXPECT_EQ(valueOf(bench.device->USBDPortCount(1)), 133);

    // A reply to parameter 19 carrying only parameter 18 decodes as 0. A reply with no value block
    // gives an empty string, and an empty block reads the control state as false.
    overrideReply(bench, hardwareInfo, 19, std::map<uint8_t, std::vector<uint8_t>>{{18, {0x01}}});
    EXPECT_EQ(valueOf(bench.device->USBDPortCount(1)), 0);
    overrideReply(bench, hardwareInfo, 1, std::nullopt);
    EXPECT_EQ(valueOf(bench.device->HardwareInfoString3(1)), "");
    overrideReply(bench, hardwareInfo, 68, std::map<uint8_t, std::vector<uint8_t>>{});
    EXPECT_FALSE(valueOf(bench.device->ControlState(1)));
}

TEST(HardwareInformation, WrongReplyLogsAndEndsInABrokenPromise)
{
    Bench bench;
    CapturedLog log;
    // The queued error answers the read; a direct read then breaks its promise and logs the
    // response type.
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    EXPECT_TRUE(endsBroken(bench.device->USBHMIDIVName(1, 1)));
    EXPECT_EQ(log.count(levelError, {"SysEx2Device::getHardwareInfoParamImp get a response with wrong response type",
                                     "response type=64"}),
              1u);
    // The composites let the error leave the call.
    bench.sim.queueBehaviour(SimBehaviour::error(0));
    // The broken promise surfaces as a std::future_error thrown by ControlInvert itself, because
    // it waits inside the call.
    EXPECT_THROW(bench.device->ControlInvert(1), std::future_error);
}

TEST(HardwareInformation, ControlFlagReads)
{
    const struct
    {
        const char* name;
        std::function<std::future<bool>(SysEx2Device&)> read;
        uint8_t flags;
        bool expected;
    } cases[] = {
        {"ControlInvert 0x0C", [](SysEx2Device& d) { return d.ControlInvert(2); }, 0x0C, true},
        {"ControlEnable 0x0C", [](SysEx2Device& d) { return d.ControlEnable(2); }, 0x0C, false},
        {"ControlMomentary 0x0C", [](SysEx2Device& d) { return d.ControlMomentary(2); }, 0x0C, true},
        {"ControlInput 0x0C", [](SysEx2Device& d) { return d.ControlInput(2); }, 0x0C, false},
        {"ControlInput 0x72", [](SysEx2Device& d) { return d.ControlInput(2); }, 0x72, true},
        {"ControlEnable 0x01", [](SysEx2Device& d) { return d.ControlEnable(2); }, 0x01, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        // Parameter 66 of the control holds its flags byte.
        bench.sim.withState([&](auto& s) { s.setGen2(hardwareInfo, control(2), 66, {c.flags}, true); });
        auto result = c.read(*bench.device);
        // The composite has waited already: its future is ready on return.
        EXPECT_EQ(valueOf(std::move(result), 0ms), c.expected);
    }

    Bench silent;
    silent.sim.setBehaviour(SimBehaviour::silent());
    std::future<bool> result;
    // With no answer the composite gives up after its wait, at least 150 ms and below
    // compositeBound, and answers false.
    const auto took = timed([&] { result = silent.device->ControlMomentary(1); });
    EXPECT_GE(took, 150ms);
    EXPECT_LT(took, compositeBound);
    EXPECT_FALSE(valueOf(std::move(result), 0ms));
}

TEST(HardwareInformation, FlagChangesWriteTheReadByteWithOneBitChanged)
{
    const struct
    {
        const char* name;
        std::function<std::future<bool>(SysEx2Device&)> change;
        uint8_t before;
        const char* written;
    } cases[] = {
        {"momentary on 05", [](SysEx2Device& d) { return d.SetControlMomentary(1, true); }, 0x05, "0D"},
        {"momentary on 0D", [](SysEx2Device& d) { return d.SetControlMomentary(1, true); }, 0x0D, "0D"},
        {"momentary off 0D", [](SysEx2Device& d) { return d.SetControlMomentary(1, false); }, 0x0D, "05"},
        {"momentary off 05", [](SysEx2Device& d) { return d.SetControlMomentary(1, false); }, 0x05, "05"},
        {"invert on 71", [](SysEx2Device& d) { return d.SetControlInvert(1, true); }, 0x71, "75"},
        {"input on 00", [](SysEx2Device& d) { return d.SetControlInput(1, true); }, 0x00, "02"},
        {"enable off 7F", [](SysEx2Device& d) { return d.SetControlEnable(1, false); }, 0x7F, "7E"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        bench.sim.withState([&](auto& s) { s.setGen2(hardwareInfo, control(1), 66, {c.before}, true); });
        EXPECT_TRUE(valueOf(c.change(*bench.device)));
        ASSERT_EQ(bench.sim.requestCount(), 2u); // read, write; no save
        // The write body ends with the new byte, and the simulator must then hold that same byte.
        EXPECT_EQ(hexText(bench.body(1)), std::string("10 04 02 07 04 02 03 06 04 01 06 03 01 03 42 ") + c.written);
        EXPECT_EQ(hexText(*bench.sim.snapshot().gen2(hardwareInfo, control(1), 66)), c.written);
        EXPECT_EQ(bench.settledRequestCount(), 2u);
    }
}

TEST(HardwareInformation, FlagChangeFailures)
{
    {
        Bench bench;
        bench.sim.setBehaviour(SimBehaviour::silent());
        std::future<bool> result;
        // The read gets no answer, so the composite ends within compositeBound without writing.
        const auto took = timed([&] { result = bench.device->SetControlEnable(3, true); });
        EXPECT_LT(took, compositeBound);
        EXPECT_FALSE(valueOf(std::move(result), 0ms));
        EXPECT_EQ(bench.settledRequestCount(), 1u); // the read only: nothing written
    }
    {
        Bench bench;
        CapturedLog log;
        // The read is answered and the write refused with error code 3, which the log must name.
        bench.sim.queueBehaviour(SimBehaviour::answer());
        bench.sim.queueBehaviour(SimBehaviour::error(3));
        EXPECT_FALSE(valueOf(bench.device->SetControlEnable(1, true)));
        EXPECT_EQ(log.count(levelError, {"SetControlConfigFlags was refused", "error code=3"}), 1u);
    }
    {
        Bench bench;
        // Marking the flags parameter read-only makes the simulator refuse the write.
        bench.sim.withState([](auto& s) { s.gen2Parameters[{4, control(1), 66}].writable = false; });
        EXPECT_FALSE(valueOf(bench.device->SetControlEnable(1, true)));
    }
    {
        // A RetParmVal answering the write is no acknowledgement.
        Bench bench;
        // This override makes reads of 66 answer 05, so the change gets as far as writing.
        bench.sim.addResponder(std::make_unique<ReplyOverride>(hardwareInfo, 66, std::map<uint8_t, std::vector<uint8_t>>{{66, {0x05}}}));
        // Answers every protocol 2 SetParmVal, including one it would otherwise refuse, with a
        // RetParmVal that carries the request's transaction id and no value. The device must not
        // take that reply as success.
        class WriteAnsweredWithValues : public Corvane::Sim::SimResponder
        {
        public:
            bool accepts(const Corvane::Sim::SimRequest& r, const Corvane::Sim::SimState&) const override
            {
                return r.parsed.protocol == 2 && SysEx2Message(r.parsed).opcode == Corvane::SetParmVal;
            }
            std::vector<juce::MidiMessage> respond(const Corvane::Sim::SimRequest& r,
                                                   Corvane::Sim::SimState& s) override
            {
                SysEx2Message reply;
                reply.productId = s.productId;
                reply.serialNo = s.serialNo;
                reply.transactionId = SysEx2Message(r.parsed).transactionId;
                reply.opcode = Corvane::RetParmVal;
                reply.dataType = hardwareInfo;
                return {reply.toMidiMessage()};
            }
            std::vector<juce::MidiMessage> respondWithError(const Corvane::Sim::SimRequest& r,
                                                            Corvane::Sim::SimState& s, uint8_t) override
            {
                return respond(r, s);
            }
        };
        bench.sim.addResponder(std::make_unique<WriteAnsweredWithValues>());
        EXPECT_FALSE(valueOf(bench.device->SetControlEnable(1, true)));
    }
}

TEST(HardwareInformation, ConcurrentFlagChangesOfOneControlKeepBothChanges)
{
    Bench bench;
    // Both threads start from 00 and change different bits. Ending at 0C shows that the second
    // change was made on top of the first rather than over it.
    bench.sim.withState([](auto& s) { s.setGen2(hardwareInfo, control(2), 66, {0x00}, true); });
    std::future<bool> first;
    std::future<bool> second;
    std::thread a([&] { first = bench.device->SetControlMomentary(2, true); });
    std::thread b([&] { second = bench.device->SetControlInvert(2, true); });
    a.join();
    b.join();
    EXPECT_TRUE(valueOf(std::move(first)));
    EXPECT_TRUE(valueOf(std::move(second)));
    EXPECT_EQ(hexText(*bench.sim.snapshot().gen2(hardwareInfo, control(2), 66)), "0C");
}

TEST(HardwareInformation, LargerAttachedPortCount)
{
    const struct
    {
        const char* name;
        std::optional<uint8_t> in; // nothing: never answered
        std::optional<uint8_t> out;
        int expected;
    } cases[] = {
        {"2 5", 2, 5, 5}, {"5 2", 5, 2, 5}, {"3 3", 3, 3, 3},
        {"4, late out", 4, std::nullopt, 4}, {"late in, 6", std::nullopt, 6, 6}, {"neither", std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        const std::map<int, uint8_t> attached{{3, 4}, {4, 1}, {8, 1}};
        bench.sim.withState([&](auto& s) {
            // Unanswered sides still get a stored value of 0, but their silent behaviour keeps it
            // from being read.
            s.setGen2(hardwareInfo, attached, 45, {c.in.value_or(0)});
            s.setGen2(hardwareInfo, attached, 46, {c.out.value_or(0)});
        });
        // Behaviours are queued in request order: the in count is read first and the out count
        // second.
        bench.sim.queueBehaviour(c.in ? SimBehaviour::answer() : SimBehaviour::silent());
        bench.sim.queueBehaviour(c.out ? SimBehaviour::answer() : SimBehaviour::silent());
        std::future<int> result;
        const auto took = timed([&] { result = bench.device->USBHMIDIPortCountMax(1, 1); });
        EXPECT_LT(took, compositeBound);
        // The answer is the larger count, with an unanswered side counted as 0, so when neither
        // side answers the result is 0.
        EXPECT_EQ(valueOf(std::move(result), 0ms), c.expected);
    }
}
