// The MIDI diagnostics report: the native and JUCE port lists and their
// comparison, the timed discovery run with its traffic, the snapshot beside
// the log, and the page's call, which is always answered.

#include "AppTestSupport.h"
#include "FakeDeviceManager.h"
#include "FakeNativeMidi.h"
#include "support/LogCapture.h"

#include "app/AlsaSequencerEnumerator.h"
#include "app/DiagnosticSnapshot.h"
#include "app/DiagnosticsReport.h"
#include "device/transport/manager/MidiPortBackendInMemory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace AppTest;
using namespace std::chrono_literals;
using app::DiagnosticsReport;
using app::NativeMidiListing;
using app::NativeMidiPort;

namespace
{

constexpr int info = 2;
constexpr int warn = 3;

// The raw name is the display name plus " raw", with a fixed maker and model. withDevice attaches
// a "Box" by "Maker" device, which the report prints as an extra "-> Device" line.
NativeMidiPort port(const std::string& name, const std::string& id, bool withDevice = false)
{
    NativeMidiPort entry{name, name + " raw", id, "Maker", "Model", std::nullopt};
    if (withDevice)
        entry.device = app::NativeMidiDevice{"Box", "Maker"};
    return entry;
}

std::string textOf(const std::string& path)
{
    // The file is read in binary as a whole, so snapshot contents are compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The library lines of a capture, each as "LEVEL text" with I or W.
std::vector<std::string> linesOf(const LogCapture& capture)
{
    std::vector<std::string> lines;
    for (const auto& [level, text] : capture.all())
        lines.push_back((level == warn ? "W " : level == info ? "I " : "? ") + text);
    return lines;
}

// A device manager whose list grows and shrinks on every look, as the test
// scripts it, and which reports traffic through every callback it was given,
// also after the callback was replaced (as a library thread may still be
// inside its copy of it).
class ScriptedManager : public FakeDeviceManager
{
public:
    // Every callback is kept, empty ones included. This lets a test check the last one set and
    // still call one that was later replaced.
    void setMidiTrafficCallback(std::function<void(const Corvane::MidiTrafficEvent&)> callback) override
    {
        callbacks.push_back(callback);
    }
    DeviceMap refreshAndGetDevices() override { return {}; }
    void reset() override { ++resets; }
    // Each look first sends one SENT event (direction 0) and one RECV event (direction 1) through
    // every non-empty callback. It then returns the next scripted map. Past the end it repeats the
    // last map, or an empty one if there is no script, and looks stops at the script's size.
    DeviceMap getDevices() override
    {
        static const uint8_t request[] = {0xF0, 0x7E, 0xF7};
        for (const auto& callback : callbacks)
            if (callback)
            {
                callback({0, "Port A", request, sizeof request});
                callback({1, "Port A", request, sizeof request});
            }
        if (looks >= script.size())
            return script.empty() ? DeviceMap{} : script.back();
        return script[looks++];
    }

    std::vector<DeviceMap> script;
    std::size_t looks = 0;
    // Counts reset calls so a test can check how often discovery starts over.
    int resets = 0;
    std::vector<std::function<void(const Corvane::MidiTrafficEvent&)>> callbacks;
};

} // namespace

// Native lists two sources named "Synth" with ids 20:0 and 21:0. JUCE has one "Synth", so the
// ports are matched by name: the second Synth raises no warning, while "Only native" does. The
// Palette port is warned about as JUCE-only even though it is tagged as filtered.
TEST(DiagnosticsReport, NativeListingAndComparisonWithJuce)
{
    FakeNativeMidi native;
    native.listing.sources = {port("Synth", "20:0", true), port("Synth", "21:0"), port("Only native", "22:0")};
    native.listing.destinations = {port("Synth", "20:0", true)};
    Corvane::InMemoryMidiPortBackend juce;
    juce.addPort("Synth", "20-0");
    juce.addPort("Palette Multi-function Device", "24-0", true, false);
    juce.addPort("Only JUCE", "25-0", false, true);
    FakeDeviceManager manager;
    DiagnosticsReport report(native, juce, manager);

    LogCapture capture;
    const auto endpoints = report.enumerateNativeMidi();
    report.compareJuceMidi(endpoints);
    report.logDriverInformation();

    // Both same-named Synth sources stay in the endpoints, in native order.
    ASSERT_EQ(endpoints.inputs.size(), 3u);
    ASSERT_EQ(endpoints.outputs.size(), 1u);
    EXPECT_EQ(endpoints.inputs[2].displayName, "Only native");
    EXPECT_EQ(endpoints.inputs[2].uniqueId, "22:0");
    EXPECT_FALSE(endpoints.outputs[0].isInput);
    const std::vector<std::string> expected{
        "I Test MIDI sources (inputs): 3",
        R"(I   [0] INPUT: "Synth" (name="Synth raw", uniqueId=20:0, manufacturer="Maker", model="Model"))",
        R"(I     -> Device: "Box" by "Maker")",
        R"(I   [1] INPUT: "Synth" (name="Synth raw", uniqueId=21:0, manufacturer="Maker", model="Model"))",
        R"(I   [2] INPUT: "Only native" (name="Only native raw", uniqueId=22:0, manufacturer="Maker", model="Model"))",
        "I Test MIDI destinations (outputs): 1",
        R"(I   [0] OUTPUT: "Synth" (name="Synth raw", uniqueId=20:0, manufacturer="Maker", model="Model"))",
        R"(I     -> Device: "Box" by "Maker")",
        "I JUCE MIDI inputs: 2",
        R"(I   [0] INPUT: "Synth" (id="20-0"))",
        R"(I   [1] INPUT: "Palette Multi-function Device" (id="24-0") [FILTERED by DeviceManager])",
        "I JUCE MIDI outputs: 2",
        R"(I   [0] OUTPUT: "Synth" (id="20-0"))",
        R"(I   [1] OUTPUT: "Only JUCE" (id="25-0"))",
        "I --- Comparison: Native vs JUCE ---",
        R"(W INPUT missing from JUCE: "Only native" (native uniqueId=22:0))",
        R"(W INPUT in JUCE but not in native: "Palette Multi-function Device")",
        R"(W OUTPUT in JUCE but not in native: "Only JUCE")",
        "I Driver enumeration is not applicable on Linux.",
    };
    EXPECT_EQ(linesOf(capture), expected);
}

// An unavailable native service gives one warning that includes its problem text and no list
// header. With both sides empty, the comparison ends in the no-discrepancies line.
// logDriverInformation is not called, so no driver line appears.
TEST(DiagnosticsReport, MatchingListsHaveNoDiscrepancyAndAMissingServiceIsOneLine)
{
    FakeNativeMidi native;
    native.listing.available = false;
    native.listing.problem = "no sequencer";
    Corvane::InMemoryMidiPortBackend juce;
    FakeDeviceManager manager;
    DiagnosticsReport report(native, juce, manager);

    LogCapture capture;
    const auto endpoints = report.enumerateNativeMidi();
    report.compareJuceMidi(endpoints);
    EXPECT_TRUE(endpoints.inputs.empty() && endpoints.outputs.empty());
    const std::vector<std::string> expected{
        "W Test MIDI not available (no sequencer); no native ports to list",
        "I JUCE MIDI inputs: 0",
        "I JUCE MIDI outputs: 0",
        "I --- Comparison: Native vs JUCE ---",
        "I No discrepancies between native and JUCE enumeration.",
    };
    EXPECT_EQ(linesOf(capture), expected);
}

TEST(DiagnosticsReport, AMachineWithoutTheAlsaSequencerGetsTheNotAvailableLine)
{
    // This only runs where the sequencer device is absent. The reason after "cannot be opened: "
    // comes from the system and is not fixed by the test.
    if (std::filesystem::exists("/dev/snd/seq"))
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    app::AlsaSequencerEnumerator native;
    Corvane::InMemoryMidiPortBackend juce;
    FakeDeviceManager manager;
    DiagnosticsReport report(native, juce, manager);

    LogCapture capture;
    const auto endpoints = report.enumerateNativeMidi();
    EXPECT_TRUE(endpoints.inputs.empty() && endpoints.outputs.empty());
    const auto lines = linesOf(capture);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("W ALSA sequencer not available (/dev/snd/seq cannot be opened: "))
        << lines[0];
}

