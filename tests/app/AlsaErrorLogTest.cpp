/*
 * Checks that once routeAlsaErrorsToLog is called, ALSA library errors reach the app log on
 * standard output as WARN lines, one line for each distinct text marked with a repeat note, and
 * that none of them also reaches standard error.
 */
#include "AppTestSupport.h"

#include "app/AlsaErrorLog.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <string>

using namespace AppTest;

TEST(AlsaErrorLog, LibraryErrorsGoToTheLogOncePerText)
{
    app::routeAlsaErrorsToLog();
    // A sequencer name the library does not know is reported the same way
    // on every machine, with or without a sequencer device.
    const auto open = [](const char* name) {
        // The handle is closed only if an open unexpectedly succeeds, so the test leaves no
        // sequencer open.
        snd_seq_t* handle = nullptr;
        if (snd_seq_open(&handle, name, SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) >= 0)
            snd_seq_close(handle);
    };
    // Standard error is captured so the last check can prove the library's own handler printed
    // nothing there.
    testing::internal::CaptureStderr();
    const auto lines = stdoutLinesOf([&] {
        // Three rounds over two names yield six errors but only two distinct texts, which is why
        // exactly two log lines are expected.
        for (int scan = 0; scan < 3; ++scan)
        {
            open("lumaret-no-such-sequencer");
            open("lumaret-no-such-sequencer-either");
        }
    });
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(lines.size(), 2u) << errors;
    EXPECT_NE(lines[0].find("] [APP] [WARN] ALSA lib "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Unknown SEQ lumaret-no-such-sequencer (repeats"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Unknown SEQ lumaret-no-such-sequencer-either (repeats"), std::string::npos) << lines[1];
    EXPECT_EQ(errors.find("ALSA lib"), std::string::npos) << errors;
}
