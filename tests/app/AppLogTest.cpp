/*
 * Tests the app log's line shape, level names and escaping, together with the breadcrumb and
 * script-error reports that go both to the log and to the installed crash reporter. The Reports
 * fixture installs a RecordingReporter, so each test can compare the lines stdoutLinesOf captured
 * with what the reporter received. Several tests push text past breadcrumbTextLimit or
 * jsStackLimit and check three things: the truncation marker, the bound on the escaped length, and
 * that a cut never splits a UTF-8 character. The LocalCrashReporter tests check that it keeps only
 * its newest breadcrumbs and writes each event as one bounded log line.
 */
#include "AppTestSupport.h"

#include "app/AppLog.h"
#include "app/CrashReporter.h"
#include "app/Reports.h"
#include "platform/cef/CefString.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace AppTest;

namespace
{

// Keeps every call in arrival order. Each crumb is stored as {type, message, category}, and each
// event keeps its level, logger, message and extra fields.
class RecordingReporter : public app::CrashReporter
{
public:
    struct Event
    {
        std::string level, logger, message;
        std::map<std::string, std::string> extra;
    };
    void start(const Options&) override {}
    void addBreadcrumb(const std::string& type, const std::string& message, const std::string& category) override
    {
        crumbs.push_back({type, message, category});
    }
    void captureMessage(const std::string& level, const std::string& logger, const std::string& message,
                        const std::map<std::string, std::string>& extra) override
    {
        events.push_back({level, logger, message, extra});
    }
    void close() override {}

    std::vector<std::vector<std::string>> crumbs;
    std::vector<Event> events;
};

// Each test gets a fresh reporter. TearDown installs nullptr so that later tests in the binary
// stop feeding this one.
class Reports : public ::testing::Test
{
protected:
    void SetUp() override { app::installCrashReporter(reporter); }
    void TearDown() override { app::installCrashReporter(nullptr); }
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
};

// Malformed UTF-8 does not survive the trip through UTF-16 unchanged.
bool isValidUtf8(const std::string& text)
{
    // The round trip replaces malformed sequences, so the comparison fails exactly when the input
    // was not valid UTF-8.
    return CefString::utf16ToUtf8(CefString::utf8ToUtf16(text)) == text;
}

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

// The time differs on every run, so a '0' in shape accepts any digit while every other position
// must match exactly.
TEST(AppLog, LineHasTimeCategoryLevelAndMessage)
{
    const auto lines = stdoutLinesOf([] { app::logLine(2, "APP", "x"); });
    ASSERT_EQ(lines.size(), 1u);
    const std::string shape = "[00:00:00.000] [APP] [INFO] x";
    ASSERT_EQ(lines[0].size(), shape.size()) << lines[0];
    for (std::size_t i = 0; i < shape.size(); ++i)
        EXPECT_TRUE(shape[i] == '0' ? std::isdigit(static_cast<unsigned char>(lines[0][i])) != 0 : lines[0][i] == shape[i])
            << lines[0];
}

// Level 2 is INFO. Negative levels and levels above 4 both fall outside the known names and map to
// "?".
TEST(AppLog, LevelsOutsideTheKnownOnesPrintAQuestionMark)
{
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "TRACE"}, {1, "DEBUG"}, {2, "INFO"}, {3, "WARN"}, {4, "ERROR"}, {5, "?"}, {17, "?"}, {-1, "?"}};
    for (const auto& [level, name] : cases)
        EXPECT_EQ(app::logLevelName(level), name) << level;
}

// The escaped newline keeps a forged second line inside the first message. The length-6
// constructor is needed to keep the trailing NUL, which a plain C string would end at.
TEST(AppLog, EscapingKeepsOutsideTextOnOneLine)
{
    EXPECT_EQ(app::escapeForLog("plain text ü"), "plain text ü");
    EXPECT_EQ(app::escapeForLog("a\n[00:00:00.000] [APP] [INFO] forged"), "a\\n[00:00:00.000] [APP] [INFO] forged");
    EXPECT_EQ(app::escapeForLog(std::string("\r\t\\\x1b\x7f\0", 6)), "\\r\\t\\\\\\x1b\\x7f\\x00");
}

