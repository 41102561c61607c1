// The real program, started as the user starts it, on an X server of the
// test's own: start-up and shut-down, and the page's calls carried through
// the renderer, the client, the registry, the call task and the operation
// tables to simulated interfaces on the loopback network and back.

#include "AppTestSupport.h"
#include "ProgramHarness.h"
#include "helper/XvfbDisplay.h"

#include "tools/sim/SimNetworkPresence.h"
#include "tools/sim/SimulatedInterface.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace AppTest;
using namespace std::chrono_literals;
using Corvane::Sim::SimBehaviour;
using Corvane::Sim::SimNetworkPresence;
using Corvane::Sim::SimNetworkSettings;
using Corvane::Sim::SimState;
using Corvane::Sim::SimulatedInterface;

namespace
{

// Starting the program and its web process, finding interfaces by multicast
// DNS and opening their sessions; generous, since a busy machine can slow
// the start of a sanitized program and its web process to a minute.
constexpr auto discoveryDeadline = 150s;
// One step of the page: a few device calls of up to half a second each.
constexpr auto stepDeadline = 30s;
// A painted page (text, a coloured box, a background) has more colours than
// an empty screen or a blank window.
constexpr std::size_t minimumColours = 8;

class Program : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        std::filesystem::create_directories(ui);
    }

    std::string supportFolder() const { return data.path + "/Lumaret X"; }
    std::string logPath() const { return supportFolder() + "/output.log"; }

    // more: "NAME=value" entries beside the usual ones.
    std::unique_ptr<ProgramRun> start(std::vector<std::string> more = {}, const ProgramRun::Output& output = {})
    {
        std::vector<std::string> environment{
            "DISPLAY=" + display.name(),
            "WAYLAND_DISPLAY=",
            "XDG_DATA_HOME=" + data.path,
            "LUMARET_UI_DIR=" + ui,
            std::string("LUMARET_HELPER_DIR=") + LUMARET_HELPER_MODULE_DIR,
            "LUMARET_MDNS_INTERFACES=127.0.0.1",
            std::string("LSAN_OPTIONS=suppressions=") + LUMARET_LSAN_SUPPRESSIONS,
            // WebKit's web process inherits this environment;
            // LeakSanitizer cannot run inside its sandbox and
            // leaves it spinning after the program ends.
            "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1",
        };
        environment.insert(environment.end(), more.begin(), more.end());
        return std::make_unique<ProgramRun>(LUMARET_PROGRAM, environment, output);
    }

    // "e2e: <step> " is followed by the step's JSON value on that line.
    std::string stepValue(const std::string& step)
    {
        const std::string marker = "[CRUMB] [INFO] e2e: " + step + " ";
        if (!waitForText(logPath(), marker, stepDeadline))
            return "<missing>";
        const std::string text = fileText(logPath());
        const std::size_t start = text.find(marker) + marker.size();
        return text.substr(start, text.find('\n', start) - start);
    }

    XvfbDisplay display;
    TemporaryFolder data;
    std::string ui = data.path + "/ui";
};

} // namespace

