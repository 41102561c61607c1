/*
 * Tests the library's logging path. A LogStream gathers text and, once it is destroyed, delivers
 * one line with its level. Logger::log then either calls the callback set through
 * CorvaneConfig::setLogCallback or, with none set, writes to standard error with a padded level
 * prefix. CapturedLog installs a recording callback for one scope and clears it in its destructor,
 * so tests that read standard error do so outside any capture. ConsoleLogDestination's severity
 * mapping, Logger::with fields and logf are checked through the same capture.
 */
#include "device/sysex/CorvaneConfig.h"
#include "device/sysex/LogStream.h"
#include "device/sysex/Logger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Captures every library line for the life of one test.
class CapturedLog
{
public:
    CapturedLog()
    {
        // Each delivered line is appended under the lock, which take also holds, so a read never
        // overlaps a write from another logging thread.
        CorvaneConfig::setLogCallback([this](int level, const char* text) {
            std::lock_guard<std::mutex> guard(lock);
            lines.emplace_back(level, text);
        });
    }
    // Clearing the callback sends later output back to standard error instead of into a destroyed
    // object.
    ~CapturedLog() { CorvaneConfig::setLogCallback(nullptr); }

    std::vector<std::pair<int, std::string>> take()
    {
        std::lock_guard<std::mutex> guard(lock);
        // Swaps in an empty vector, so each call returns only the lines logged since the previous
        // take.
        return std::exchange(lines, {});
    }

private:
    std::mutex lock;
    std::vector<std::pair<int, std::string>> lines;
};

using Lines = std::vector<std::pair<int, std::string>>;

} // namespace

TEST(LogStreamTest, StripsTrailingLineEndsAndDropsEmptyLines)
{
    struct Case
    {
        std::string written;
        Lines expected;
    };
    // A trailing carriage return and line feeds are stripped, a trailing space is kept, and a line
    // that ends up empty delivers nothing. WARN arrives as level 3.
    const std::vector<Case> cases = {
        {"abc\r\n\n", {{3, "abc"}}},
        {"\n", {}},
        {"abc \n", {{3, "abc "}}},
        {"", {}},
    };
    for (const auto& c : cases)
    {
        // A fresh capture for each case keeps one case's lines out of the next.
        CapturedLog log;
        {
            auto line = LogStream::create(LogLevel::WARN);
            line << c.written;
        }
        EXPECT_EQ(log.take(), c.expected) << "written: " << c.written;
    }
}

TEST(LogStreamTest, AppendsNumbersAndEndlAndTemporaryHolders)
{
    CapturedLog log;
    {
        auto line = LogStream::create(2);
        // std::endl only adds a line end, which is stripped like any other, so one line "id 42 x"
        // results.
        line << "id " << 42 << " x" << std::endl;
    }
    // A temporary stream delivers at the end of this full expression; LogLevel::ERROR arrives as
    // 4.
    LogStream::create(LogLevel::ERROR) << "one-shot " << 7u;
    EXPECT_EQ(log.take(), (Lines{{2, "id 42 x"}, {4, "one-shot 7"}}));
}

TEST(LoggerTest, StandardErrorPrefixesWithoutCallback)
{
    CorvaneConfig::setLogCallback(nullptr);
    testing::internal::CaptureStderr();
    Corvane::Logger::log(3, "x");
    Corvane::Logger::log(5, "silent");
    Corvane::Logger::log(0, "t");
    Corvane::Logger::log(4, "e");
    // Level 5 writes nothing to standard error, while levels 0, 3 and 4 get prefixes padded to one
    // width.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[WARN]   x\n[TRACE]  t\n[ERROR]  e\n");
}

TEST(LoggerTest, CallbackReceivesEveryLevelAndEmptyCallbackRestoresStandardError)
{
    {
        CapturedLog log;
        // With a callback installed, even level 5 is delivered; the suppression seen on standard
        // error does not apply.
        Corvane::Logger::log(5, "off level still delivered");
        EXPECT_EQ(log.take(), (Lines{{5, "off level still delivered"}}));
    }
    // The capture's destructor has cleared the callback by now, so output is back on standard
    // error.
    testing::internal::CaptureStderr();
    Corvane::Logger::log(2, "back");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[INFO]   back\n");
}