TEST_F(Reports, BreadcrumbIsLoggedAndReported)
{
    // The reporter gets the fixed type "default", the text as its message and the first argument
    // as its category, while the log shows "category: text".
    const auto lines = stdoutLinesOf([] { app::leaveBreadcrumb("device.connected", "Box (42)"); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("] [CRUMB] [INFO] device.connected: Box (42)"), std::string::npos) << lines[0];
    ASSERT_EQ(reporter->crumbs.size(), 1u);
    EXPECT_EQ(reporter->crumbs[0], (std::vector<std::string>{"default", "Box (42)", "device.connected"}));
}

// Escaping applies only to the log copy. lines[2] is the stack on its own line with no time or
// level prefix, which is why it is compared whole rather than through messageOf.
TEST_F(Reports, PageTextCannotForgeLogLines)
{
    const auto lines = stdoutLinesOf([] {
        app::leaveBreadcrumb("app", "x\n[12:00:00.000] [APP] [INFO] Lumaret X starting");
        app::reportJsError("boom\nagain", "at a\nat b", "page.js");
    });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(messageOf(lines[0]), "app: x\\n[12:00:00.000] [APP] [INFO] Lumaret X starting");
    EXPECT_EQ(messageOf(lines[1]), "boom\\nagain (page.js)");
    EXPECT_EQ(lines[2], "at a\\nat b");
    // The reporter gets the page's own text.
    EXPECT_EQ(reporter->events.at(0).message, "boom\nagain");
}

// A stack of exactly jsStackLimit bytes is kept whole, while one byte more is cut back to the
// limit and marked. The log shows the marker's newline escaped, and the reporter's "stack" extra
// has a real newline.
TEST_F(Reports, ScriptErrorStackIsCutAfterItsLimit)
{
    const std::string whole(app::jsStackLimit, 's');
    const std::string longer = whole + "t";
    auto lines = stdoutLinesOf([&] { app::reportJsError("m", whole, "src"); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], whole);

    lines = stdoutLinesOf([&] { app::reportJsError("m", longer, "src"); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], whole + "\\n... (truncated)");
    ASSERT_EQ(reporter->events.size(), 2u);
    const auto& event = reporter->events[1];
    EXPECT_EQ(event.level, "error");
    EXPECT_EQ(event.logger, "javascript");
    EXPECT_EQ(event.extra.at("stack"), whole + "\n... (truncated)");
    EXPECT_EQ(event.extra.at("source"), "src");
}

// huge is 5 MiB (5 << 20 = 5,242,880 bytes). The category and the message are each cut on their
// own, so both sides of the ": " end in the marker.
TEST_F(Reports, BreadcrumbTextsAreCutAfterTheirLimit)
{
    const std::string whole(app::breadcrumbTextLimit, 'm');
    const std::string huge(std::size_t{5} << 20, 'm');
    const std::string cut = whole + "\n... (truncated)";
    auto lines = stdoutLinesOf([&] { app::leaveBreadcrumb("app", whole); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(messageOf(lines[0]), "app: " + whole);

    lines = stdoutLinesOf([&] { app::leaveBreadcrumb(huge, huge); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(messageOf(lines[0]), whole + "\\n... (truncated): " + whole + "\\n... (truncated)");
    ASSERT_EQ(reporter->crumbs.size(), 2u);
    EXPECT_EQ(reporter->crumbs[0], (std::vector<std::string>{"default", whole, "app"}));
    EXPECT_EQ(reporter->crumbs[1], (std::vector<std::string>{"default", cut, cut}));
}

// Escaping may make a byte four, so the bound is on the escaped text; and a
// cut never leaves part of a character behind.
TEST_F(Reports, BreadcrumbTextsStayWithinTheLimitOnceEscapedAndEndOnWholeCharacters)
{
    // npos serves only as a flag meaning "kept whole"; it never appears as a length.
    const std::size_t limit = app::breadcrumbTextLimit;
    const std::size_t whole = std::string::npos;
    struct Case
    {
        std::string text;
        std::size_t kept; // bytes kept before the marker; npos: whole
    };
    // Traces relative to limit: \x01 escapes to four bytes, so limit/4 of them fit exactly and
    // 9000 are cut there. A backslash doubles, so limit/2 backslashes are kept. A trailing \x01 or
    // é that would cross the limit is dropped whole rather than split. The four-byte emoji keep 1
    // + 4 * 2047 bytes, since one more would pass the limit.
    const Case cases[] = {
        {std::string(limit, 'a'), whole},
        {std::string(limit / 4, '\x01'), whole},
        {std::string(9000, '\x01'), limit / 4},
        {std::string(5000, '\\'), limit / 2},
        {std::string(limit - 1, 'a') + "\x01", limit - 1},
        {std::string(limit - 1, 'a') + "\xc3\xa9", limit - 1},
        {repeated("\xc3\xa9", 5000), limit},
        {"a" + repeated("\xf0\x9f\x98\x80", 2100), 1 + 4 * 2047},
    };
    // For each case the log must show the escaped kept text plus marker, stay within the prefix
    // plus limit plus escaped marker, and be valid UTF-8. The reporter must get the same text
    // unescaped.
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        const std::string kept = c.kept == whole ? c.text : c.text.substr(0, c.kept);
        const std::string marker = c.kept == whole ? "" : "\n... (truncated)";
        const auto lines = stdoutLinesOf([&] { app::leaveBreadcrumb("app", c.text); });
        ASSERT_EQ(lines.size(), 1u) << i;
        EXPECT_EQ(messageOf(lines[0]), "app: " + app::escapeForLog(kept + marker)) << i;
        EXPECT_LE(messageOf(lines[0]).size(), std::string("app: ").size() + limit + app::escapeForLog(marker).size())
            << i;
        EXPECT_TRUE(isValidUtf8(lines[0])) << i;
        ASSERT_EQ(reporter->crumbs.size(), i + 1);
        EXPECT_EQ(reporter->crumbs[i], (std::vector<std::string>{"default", kept + marker, "app"})) << i;
    }
}

// Three 5 MiB breadcrumbs each log one line, and the script error logs a message line and a stack
// line. That makes the reporter's event the sixth line, lines[5].
TEST(LocalCrashReporter, EventLinesStayBoundedAfterHugeBreadcrumbs)
{
    auto reporter = std::make_shared<app::LocalCrashReporter>();
    app::installCrashReporter(reporter);
    const std::string huge(std::size_t{5} << 20, 'b');
    const auto lines = stdoutLinesOf([&] {
        for (int i = 0; i < 3; ++i)
            app::leaveBreadcrumb("app", huge);
        app::reportJsError("m", "", "src");
    });
    app::installCrashReporter(nullptr);
    ASSERT_EQ(lines.size(), 6u);
    // Three cut breadcrumbs and a few words around them.
    EXPECT_NE(lines[5].find("Crash report event (error, javascript"), std::string::npos);
    // The event repeats the three cut breadcrumbs, so it must stay under three limits plus some
    // surrounding words.
    EXPECT_LT(lines[5].size(), 3 * (app::breadcrumbTextLimit + 100));
}

// The stack line is still written when the stack is empty, so a reader can rely on the two-line
// shape of a script error.
TEST_F(Reports, ScriptErrorWithEmptyStackLeavesAnEmptyLine)
{
    const auto lines = stdoutLinesOf([] { app::reportJsError("m", "", "src"); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(messageOf(lines[0]), "m (src)");
    EXPECT_EQ(lines[1], "");
}

// With an empty DSN, start logs a single notice. breadcrumbLimit + 5 crumbs push out the oldest
// five, crumb 0 to crumb 4. The ";" in "crumb 4;" stops the search from matching "crumb 40". After
// close, captureMessage writes nothing.
TEST(LocalCrashReporter, KeepsTheLastBreadcrumbsAndWritesEventsToTheLog)
{
    app::LocalCrashReporter reporter;
    const auto startLines = stdoutLinesOf([&] { reporter.start({"", "/tmp/none", "LumaretX@1"}); });
    ASSERT_EQ(startLines.size(), 1u);
    EXPECT_NE(startLines[0].find("no DSN is built in"), std::string::npos);
    for (std::size_t i = 0; i < app::LocalCrashReporter::breadcrumbLimit + 5; ++i)
        reporter.addBreadcrumb("default", "crumb " + std::to_string(i), "app");
    EXPECT_EQ(reporter.breadcrumbCount(), app::LocalCrashReporter::breadcrumbLimit);
    const auto lines = stdoutLinesOf([&] { reporter.captureMessage("error", "javascript", "bad\nthing", {}); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("bad\\nthing"), std::string::npos);
    EXPECT_EQ(lines[0].find("crumb 4;"), std::string::npos);
    EXPECT_NE(lines[0].find("crumb 104;"), std::string::npos);
    reporter.close();
    EXPECT_TRUE(stdoutLinesOf([&] { reporter.captureMessage("error", "x", "y", {}); }).empty());
}

// Each 9000-byte crumb of \x01 would grow fourfold when escaped, so this checks two things. Each
// crumb's own log line stays under the limit plus 100. The event that repeats breadcrumbLimit of
// them stays bounded too. The line count is one line per crumb, plus the error's two lines, plus
// the event line.
TEST(LocalCrashReporter, EventLinesStayBoundedAfterBreadcrumbsThatGrowWhenEscaped)
{
    auto reporter = std::make_shared<app::LocalCrashReporter>();
    app::installCrashReporter(reporter);
    const std::string control(9000, '\x01');
    const auto lines = stdoutLinesOf([&] {
        for (std::size_t i = 0; i < app::LocalCrashReporter::breadcrumbLimit; ++i)
            app::leaveBreadcrumb("app", control);
        app::reportJsError("m", "", "src");
    });
    app::installCrashReporter(nullptr);
    ASSERT_EQ(lines.size(), app::LocalCrashReporter::breadcrumbLimit + 3);
    const std::string& event = lines.back();
    EXPECT_NE(event.find("Crash report event (error, javascript"), std::string::npos);
    EXPECT_LT(event.size(), app::LocalCrashReporter::breadcrumbLimit * (app::breadcrumbTextLimit + 100));
    for (std::size_t i = 0; i < app::LocalCrashReporter::breadcrumbLimit; ++i)
        ASSERT_LT(lines[i].size(), app::breadcrumbTextLimit + 100) << i;
}
