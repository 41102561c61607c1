// A page's call to a simulated interface and back, through the real browser
// (a web view on an X server of the bench's own, the helper module in its
// web process), the client, the call task and the operation tables to a
// second-generation device on an in-memory USB port: a cached read
// (GetProductName, answered from the device's cache) and an uncached one
// (GetDevName, a request to the interface every time). The page times its
// own calls; the median and the 99th percentile are reported in
// microseconds. WebKit coarsens the page's clock to a millisecond, so each
// sample is the mean of a batch of callsPerSample calls in a row.

#include "app/BrowserApp.h"
#include "app/BrowserList.h"
#include "app/CrashReporter.h"
#include "device/transport/manager/DeviceManager.h"
#include "device/transport/manager/MidiPortBackendInMemory.h"
#include "platform/cef/webkit/CefBrowserHost.h"
#include "tests/helper/XvfbDisplay.h"
#include "tests/support/MdnsLoopback.h"
#include "tools/sim/SimPortLink.h"
#include "tools/sim/SimulatedInterface.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

namespace
{

constexpr int callsPerKind = 2000;
constexpr int callsPerSample = 10;
// The whole run must be over by then, or it counts as failed.
constexpr guint runDeadlineMs = 180000;

const char* benchPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>bench</title></head><body><h1>page call bench</h1><script>
const call = (name, identity) => new Promise(resolve => libCorvane[name](identity, (...r) => resolve(r)));
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
async function measure(name, identity) {
  const times = [];
  for (let i = 0; i < @CALLS@; i += @BATCH@) {
    const started = performance.now();
    for (let j = 0; j < @BATCH@; ++j) {
      const result = await call(name, identity);
      if (result.length !== 1) { libCorvane.LogBreadcrumb("bench", "failed " + name); return; }
    }
    times.push((performance.now() - started) / @BATCH@);
  }
  times.sort((a, b) => a - b);
  const at = q => times[Math.min(times.length - 1, Math.floor(times.length * q))] * 1000;
  libCorvane.LogBreadcrumb("bench", name + " " + at(0.5) + " " + at(0.99));
}
async function main() {
  let device;
  while (!device) {
    libCorvane.ScanDevices();
    const [list] = await call("GetDevices", null);
    device = (list || [])[0];
    if (!device) await sleep(200);
  }
  await measure("GetProductName", device);
  await measure("GetDevName", device);
  window.close();
}
main();
</script></body></html>
)";

// Takes the page's "bench" breadcrumbs: "<operation> <median> <p99>".
class ResultReporter : public app::CrashReporter
{
public:
    void start(const Options&) override {}
    void addBreadcrumb(const std::string&, const std::string& message, const std::string& category) override
    {
        if (category != "bench")
            return;
        std::lock_guard guard(mutex);
        lines.push_back(message);
    }
    void captureMessage(const std::string&, const std::string&, const std::string&,
                        const std::map<std::string, std::string>&) override
    {
    }
    void close() override {}

    std::mutex mutex;
    std::vector<std::string> lines;
};

gboolean giveUp(gpointer)
{
    app::requestQuit();
    return G_SOURCE_REMOVE;
}

void BM_PageCallToSimulatedInterface(benchmark::State& state)
{
    XvfbDisplay display;
    if (display.name().empty())
    {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");

    const auto folder = std::filesystem::temp_directory_path() / ("lumaret-page-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "ui");
    std::string page = benchPage;
    for (const auto& [placeholder, value] : {std::pair{std::string("@CALLS@"), callsPerKind},
                                              std::pair{std::string("@BATCH@"), callsPerSample}})
        for (std::size_t at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder))
            page.replace(at, placeholder.size(), std::to_string(value));
    std::ofstream(folder / "ui" / "index.html") << page;

    Corvane::Sim::SimulatedInterface sim;
    Corvane::Sim::speakOnlyGeneration(sim, 2);
    auto ports = std::make_shared<Corvane::InMemoryMidiPortBackend>();
    Corvane::Sim::SimPortLink link(sim, ports->addPort("Bench USB", "bench-usb"));
    Corvane::DeviceManagerOptions options;
    options.portScanPeriod = std::chrono::milliseconds(50);
    options.firmwareDirectory = (folder / "firmware").string();
    // Multicast DNS stays on loopback, on a group port of the bench's own.
    const MdnsTest::LoopbackGroup group;
    options.mdns = MdnsTest::loopbackSettings(group);
    auto manager = std::make_shared<Corvane::DeviceManager>(ports, Corvane::makeStandardDeviceFactory(), options);

    auto reporter = std::make_shared<ResultReporter>();
    app::installCrashReporter(reporter);

    for (auto _ : state)
    {
        app::BrowserApp::Options appOptions;
        appOptions.deviceManager = [manager] { return manager; };
        appOptions.resourceFolder = (folder / "ui").string();
        appOptions.windowStateFile = (folder / "window_state.txt").string();
        auto application = std::make_shared<app::BrowserApp>(appOptions);
        app::BrowserList browsers;
        CefSettings settings;
        settings.browser_subprocess_path = LUMARET_HELPER_MODULE_DIR;
        if (!CefInitialize(CefMainArgs{}, settings, application))
        {
            state.SkipWithError("the browser did not start");
            break;
        }
        g_timeout_add(runDeadlineMs, giveUp, nullptr);
        CefRunMessageLoop();
        CefShutdown();
    }

    app::installCrashReporter(nullptr);
    std::filesystem::remove_all(folder);
    std::lock_guard guard(reporter->mutex);
    for (const std::string& line : reporter->lines)
    {
        char name[64] = {};
        double median = 0;
        double p99 = 0;
        if (std::sscanf(line.c_str(), "%63s %lf %lf", name, &median, &p99) != 3)
        {
            state.SkipWithError(line.c_str());
            return;
        }
        const std::string kind = std::string(name) == "GetProductName" ? "cached" : "uncached";
        state.counters[kind + "_median_us"] = median;
        state.counters[kind + "_p99_us"] = p99;
    }
    if (reporter->lines.size() != 2)
        state.SkipWithError("the page did not report both kinds of read");
}

} // namespace

BENCHMARK(BM_PageCallToSimulatedInterface)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
