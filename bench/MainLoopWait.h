#pragma once

#include <glib.h>

#include <chrono>

// Runs the main loop of the calling thread until done() holds or the
// deadline passes; true when done() held. The loop sleeps until something
// is dispatched (the deadline is a source of its own), so a message is
// handled the moment it arrives, as in the program's own main loop: a wait
// that polls on a timer would add up to its period to every call it times.
template <typename Done>
bool runMainLoopUntil(Done&& done, std::chrono::milliseconds deadline)
{
    bool expired = false;
    const guint timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(deadline.count()),
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired, nullptr);
    while (!done() && !expired)
        g_main_context_iteration(nullptr, TRUE);
    if (!expired)
        g_source_remove(timer);
    return done();
}
