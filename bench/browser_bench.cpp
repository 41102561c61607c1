// A page's call to the program and back, against its floor, in one run:
// 1,000 sequential GetDevices calls through the real web view, the helper
// module and the message gate (the program answers each at once on its UI
// thread), and 1,000 sequential calls of a bare WebKit extension that only
// echoes a user message (BareEchoView, echo_extension/), on one X server.
// The two loops take turns, round after round, so that whatever else loads
// the machine falls on both alike. Every call is timed in this process on
// the steady clock (CallTimeline); the figure is the median whole call.
#include "BareEchoView.h"
#include "BenchFloor.h"
#include "CallTimeline.h"
#include "MainLoopWait.h"

#include "helper/WebViewHarness.h"

#include "api/ProcessMessages.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr int callCount = 1000;
constexpr int rounds = 5;
constexpr double goalRatio = 2.0;
constexpr std::chrono::seconds loopDeadline{120};

// Both pages run the same loop; only the call differs. One call more than
// counted, so that there are callCount spans from one arrival to the next.
const char* const loop = R"(<!doctype html><script>
var done = false;
function run(n, call) {
  var i = 0;
  done = false;
  (function next() { if (i++ < n) call(next); else done = true; })();
}
</script>)";

std::string startLoop(const char* call)
{
    return "run(" + std::to_string(callCount + 1) + ", " + call + "); 0";
}

// Starts the page's loop and runs the main loop until every call has
// arrived and been answered.
bool runLoop(WebKitWebView* view, CallTimeline& timeline, const char* call)
{
    timeline.clear();
    webkit_web_view_evaluate_javascript(view, startLoop(call).c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    return runMainLoopUntil([&] { return timeline.calls() == callCount + 1; }, loopDeadline);
}

// The 99th percentile and where the median call's time goes, as figures
// with their floors beside them (suffix "" for the program, "_floor" for
// the bare echo).
void setSpans(benchmark::State& state, const std::string& suffix, const CallTimeline::Samples& samples)
{
    state.counters["p99_us" + suffix] = CallTimeline::quantile(samples.wholeCall, 0.99);
    state.counters["to_handler_us" + suffix] = CallTimeline::quantile(samples.toHandler, 0.5);
    state.counters["in_ui_us" + suffix] = CallTimeline::quantile(samples.inUiProcess, 0.5);
    state.counters["away_us" + suffix] = CallTimeline::quantile(samples.awayFromUi, 0.5);
}

void PageProgramPage(benchmark::State& state)
{
    // Both end with this function, skipped or not: the views, their web
    // processes and then the X server (the harness's display).
    WebViewHarness h({{UiOrigin::origin() + "/bench.html", loop}}, false);
    if (!h.error().empty())
    {
        state.SkipWithError(h.error().c_str());
        return;
    }
    CallTimeline program(h.view());
    h.recorder->onMessage = [&](CefRefPtr<CefProcessMessage> message) {
        if (message->GetName().ToString() != ProcessMessages::GetDevices)
            return;
        program.handled();
        h.send(ProcessMessages::makeFunctionReturn(*message));
        program.replied();
    };
    if (!h.load(UiOrigin::origin() + "/bench.html"))
    {
        state.SkipWithError("the page with the script object did not load");
        return;
    }

    BareEchoView bare(LUMARET_ECHO_EXTENSION_DIR);
    CallTimeline floor(bare.view());
    bare.onCall = [&] { floor.handled(); };
    bare.onReplied = [&] { floor.replied(); };
    if (!bare.load(loop))
    {
        state.SkipWithError("the page of the bare echo did not load");
        return;
    }

    CallTimeline::Samples programSamples;
    CallTimeline::Samples floorSamples;
    for (auto _ : state)
    {
        for (int round = 0; round < rounds; ++round)
        {
            if (!runLoop(bare.view(), floor, "echo"))
            {
                state.SkipWithError("the bare echo's loop did not finish (was its extension loaded?)");
                return;
            }
            floor.addTo(floorSamples);
            if (!runLoop(h.view(), program, "function (cb) { libCorvane.GetDevices(null, cb); }"))
            {
                state.SkipWithError("the loop through the program did not finish");
                return;
            }
            program.addTo(programSamples);
        }
        state.SetIterationTime(CallTimeline::quantile(programSamples.wholeCall, 0.5) / 1e6);
    }
    setSpans(state, "", programSamples);
    setSpans(state, "_floor", floorSamples);
    state.counters["calls"] = static_cast<double>(programSamples.wholeCall.size());
    BenchFloor::setFloor(state, CallTimeline::quantile(floorSamples.wholeCall, 0.5) / 1e6);
    BenchFloor::setGoalRatio(state, goalRatio);
}
BENCHMARK(PageProgramPage)->Iterations(1)->Unit(benchmark::kMicrosecond)->UseManualTime();
} // namespace
