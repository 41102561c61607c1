#pragma once

// Shutting down is process-wide, as the application needs it at exit: once
// any RTP-MIDI manager of a process has stopped, no session of any manager
// reports its end any more. A test that waits for such a report (a refused
// or ended session, a lost configuration session) therefore needs a process
// in which no manager has stopped yet. ctest runs every test case in a
// process of its own, and scripts/test.sh runs the tests only through ctest.
// Run in one process after other tests (a test binary started by hand), such
// a test is skipped with this reason instead of failing for no visible cause.

#include "device/transport/rtpmidi/RtpMidiDeviceManager.h"

#include <gtest/gtest.h>

#define SKIP_UNLESS_IN_A_PROCESS_OF_ITS_OWN()                                                                   \
    do                                                                                                          \
    {                                                                                                           \
        if (Corvane::RtpMidiDeviceManager::isShuttingDown())                                                    \
            GTEST_SKIP() << "needs a process of its own: a manager has stopped in this process, and shutting "  \
                            "down is process-wide, so sessions no longer report their end (ctest runs each "   \
                            "test in a process of its own)";                                                   \
    } while (false)