TEST(LoggerTest, CallbackMayLogOrReplaceItselfWithoutDeadlock)
{
    Lines seen;
    // Logging again and replacing the callback from inside a call must not deadlock. The
    // replacement takes effect from the next line, so "swap" still reaches the old callback and
    // "after" the new one.
    CorvaneConfig::setLogCallback([&seen](int level, const char* text) {
        seen.emplace_back(level, text);
        if (std::string(text) == "outer")
            Corvane::Logger::log(1, "inner");
        if (std::string(text) == "swap")
            CorvaneConfig::setLogCallback([&seen](int, const char* t) { seen.emplace_back(9, t); });
    });
    Corvane::Logger::log(2, "outer");
    Corvane::Logger::log(2, "swap");
    Corvane::Logger::log(2, "after");
    CorvaneConfig::setLogCallback(nullptr);
    EXPECT_EQ(seen, (Lines{{2, "outer"}, {1, "inner"}, {2, "swap"}, {9, "after"}}));
}

TEST(LoggerTest, ThrowingCallbackNeverEscapesAStreamLineDestructor)
{
    CorvaneConfig::setLogCallback([](int, const char*) { throw std::runtime_error("sink failed"); });
    testing::internal::CaptureStderr();
    // The callback's exception is swallowed inside the stream's destructor, and the line falls
    // back to standard error.
    EXPECT_NO_THROW({
        auto line = LogStream::create(LogLevel::ERROR);
        line << "kept";
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ERROR]  kept\n");
    // A direct call is not a destructor: the callback's exception reaches the writer.
    EXPECT_THROW(Corvane::Logger::log(2, "direct"), std::runtime_error);
    // Cleared so the throwing callback cannot reach later tests.
    CorvaneConfig::setLogCallback(nullptr);
}

TEST(ConsoleLogDestinationTest, MapsSeveritiesAndFoldsFields)
{
    CapturedLog log;
    ConsoleLogDestination destination;
    // Severities are cast from plain ints. The expected lines map 0 to level 2, 1 to 3, 2 to 4 and
    // 7 to 2.
    for (int severity : {0, 1, 2, 7})
        destination.write(static_cast<Corvane::Logger::Severity>(severity), "m", {});
    // Fields are appended after a space as key=value pairs, in the order given.
    destination.write(Corvane::Logger::info, "m", {{"a", "1"}, {"b", "x"}});
    destination.write(Corvane::Logger::info, "", {});
    EXPECT_EQ(log.take(), (Lines{{2, "m"}, {3, "m"}, {4, "m"}, {2, "m"}, {2, "m a=1 b=x"}, {2, ""}}));
}

TEST(LoggerTest, WithCopiesFieldsAndFormatsValues)
{
    CapturedLog log;
    // with returns a new logger and leaves one unchanged. A repeated key is appended as a second
    // field rather than replacing the first.
    const Corvane::Logger one = Corvane::defaultLogger.with("a", 1);
    const Corvane::Logger two = one.with("a", std::string("again"));
    EXPECT_EQ(one.getFields().size(), 1u);
    ASSERT_EQ(two.getFields().size(), 2u);
    EXPECT_EQ(two.getFields()[1].value, "again");

    // A key may contain a space and is written as given after the message.
    Corvane::defaultLogger.with("response type", 64).errorLine("SysEx2Device::getParmImp get a response with wrong response type");
    // Signed, short and 64-bit values all print as plain decimals; 1 shifted left by 40 prints as
    // 1099511627776.
    Corvane::defaultLogger.with("i", -5).with("u", static_cast<unsigned short>(513)).with("big", uint64_t{1} << 40).warnLine("v");
    // The four-argument form adds two key and value pairs in one call.
    Corvane::defaultLogger.with("port", 3u, "name", "Out").infoLine("pair");
    EXPECT_EQ(log.take(), (Lines{
                              {4, "SysEx2Device::getParmImp get a response with wrong response type response type=64"},
                              {3, "v i=-5 u=513 big=1099511627776"},
                              {2, "pair port=3 name=Out"},
                          }));
}

TEST(LoggerTest, LogfFormatsOnlyPassingLines)
{
    CapturedLog log;
    // Each {} takes the next argument in turn.
    Corvane::logf(LogLevel::INFO, "device {} port {}", "A", 2);
    EXPECT_EQ(log.take(), (Lines{{2, "device A port 2"}}));
}
