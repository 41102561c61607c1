// 1,000 sequential calls page -> program -> page through the real web view,
// the helper module and the message gate, beside the same loop in script
// alone (a callback run from a resolved promise) as the floor, in the same
// run. The medians are measured inside the page with performance.now(); the
// times are the whole loop's. The program answers every call at once on its
// UI thread.
#include "BenchFloor.h"

#include "helper/WebViewHarness.h"

#include "api/ProcessMessages.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
constexpr int callCount = 1000;
constexpr std::chrono::seconds benchDeadline{120};

const char* const loops = R"(<!doctype html><script>
var done = null;
function measure(call) {
  var times = [], i = 0;
  done = null;
  function next() {
    if (i === 1000) { times.sort(function (a, b) { return a - b; });
      done = {median: times[500] * 1000, p99: times[989] * 1000}; return; }
    var started = performance.now();
    call(function () { times.push(performance.now() - started); ++i; next(); });
  }
  next();
}
function throughProgram() { measure(function (cb) { libCorvane.GetDevices(null, cb); }); }
function scriptAlone() { measure(function (cb) { Promise.resolve().then(cb); }); }
</script>)";

WebViewHarness& harness()
{
    static WebViewHarness* h = [] {
        auto* made = new WebViewHarness({{UiOrigin::origin() + "/bench.html", loops}}, false);
        if (made->error().empty())
        {
            made->recorder->onMessage = [made](CefRefPtr<CefProcessMessage> message) {
                if (message->GetName().ToString() == ProcessMessages::GetDevices)
                    made->send(ProcessMessages::makeFunctionReturn(*message));
            };
            made->load(UiOrigin::origin() + "/bench.html");
        }
        return made;
    }();
    return *h;
}

// Runs one loop of 1,000 calls in the page; false when it did not finish.
bool runOnce(WebViewHarness& h, const char* start)
{
    h.evalJson(std::string(start) + "(); 0");
    return h.waitFor([&] { return h.evalJson("done !== null") == "true"; }, benchDeadline);
}

// The calls through the program, with the same loop in script alone run
// first as the floor; both figures are the whole loop's time.
void PageProgramPage(benchmark::State& state)
{
    auto& h = harness();
    if (!h.error().empty())
    {
        state.SkipWithError(h.error().c_str());
        return;
    }
    const auto floorStart = BenchFloor::Clock::now();
    if (!runOnce(h, "scriptAlone"))
    {
        state.SkipWithError("the loop in script alone did not finish");
        return;
    }
    const double floor = std::chrono::duration<double>(BenchFloor::Clock::now() - floorStart).count();
    const double floorMedian = std::atof(h.evalJson("done.median").c_str());
    for (auto _ : state)
    {
        if (!runOnce(h, "throughProgram"))
        {
            state.SkipWithError("the loop did not finish");
            return;
        }
    }
    state.counters["median_us"] = std::atof(h.evalJson("done.median").c_str());
    state.counters["median_us_floor"] = floorMedian;
    state.counters["p99_us"] = std::atof(h.evalJson("done.p99").c_str());
    state.counters["calls"] = callCount;
    BenchFloor::setFloor(state, floor);
}
BENCHMARK(PageProgramPage)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