// Direction 0 prints SENT and 1 prints RECV. The port name is quoted as it is, inner quotes
// included. Size 0 leaves data empty, and past 64 bytes only the first 64 are shown, followed by
// the total.
TEST(DiagnosticsReport, TrafficLinesShowAtMostSixtyFourBytes)
{
    const std::vector<uint8_t> bytes(65, 0xAB);
    const auto line = [&](int32_t direction, std::size_t size) {
        return app::trafficLine({direction, "Port \"1\"", bytes.data(), size});
    };
    std::string sixtyFour;
    // This builds 64 "AB" entries joined by single spaces, with no leading space.
    for (int i = 0; i < 64; ++i)
        sixtyFour += i ? " AB" : "AB";
    EXPECT_EQ(line(0, 0), R"([SENT] port="Port "1"" size=0 data=)");
    EXPECT_EQ(line(1, 2), R"([RECV] port="Port "1"" size=2 data=AB AB)");
    EXPECT_EQ(line(1, 64), R"([RECV] port="Port "1"" size=64 data=)" + sixtyFour);
    EXPECT_EQ(line(0, 65), R"([SENT] port="Port "1"" size=65 data=)" + sixtyFour + " ... (65 bytes total)");
}

// The script gives 1, 1, 3 and 1 devices over four looks. Only the rises to 1 and to 3 are logged,
// and the final list holds all three devices, so the last look's drop neither logs nor shrinks the
// result. Four looks, each passing one request each way, give 4 sent and 4 received.
TEST(DiagnosticsReport, DiscoveryKeepsTheLargestListCountsTrafficAndAsksEveryDevice)
{
    FakeNativeMidi native;
    Corvane::InMemoryMidiPortBackend juce;
    ScriptedManager manager;
    auto answering = std::make_shared<Corvane::ProgrammableDevice>();
    answering->ops.SerialNumber.returns("00000042");
    answering->ops.ModelNumber.returns("Box 4");
    auto silent = std::make_shared<Corvane::ProgrammableDevice>();
    silent->ops.SerialNumber.late(10s);
    silent->ops.ModelNumber.late(10s);
    auto failing = std::make_shared<Corvane::ProgrammableDevice>();
    failing->ops.SerialNumber.throwsAtCall(std::runtime_error("port gone"));
    failing->ops.ModelNumber.throws(std::runtime_error("no answer"));
    // The ids are picked so that the final list, printed in hex, comes out as 0x3, 0x1f, then
    // 0x4000000000002.
    const ScriptedManager::DeviceMap one{{0x1f, answering}};
    const ScriptedManager::DeviceMap three{{0x1f, answering}, {0x4000000000002, silent}, {0x3, failing}};
    manager.script = {one, one, three, one};
    DiagnosticsReport report(native, juce, manager);

    LogCapture capture;
    report.runDeviceDiscovery(2000);
    const auto lines = linesOf(capture);

    // Discovery resets the manager exactly once and reads all four scripted maps.
    EXPECT_EQ(manager.resets, 1);
    EXPECT_EQ(manager.looks, 4u);
    const std::vector<std::string> head{
        "I Starting libcorvane device discovery (timeout=2000ms)...",
        "I [SENT] port=\"Port A\" size=3 data=F0 7E F7",
        "I [RECV] port=\"Port A\" size=3 data=F0 7E F7",
        "I Device count changed to 1 at 500ms",
    };
    // The first look's traffic is logged before the first count line. The last eleven lines are
    // the summary and the per-device answers.
    ASSERT_GE(lines.size(), 16u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), head);
    EXPECT_EQ(capture.count(info, "Device count changed to"), 2);
    EXPECT_TRUE(capture.contains(info, "Device count changed to 3 at 1500ms"));
    EXPECT_TRUE(capture.contains(info, "Discovery completed in "));
    const std::vector<std::string> tail{
        "I SysEx traffic: 4 sent, 4 received",
        "I Devices discovered: 3",
        "I   Device 0x3",
        "W     Serial: (failed: port gone)",
        "W     Model: (failed: no answer)",
        "I   Device 0x1f",
        "I     Serial: 00000042",
        "I     Model: Box 4",
        "I   Device 0x4000000000002",
        "W     Serial: (timed out)",
        "W     Model: (timed out)",
    };
    // The silent device's 10s delays appear as timeouts, and each failing read shows its exception
    // text.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 11, lines.end()), tail);

    // The run ends with the empty callback; a library thread still inside
    // the run's callback afterwards counts into counters that still exist.
    ASSERT_GE(manager.callbacks.size(), 2u);
    EXPECT_FALSE(manager.callbacks.back());
    static const uint8_t late[] = {0xF0, 0xF7};
    manager.callbacks.front()({1, "Port B", late, sizeof late});
    EXPECT_TRUE(capture.contains(info, "[RECV] port=\"Port B\" size=2 data=F0 F7"));
}