TEST_F(Program, StartsLogsAndEndsCleanlyOnSigterm)
{
    for (int run = 0; run < 2; ++run)
    {
        if (run == 1)
            std::filesystem::copy_file(logPath(), logPath() + ".first");
        auto program = start();
        ASSERT_GT(program->id(), 0);
        // The second run starts its log afresh.
        const auto until = std::chrono::steady_clock::now() + programStartDeadline;
        while (run == 1 && fileText(logPath()).find("shutting down") != std::string::npos &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(logPollInterval);
        // Without a web UI the window shows a notice, and the log says where it looked.
        ASSERT_TRUE(waitForText(logPath(), "No web user interface in " + ui, programStartDeadline, program.get()))
            << fileText(logPath());
        // Give the window and its web process time to come up.
        std::this_thread::sleep_for(2s);
        const auto children = descendantsOf(program->id());
        EXPECT_EQ(program->stop(SIGTERM), 0) << fileText(logPath());
        const auto goneBy = std::chrono::steady_clock::now() + childrenGoneDeadline;
        for (const pid_t child : children)
        {
            while (!processGone(child) && std::chrono::steady_clock::now() < goneBy)
                std::this_thread::sleep_for(logPollInterval);
            EXPECT_TRUE(processGone(child)) << "process " << child << " outlived the program";
        }
    }
    const std::string log = fileText(logPath());
    EXPECT_NE(fileText(logPath() + ".first").find("Lumaret X shutting down"), std::string::npos);
    // The log is truncated at every start: one run's lines only.
    EXPECT_EQ(log.find("[APP] [INFO] Lumaret X starting"), log.rfind("[APP] [INFO] Lumaret X starting"));
    EXPECT_NE(log.find("[APP] [INFO] Version: 2.6.0 (20261005)"), std::string::npos) << log;
    EXPECT_NE(log.find("Lumaret X shutting down"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(supportFolder() + "/window_state.txt"));
}

TEST_F(Program, LogGoesToTheGivenStandardOutputWhenTheLogFileCannotBeOpened)
{
    // A folder where the log file should be: opening it fails for anyone,
    // also for a test run as root.
    std::filesystem::create_directories(logPath());
    const std::string given = data.path + "/given-stdout.txt";
    const std::string errors = data.path + "/given-stderr.txt";
    auto program = start({}, {given, errors});
    ASSERT_TRUE(waitForText(given, "No web user interface in " + ui, programStartDeadline, program.get()))
        << fileText(given) << fileText(errors);
    EXPECT_EQ(program->stop(SIGTERM), 0) << fileText(given);
    const std::string log = fileText(given);
    EXPECT_NE(log.find("[APP] [INFO] Lumaret X starting"), std::string::npos) << log;
    EXPECT_NE(log.find("Lumaret X shutting down"), std::string::npos) << log;
    const std::string reason =
        "The log file " + logPath() + " cannot be opened (Is a directory); the log goes to standard output\n";
    const std::string said = fileText(errors);
    EXPECT_NE(said.find(reason), std::string::npos) << said;
    EXPECT_EQ(said.find(reason), said.rfind(reason)) << said;
    EXPECT_TRUE(std::filesystem::is_directory(logPath()));
}

TEST_F(Program, NativeCrashLeavesALineInTheLogAndACrashReport)
{
    auto program = start();
    ASSERT_TRUE(waitForText(logPath(), "No web user interface in " + ui, programStartDeadline, program.get()))
        << fileText(logPath());
    // AddressSanitizer's own SEGV handler (handle_segv=1, its default) lets
    // the program install its own, so the sanitized program takes the same
    // path as the plain one.
    const auto status = program->signalAndWait(SIGSEGV);
    ASSERT_TRUE(status.has_value()) << fileText(logPath());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV) << *status;

    const std::string log = fileText(logPath());
    const std::string marker = "[APP] [ERROR] LumaretX@2.6.0+20261005 crashed with signal SIGSEGV (segmentation fault); "
                               "crash report ";
    const std::size_t at = log.find(marker);
    ASSERT_NE(at, std::string::npos) << log;
    const std::size_t pathStart = at + marker.size();
    const std::string report = log.substr(pathStart, log.find("; backtrace:\n", pathStart) - pathStart);
    EXPECT_TRUE(report.starts_with(supportFolder() + "/crash-reports/crash-")) << report;
    // The backtrace follows, one frame a line, naming the program.
    EXPECT_NE(log.find("lumaret-x", pathStart), std::string::npos) << log;
    const std::string saved = fileText(report);
    EXPECT_NE(saved.find(marker + report + "; backtrace:\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("lumaret-x"), std::string::npos) << saved;
}

TEST_F(Program, PageCallsReachSimulatedInterfacesOfBothGenerations)
{
    // Serial numbers of this run only, so that interfaces other tests put on
    // the loopback network are never taken for these; the page knows each
    // device by its serial number text (eight hex digits).
    const std::string tag = std::to_string(::getpid());
    SimulatedInterface gen2, gen1, silent;
    const uint64_t serialBase = (static_cast<uint64_t>(::getpid()) & 0xFFFFF) << 4;
    std::vector<std::pair<std::string, std::string>> placeholders;
    const auto name = [&](SimulatedInterface& sim, const std::string& placeholder, const std::string& model,
                          uint64_t serial) {
        sim.withState([&](SimState& state) {
            state.modelText = model + " " + tag;
            state.serialNo = serial;
        });
        char text[16];
        std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(serial));
        placeholders.emplace_back(placeholder, text);
    };
    name(gen2, "@GEN2@", "E2E Two", serialBase + 1);
    name(gen1, "@GEN1@", "E2E One", serialBase + 2);
    name(silent, "@SILENT@", "E2E Silent", serialBase + 3);

    std::string page = fileText(std::string(LUMARET_TEST_UI_DIR) + "/index.html");
    for (const auto& [placeholder, serial] : placeholders)
        page.replace(page.find(placeholder), placeholder.size(), serial);
    std::ofstream(ui + "/index.html") << page;

    SimNetworkSettings second;
    SimNetworkSettings first;
    first.generation = 1;
    auto presenceTwo = SimNetworkPresence::startOnFreeLoopbackAddress(gen2, second);
    auto presenceOne = SimNetworkPresence::startOnFreeLoopbackAddress(gen1, first);
    auto presenceSilent = SimNetworkPresence::startOnFreeLoopbackAddress(silent, second);

    auto program = start();
    ASSERT_TRUE(waitForText(logPath(), "e2e: devices ", discoveryDeadline, program.get())) << fileText(logPath());
    EXPECT_EQ(stepValue("devices"), R"(["gen1","gen2","silent"])");
    EXPECT_EQ(stepValue("connected"), "[true]");
    EXPECT_EQ(stepValue("gen2-read"), R"(["Sim"])");
    EXPECT_EQ(stepValue("gen2-write"), "[true]");
    EXPECT_EQ(stepValue("gen2-reread"), R"(["Renamed gen2"])");
    EXPECT_EQ(stepValue("gen1-read"), R"(["Sim"])");
    EXPECT_EQ(stepValue("gen1-write"), "[true]");
    EXPECT_EQ(stepValue("gen1-reread"), R"(["Renamed gen1"])");
    EXPECT_EQ(gen2.snapshot().deviceName, "Renamed gen2");
    EXPECT_EQ(gen1.snapshot().deviceName, "Renamed gen1");
    EXPECT_EQ(stepValue("unknown"), "[]");
    EXPECT_EQ(stepValue("invalid"), "[]");
    const std::string log = fileText(logPath());
    EXPECT_NE(log.find("[APP] [WARN] No device for GetDevName (nobody, 0)"), std::string::npos);
    EXPECT_NE(log.find("[APP] [WARN] Invalid Device Product/Serial dictionary"), std::string::npos);

    // A device that does not answer: the page's callback runs without a value.
    ASSERT_EQ(stepValue("ready-for-silent"), "true");
    silent.setBehaviour(SimBehaviour::silent());
    std::ofstream(ui + "/silent.js") << "// go\n";
    EXPECT_EQ(stepValue("silent"), R"({"results":[],"waited":true})");

    // A reload while reads wait: the old page's queued read is never sent,
    // its write is.
    ASSERT_EQ(stepValue("ready-for-stale"), "true");
    const std::size_t gen1Requests = gen1.requestCount();
    std::ofstream(ui + "/stale.js") << "// go\n";
    EXPECT_EQ(stepValue("reloaded"), "true");
    EXPECT_EQ(stepValue("done"), "true");
    EXPECT_EQ(gen1.requestCount(), gen1Requests);
    EXPECT_EQ(gen2.snapshot().deviceName, "After reload");

    // The window shows the page: a picture of it is kept beside the test. A
    // busy machine may still be painting the reloaded page; look again.
    const std::string picture = std::string(LUMARET_TEST_ARTIFACT_DIR) + "/program-window.ppm";
    std::size_t colours = 0;
    const auto paintedBy = std::chrono::steady_clock::now() + stepDeadline;
    while ((colours = saveScreenshot(display.name(), picture)) <= minimumColours &&
           std::chrono::steady_clock::now() < paintedBy)
        std::this_thread::sleep_for(500ms);
    EXPECT_GT(colours, minimumColours) << picture;

    EXPECT_EQ(program->stop(SIGTERM), 0) << fileText(logPath());
}

TEST_F(Program, DiagnosticsReportFromThePageKeepsASnapshotAndAnswers)
{
    const std::string tag = std::to_string(::getpid());
    SimulatedInterface gen2, gen1;
    const uint64_t serialBase = ((static_cast<uint64_t>(::getpid()) & 0xFFFFF) << 4) + 8;
    std::string page = fileText(std::string(LUMARET_TEST_UI_DIR) + "/diagnostics.html");
    std::vector<std::string> serials;
    for (auto [sim, placeholder, model, serial] :
         {std::tuple{&gen2, "@GEN2@", "Diag Two", serialBase + 1}, std::tuple{&gen1, "@GEN1@", "Diag One", serialBase + 2}})
    {
        sim->withState([&](SimState& state) {
            state.modelText = std::string(model) + " " + tag;
            state.serialNo = serial;
        });
        char text[16];
        std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(serial));
        serials.push_back(text);
        page.replace(page.find(placeholder), std::string(placeholder).size(), text);
    }
    std::ofstream(ui + "/index.html") << page;
    SimNetworkSettings first;
    first.generation = 1;
    auto presenceTwo = SimNetworkPresence::startOnFreeLoopbackAddress(gen2, SimNetworkSettings{});
    auto presenceOne = SimNetworkPresence::startOnFreeLoopbackAddress(gen1, first);

    // No session bus: the snapshot cannot be shown, and the report goes on.
    auto program = start({"DBUS_SESSION_BUS_ADDRESS=unix:path=" + data.path + "/no-bus"});
    ASSERT_TRUE(waitForText(logPath(), "e2e: diagnostics ", discoveryDeadline, program.get())) << fileText(logPath());
    const std::string answer = stepValue("diagnostics");
    const std::string prefix = "[\"" + supportFolder() + "/output_";
    ASSERT_TRUE(answer.starts_with(prefix) && answer.ends_with(".log\"]")) << answer;
    const std::string snapshotPath = answer.substr(2, answer.size() - 4);
    EXPECT_EQ(stepValue("after"), R"(["gen1","gen2"])");

    const std::string snapshot = fileText(snapshotPath);
    const std::vector<std::string> expected{
        "[DIAG] [INFO] Lumaret X diagnostic report",
        "[DIAG] [INFO] ========== Native MIDI Enumeration ==========",
        "[DIAG] [INFO] ========== JUCE MIDI Enumeration & Comparison ==========",
        "[LIB] [INFO] JUCE MIDI inputs: ",
        "[LIB] [INFO] --- Comparison: Native vs JUCE ---",
        "[LIB] [INFO] Driver enumeration is not applicable on Linux.",
        "[LIB] [INFO] Starting libcorvane device discovery (timeout=5000ms)...",
        "[LIB] [INFO] [RECV] port=\"rtp-direct\"",
        "[LIB] [INFO] Discovery completed in ",
        "[LIB] [INFO]     Serial: " + serials[0],
        "[LIB] [INFO]     Model: Diag Two " + tag,
        "[LIB] [INFO]     Serial: " + serials[1],
        "[DIAG] [INFO] --- Summary --- Native: ",
    };
    for (const std::string& line : expected)
        EXPECT_NE(snapshot.find(line), std::string::npos) << line << "\n" << snapshot;
    // Both answered (the first generation's model text is its product's).
    // Other simulated interfaces on this machine's loopback may be listed
    // too, so only the lines under this test's own serial numbers count.
    const std::string modelLine = "[LIB] [INFO]     Model: ";
    for (const std::string& serial : serials)
    {
        const std::string serialLine = "[LIB] [INFO]     Serial: " + serial + "\n";
        const std::size_t at = snapshot.find(serialLine);
        ASSERT_NE(at, std::string::npos) << serial << "\n" << snapshot;
        EXPECT_EQ(snapshot.find(serialLine, at + 1), std::string::npos) << serial << " listed twice\n" << snapshot;
        // Its model line follows before the next device's lines begin.
        const std::size_t model = snapshot.find(modelLine, at);
        EXPECT_TRUE(model != std::string::npos && model < snapshot.find("[LIB] [INFO]   Device 0x", at))
            << serial << " has no model\n" << snapshot;
    }
    // The native listing, or on a machine without a sequencer its one line.
    EXPECT_TRUE(snapshot.find("[LIB] [INFO] ALSA sequencer sources (inputs): ") != std::string::npos ||
                snapshot.find("[LIB] [WARN] ALSA sequencer not available (") != std::string::npos)
        << snapshot;
    const std::size_t traffic = snapshot.find("[LIB] [INFO] SysEx traffic: ");
    ASSERT_NE(traffic, std::string::npos) << snapshot;
    const std::string trafficLine = snapshot.substr(traffic, snapshot.find('\n', traffic) - traffic);
    EXPECT_TRUE(trafficLine.ends_with(" received") && !trafficLine.ends_with(" 0 received")) << trafficLine;

    const std::string log = fileText(logPath());
    EXPECT_NE(log.find("[DIAG] [INFO] Diagnostic snapshot saved to " + snapshotPath), std::string::npos) << log;
    EXPECT_NE(log.find("[APP] [WARN] Could not show " + snapshotPath + " in the file manager: "), std::string::npos)
        << log;
    EXPECT_EQ(program->stop(SIGTERM), 0) << log;
}
