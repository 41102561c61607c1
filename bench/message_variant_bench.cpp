// What decoding a received process message costs when a page hands an
// operation a long array: the argument list of 1,000 and of 100,000 entries,
// as a list and as a dictionary argument (a page's arrays arrive as
// dictionaries keyed "0", "1", ...), rebuilt from bytes without trust as
// WebKit hands them over. Decoding runs on the program's UI thread, so the
// long one is held to a time; the ratio of the two shows whether the cost
// grows with the length (100) or faster. The floor is building and dropping
// the same long argument list directly, without any bytes.

#include "BenchFloor.h"

#include "platform/cef/CefDictionaryValue.h"
#include "platform/cef/CefListValue.h"
#include "platform/cef/CefProcessMessage.h"
#include "platform/cef/webkit/MessageVariant.h"

#include <benchmark/benchmark.h>

#include <glib.h>

#include <chrono>
#include <string>

namespace
{

constexpr int shortLength = 1000;
constexpr int longLength = 100000;
// The UI thread stays answering while one page call decodes.
constexpr double longGoalSeconds = 0.05;
// Linear would be the length ratio, 100; the rest is room for caches.
constexpr double lengthRatio = static_cast<double>(longLength) / shortLength;
constexpr double ratioGoal = 150;
// The quadratic decode took seconds a call: a few calls are enough.
constexpr auto measuredSpan = std::chrono::milliseconds(300);
constexpr int leastCalls = 3;

enum Shape
{
    listArgument,
    dictionaryArgument,
};

CefRefPtr<CefProcessMessage> longMessage(Shape shape, int length)
{
    auto message = CefProcessMessage::Create("SetPortRoute");
    if (shape == listArgument)
    {
        auto list = CefListValue::Create();
        for (int i = 0; i < length; ++i)
            list->SetInt(static_cast<std::size_t>(i), 2);
        message->GetArgumentList()->SetList(0, list);
    }
    else
    {
        auto dictionary = CefDictionaryValue::Create();
        for (int i = 0; i < length; ++i)
            dictionary->SetInt(std::to_string(i), 2);
        message->GetArgumentList()->SetDictionary(0, dictionary);
    }
    return message;
}

// The parameters as the receiver gets them: bytes another process sent,
// rebuilt without trust. A reference for the caller to drop.
GVariant* receivedParameters(Shape shape, int length)
{
    GVariant* wire = g_variant_ref_sink(MessageVariant::fromMessage(*longMessage(shape, length), "token"));
    GBytes* bytes = g_variant_get_data_as_bytes(wire);
    g_variant_unref(wire);
    GVariant* parameters = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(sav)"), bytes, FALSE));
    g_bytes_unref(bytes);
    return parameters;
}

// Mean seconds one decoding takes. Every call decodes bytes received anew:
// GLib remembers what it checked of a value, and a message is decoded once.
double decodeSeconds(Shape shape, int length)
{
    GVariant* sent = receivedParameters(shape, length);
    GBytes* bytes = g_variant_get_data_as_bytes(sent);
    g_variant_unref(sent);
    const double seconds = BenchFloor::secondsPerCall(
        [&] {
            GVariant* parameters =
                g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(sav)"), bytes, FALSE));
            CefRefPtr<CefProcessMessage> message;
            std::string token;
            const bool taken = MessageVariant::toMessage("SetPortRoute", parameters, message, token);
            benchmark::DoNotOptimize(message);
            g_variant_unref(parameters);
            return taken;
        },
        measuredSpan, leastCalls);
    g_bytes_unref(bytes);
    return seconds;
}

void BM_DecodeReceivedLongArray(benchmark::State& state)
{
    const auto shape = static_cast<Shape>(state.range(0));
    double shortSeconds = 0;
    double longSeconds = 0;
    for (auto _ : state)
    {
        shortSeconds = decodeSeconds(shape, shortLength);
        longSeconds = decodeSeconds(shape, longLength);
        state.SetIterationTime(longSeconds);
    }
    if (shortSeconds <= 0 || longSeconds <= 0)
    {
        state.SkipWithError("a received message was refused");
        return;
    }
    BenchFloor::setFloor(state, BenchFloor::secondsPerCall(
                                    [&] {
                                        benchmark::DoNotOptimize(longMessage(shape, longLength));
                                        return true;
                                    },
                                    measuredSpan, leastCalls));
    BenchFloor::setGoalSeconds(state, longGoalSeconds);
    state.counters["short_s"] = shortSeconds;
    BenchFloor::setFigure(state, "ratio_100000_to_1000", longSeconds / shortSeconds, lengthRatio, ratioGoal);
    state.SetLabel(shape == listArgument ? "list argument" : "dictionary argument");
}

} // namespace

BENCHMARK(BM_DecodeReceivedLongArray)
    ->Arg(listArgument)
    ->Arg(dictionaryArgument)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
