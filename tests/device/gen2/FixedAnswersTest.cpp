/*
 * Checks the SysEx2Device calls that answer with fixed values without asking the interface. The
 * call wrapper captures standard output around each row's call and reads the future without
 * waiting. text then turns the answer into a string, so rows with bool, int and vector answers fit
 * one table.
 */
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Gen2Test;

namespace
{

// The call's answer as text, with what it wrote to standard output.
struct Outcome
{
    std::string answer;
    std::string output;
};

// Writes a bool as true or false and an int in decimal. Any other type is taken as a range and
// written as a bracketed, comma-separated list of its elements as ints, so an empty vector gives
// [].
template <typename T>
std::string text(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value ? "true" : "false";
    else if constexpr (std::is_same_v<T, int>)
        return std::to_string(value);
    else
    {
        std::string joined = "[";
        // A comma goes before every element but the first, since joined holds only the bracket
        // until then.
        for (const auto& v : value)
            joined += (joined.size() > 1 ? "," : "") + std::to_string(static_cast<int>(v));
        return joined + "]";
    }
}

template <typename F>
std::function<Outcome(SysEx2Device&)> call(F f)
{
    return [f](SysEx2Device& d) {
        testing::internal::CaptureStdout();
        // The call is made while output is captured, so anything it prints lands in output.
        auto future = f(d);
        std::string output = testing::internal::GetCapturedStdout();
        // Ready on return: no wait at all.
        return Outcome{text(valueOf(std::move(future), 0ms)), output};
    };
}

} // namespace

TEST(FixedAnswers, AnswerAtOnceAndSendNothing)
{
    const struct
    {
        const char* name;
        std::function<Outcome(SysEx2Device&)> run;
        const char* answer;
        // says marks the rows whose call prints its own name followed by not implemented; the
        // other rows must print nothing.
        bool says;
    } rows[] = {
        {"AudioBitDepth", call([](SysEx2Device& d) { return d.AudioBitDepth(); }), "5", false},
        {"SetAudioBitDepth", call([](SysEx2Device& d) { return d.SetAudioBitDepth(-3); }), "true", false},
        {"SetupBase", call([](SysEx2Device& d) { return d.SetupBase(); }), "true", false},
        {"VantorMode", call([](SysEx2Device& d) { return d.VantorMode(); }), "0", true},
        {"SetupVantorBase", call([](SysEx2Device& d) { return d.SetupVantorBase(); }), "false", true},
        {"SetupVantorMode", call([](SysEx2Device& d) { return d.SetupVantorMode(2); }), "false", true},
        {"PellinMode", call([](SysEx2Device& d) { return d.PellinMode(); }), "0", true},
        {"SetupPellinBase", call([](SysEx2Device& d) { return d.SetupPellinBase(); }), "false", true},
        {"SetupPellinMode", call([](SysEx2Device& d) { return d.SetupPellinMode(1); }), "false", true},
        {"GetMixerMeterValue", call([](SysEx2Device& d) { return d.GetMixerMeterValue(1, 2, 3); }), "[]", true},
        {"MidiRecoveryMode", call([](SysEx2Device& d) { return d.MidiRecoveryMode(); }), "false", false},
        {"SetMidiRecoveryMode", call([](SysEx2Device& d) { return d.SetMidiRecoveryMode(true); }), "true", false},
        {"RecoveryFlags", call([](SysEx2Device& d) { return d.RecoveryFlags(); }), "0", false},
        {"SetRecoveryFlags", call([](SysEx2Device& d) { return d.SetRecoveryFlags(7); }), "true", false},
        {"RecoveryChannels", call([](SysEx2Device& d) { return d.RecoveryChannels(); }), "0", false},
        {"SetRecoveryChannels", call([](SysEx2Device& d) { return d.SetRecoveryChannels(3); }), "true", false},
        {"RecoveryPorts", call([](SysEx2Device& d) { return d.RecoveryPorts(); }),
         "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]", false},
        {"SetRecoveryPorts", call([](SysEx2Device& d) { return d.SetRecoveryPorts({1, 2}); }), "true", false},
        {"AutoRoute", call([](SysEx2Device& d) { return d.AutoRoute(); }), "true", false},
    };
    // One bench serves every row, so the final request count covers all calls of the table.
    Bench bench;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        for (int time = 0; time < 2; ++time) // each call writes its own line
        {
            const auto outcome = row.run(*bench.device);
            EXPECT_EQ(outcome.answer, row.answer);
            EXPECT_EQ(outcome.output, row.says ? std::string(row.name) + " not implemented\n" : "");
        }
    }
    EXPECT_EQ(bench.settledRequestCount(), 0u);
}

TEST(FixedAnswers, SettersChangeNothing)
{
    Bench bench;
    auto& d = *bench.device;
    // The setters answer true but the getters keep their fixed answers: 5, false and seventeen
    // zeros.
    EXPECT_TRUE(valueOf(d.SetAudioBitDepth(7)));
    EXPECT_EQ(valueOf(d.AudioBitDepth()), 5);
    EXPECT_TRUE(valueOf(d.SetMidiRecoveryMode(true)));
    EXPECT_FALSE(valueOf(d.MidiRecoveryMode()));
    EXPECT_TRUE(valueOf(d.SetRecoveryPorts(std::vector<int>(17, 1))));
    EXPECT_EQ(valueOf(d.RecoveryPorts()), std::vector<int>(17, 0));
}