TEST(DiagnosticSnapshot, SnapshotsOfOneSecondNeverOverwriteEachOther)
{
    TemporaryFolder folder;
    folder.write("output.log", "first");
    // Every save uses the same second, so the paths must differ only by a numbered suffix.
    const std::time_t when = 1'800'000'000;
    const std::string log = folder.file("output.log");

    const auto first = app::saveDiagnosticSnapshot(log, when);
    folder.write("output.log", "second");
    const auto second = app::saveDiagnosticSnapshot(log, when);
    const auto third = app::saveDiagnosticSnapshot(log, when);

    const std::string name = app::snapshotName(log, when);
    EXPECT_TRUE(name.starts_with(folder.path + "/output_")) << name;
    // After the folder and its slash the name is 26 characters: "output_" and ".log" take 11,
    // leaving 15 between them.
    EXPECT_TRUE(name.ends_with(".log") && name.size() == folder.path.size() + 1 + 26) << name;
    EXPECT_EQ(first.outcome, app::DiagnosticSnapshot::Outcome::saved);
    EXPECT_EQ(first.path, name);
    EXPECT_EQ(second.path, name.substr(0, name.size() - 4) + "-2.log");
    EXPECT_EQ(third.path, name.substr(0, name.size() - 4) + "-3.log");
    EXPECT_EQ(textOf(first.path), "first");
    EXPECT_EQ(textOf(second.path), "second");
    // The third snapshot copies the log as it stands at that moment, which is the second text.
    EXPECT_EQ(textOf(third.path), "second");

    // A log that does not exist gives a failed outcome, and no file is left at the returned path.
    const auto missing = app::saveDiagnosticSnapshot(folder.file("absent/output.log"), when);
    EXPECT_EQ(missing.outcome, app::DiagnosticSnapshot::Outcome::failed);
    EXPECT_FALSE(std::filesystem::exists(missing.path));
}
