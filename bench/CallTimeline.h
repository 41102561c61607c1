#pragma once

// When each call from a page reaches the UI process and when its answer
// leaves, on the steady clock (the page's own clock is coarsened to a
// millisecond by WebKit, far too coarse for a call that takes a fraction
// of one). Arrival is taken by an emission hook on the view's
// "user-message-received", which runs before any handler, so it is the
// moment the main loop dispatched the message and nothing of ours has run
// yet. With calls made one after another, the time from one arrival to the
// next is one whole call: the answer going out, the page's callback, the
// next call coming in.

#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

class CallTimeline
{
public:
    using Clock = std::chrono::steady_clock;

    explicit CallTimeline(WebKitWebView* watched)
        : view(watched), signal(g_signal_lookup("user-message-received", WEBKIT_TYPE_WEB_VIEW)),
          hook(g_signal_add_emission_hook(signal, 0, onEmission, this, nullptr))
    {
    }
    ~CallTimeline() { g_signal_remove_emission_hook(signal, hook); }

    CallTimeline(const CallTimeline&) = delete;
    CallTimeline& operator=(const CallTimeline&) = delete;

    // The program's handler has the call (after the layer's conversion and
    // checks), and the answer has been handed to WebKit.
    void handled() { handledAt.push_back(Clock::now()); }
    void replied() { repliedAt.push_back(Clock::now()); }

    std::size_t calls() const { return arrivedAt.size(); }
    void clear()
    {
        arrivedAt.clear();
        handledAt.clear();
        repliedAt.clear();
    }

    // Microseconds of each span, one sample per call, added to the lists.
    struct Samples
    {
        std::vector<double> wholeCall;     // arrival to the next arrival
        std::vector<double> toHandler;     // arrival to the program's handler
        std::vector<double> inUiProcess;   // arrival to the answer handed to WebKit
        std::vector<double> awayFromUi;    // answer handed over to the next arrival
    };

    void addTo(Samples& samples) const
    {
        const bool complete = handledAt.size() == arrivedAt.size() && repliedAt.size() == arrivedAt.size();
        for (std::size_t i = 0; i + 1 < arrivedAt.size(); ++i)
        {
            samples.wholeCall.push_back(micros(arrivedAt[i + 1] - arrivedAt[i]));
            if (!complete)
                continue;
            samples.toHandler.push_back(micros(handledAt[i] - arrivedAt[i]));
            samples.inUiProcess.push_back(micros(repliedAt[i] - arrivedAt[i]));
            samples.awayFromUi.push_back(micros(arrivedAt[i + 1] - repliedAt[i]));
        }
    }

    // The value at quantile q (0..1) of samples; 0 when there are none.
    static double quantile(std::vector<double> samples, double q)
    {
        if (samples.empty())
            return 0;
        auto at = samples.begin() + static_cast<std::ptrdiff_t>(q * static_cast<double>(samples.size() - 1));
        std::nth_element(samples.begin(), at, samples.end());
        return *at;
    }

private:
    static double micros(Clock::duration span) { return std::chrono::duration<double, std::micro>(span).count(); }

    static gboolean onEmission(GSignalInvocationHint*, guint count, const GValue* values, gpointer data)
    {
        auto* self = static_cast<CallTimeline*>(data);
        if (count > 0 && g_value_get_object(&values[0]) == self->view)
            self->arrivedAt.push_back(Clock::now());
        return TRUE; // stay hooked
    }

    WebKitWebView* view;
    guint signal;
    gulong hook;
    std::vector<Clock::time_point> arrivedAt;
    std::vector<Clock::time_point> handledAt;
    std::vector<Clock::time_point> repliedAt;
};
