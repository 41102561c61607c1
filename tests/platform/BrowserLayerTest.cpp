#include "platform/cef/CefDictionaryValue.h"
#include "platform/cef/CefListValue.h"
#include "platform/cef/CefProcessMessage.h"
#include "platform/cef/CefValue.h"
#include "platform/cef/webkit/BrowserLog.h"
#include "platform/cef/webkit/CefCommandLine.h"
#include "platform/cef/webkit/CefTask.h"
#include "platform/cef/webkit/JsonStringLiteral.h"
#include "platform/cef/webkit/MessageVariant.h"
#include "platform/cef/webkit/ModuleData.h"
#include "platform/cef/webkit/ProcessMessageGate.h"
#include "platform/cef/webkit/UiOrigin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr std::chrono::seconds taskDeadline{10};

// Through the GVariant form as WebKit carries it: the bytes cross, the
// receiver rebuilds the variant.
CefRefPtr<CefProcessMessage> crossed(const CefProcessMessage& message, std::string& token)
{
    GVariant* wire = g_variant_ref_sink(MessageVariant::fromMessage(message, "token"));
    GBytes* bytes = g_variant_get_data_as_bytes(wire);
    GVariant* received = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(sav)"), bytes, FALSE));
    CefRefPtr<CefProcessMessage> back;
    if (!MessageVariant::toMessage(message.GetName().ToString(), received, back, token))
        back = nullptr;
    g_variant_unref(received);
    g_bytes_unref(bytes);
    g_variant_unref(wire);
    return back;
}

// Every value type, nested, through the GVariant form and back.
TEST(MessageVariantTest, EveryValueTypeCrossesUnchanged)
{
    auto message = CefProcessMessage::Create("SetThing");
    auto args = message->GetArgumentList();
    args->SetInt(0, 7);
    args->SetInt(1, -1);
    args->SetDouble(2, 7.0);
    args->SetString(3, "caf\xc3\xa9");
    args->SetBool(4, false);
    args->SetNull(5);
    auto binary = CefValue::Create();
    binary->SetBinary({0, 255, 7});
    args->SetValue(6, binary);
    auto inner = CefListValue::Create();
    inner->SetInt(0, 1);
    inner->SetDouble(1, 2.5);
    auto dictionary = CefDictionaryValue::Create();
    dictionary->SetString("z", "last key first");
    dictionary->SetList("a", inner);
    dictionary->SetDictionary("empty", CefDictionaryValue::Create());
    args->SetDictionary(7, dictionary);

    std::string token;
    auto back = crossed(*message, token);
    ASSERT_TRUE(back);
    EXPECT_EQ(token, "token");
    auto out = back->GetArgumentList();
    ASSERT_EQ(out->GetSize(), 8u);
    EXPECT_EQ(out->GetType(0), CefValueTypeInt);
    EXPECT_EQ(out->GetInt(1), -1);
    EXPECT_EQ(out->GetType(2), CefValueTypeDouble);
    EXPECT_EQ(out->GetDouble(2), 7.0);
    EXPECT_EQ(out->GetString(3).ToString(), "caf\xc3\xa9");
    EXPECT_EQ(out->GetType(4), CefValueTypeBool);
    EXPECT_EQ(out->GetType(5), CefValueTypeNull);
    EXPECT_EQ(out->GetValue(6)->GetBinary(), (std::vector<std::uint8_t>{0, 255, 7}));
    auto d = out->GetDictionary(7);
    ASSERT_TRUE(d);
    auto keys = d->GetKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].ToString(), "z");
    EXPECT_EQ(d->GetList("a")->GetType(0), CefValueTypeInt);
    EXPECT_EQ(d->GetList("a")->GetDouble(1), 2.5);
    EXPECT_EQ(d->GetDictionary("empty")->GetSize(), 0u);
}

// A text is carried with its length: a NUL does not end it, and an
// unpaired surrogate arrives as it left (CefString makes it U+FFFD in UTF-8).
TEST(MessageVariantTest, TextsCrossWhole)
{
    const std::u16string texts[] = {
        std::u16string(u"ab\0cd-tail", 10),
        {u'x', char16_t(0xD800), u'y', u'-', u't', u'a', u'i', u'l'},
        {char16_t(0xDC00), char16_t(0xD83C), char16_t(0xDFB9)},
        u"",
    };
    auto message = CefProcessMessage::Create("SetDevName");
    auto dictionary = CefDictionaryValue::Create();
    for (std::size_t i = 0; i < std::size(texts); ++i)
    {
        message->GetArgumentList()->SetString(i, CefString(texts[i]));
        dictionary->SetString(std::to_string(i), CefString(texts[i]));
    }
    message->GetArgumentList()->SetDictionary(std::size(texts), dictionary);
    std::string token;
    auto back = crossed(*message, token);
    ASSERT_TRUE(back);
    auto arguments = back->GetArgumentList();
    for (std::size_t i = 0; i < std::size(texts); ++i)
    {
        EXPECT_EQ(arguments->GetString(i).ToString16(), texts[i]) << i;
        EXPECT_EQ(arguments->GetDictionary(std::size(texts))->GetString(std::to_string(i)).ToString16(), texts[i]) << i;
    }
    EXPECT_EQ(arguments->GetString(0).ToString(), std::string("ab\0cd-tail", 10));
    EXPECT_EQ(arguments->GetString(1).ToString(), "x\xEF\xBF\xBDy-tail");
}

// The script engine's JSON form of a string, read back into its units;
// anything that is not one string literal is refused.
TEST(JsonStringLiteralTest, EscapesBecomeTheirUnitsAndMalformedLiteralsAreRefused)
{
    struct Case
    {
        std::string json;
        bool whole;
        std::u16string units;
    };
    const Case cases[] = {
        {R"("")", true, u""},
        {R"("ab\u0000cd")", true, std::u16string(u"ab\0cd", 5)},
        {R"("x\ud800y")", true, {u'x', char16_t(0xD800), u'y'}},
        {"\"caf\xC3\xA9 \xF0\x9F\x8E\xB9\"", true, u"caf\u00E9 \U0001F3B9"},
        {R"("q\"\\\/\b\f\n\r\t\u001F")", true, u"q\"\\/\b\f\n\r\t\x1F"},
        {R"(plain)", false, u""},
        {R"(")", false, u""},
        {R"("ab\")", false, u""},
        {R"("\u12")", false, u""},
        {R"("\u12G4")", false, u""},
        {R"("\x41")", false, u""},
    };
    for (const auto& c : cases)
    {
        std::u16string units = u"left over";
        EXPECT_EQ(decodeJsonStringLiteral(c.json, units), c.whole) << c.json;
        EXPECT_EQ(units, c.units) << c.json;
    }
}

TEST(MessageVariantTest, ForeignFormsAndForeignTypesAreNotTakenOnTrust)
{
    CefRefPtr<CefProcessMessage> message;
    std::string token;
    GVariant* wrongForm = g_variant_ref_sink(g_variant_new("(s)", "x"));
    EXPECT_FALSE(MessageVariant::toMessage("n", wrongForm, message, token));
    EXPECT_FALSE(MessageVariant::toMessage("n", nullptr, message, token));
    g_variant_unref(wrongForm);

    // An unsigned 64-bit number and a string array are no message values.
    GVariant* odd = g_variant_ref_sink(g_variant_new_parsed("('t', [<uint64 5>, <['a', 'b']>, <int32 3>])"));
    ASSERT_TRUE(MessageVariant::toMessage("n", odd, message, token));
    g_variant_unref(odd);
    auto args = message->GetArgumentList();
    EXPECT_EQ(args->GetType(0), CefValueTypeNull);
    EXPECT_EQ(args->GetType(1), CefValueTypeNull);
    EXPECT_EQ(args->GetInt(2), 3);

    // Nesting past the limit arrives as null, not as a deep recursion.
    // Built by hand: GLib's own parser stops at its depth limit first.
    GVariant* deep = g_variant_new_int32(1);
    for (int i = 0; i < MessageVariant::maxMessageDepth; ++i)
    {
        GVariant* boxed[] = {g_variant_new_variant(deep)};
        deep = g_variant_new_array(G_VARIANT_TYPE_VARIANT, boxed, 1);
    }
    GVariant* top[] = {g_variant_new_variant(deep)};
    GVariant* parts[] = {g_variant_new_string("t"), g_variant_new_array(G_VARIANT_TYPE_VARIANT, top, 1)};
    GVariant* nested = g_variant_ref_sink(g_variant_new_tuple(parts, 2));
    ASSERT_TRUE(MessageVariant::toMessage("n", nested, message, token));
    g_variant_unref(nested);
    auto v = message->GetArgumentList()->GetValue(0);
    int depth = 0;
    while (v && v->GetType() == CefValueTypeList)
    {
        v = v->GetList()->GetValue(0);
        ++depth;
    }
    EXPECT_LT(depth, MessageVariant::maxMessageDepth);
    EXPECT_EQ(v->GetType(), CefValueTypeNull);
}

TEST(ModuleDataTest, TheModuleGetsTokenSwitchesAndStackSize)
{
    GVariant* data = g_variant_ref_sink(ModuleData::make("abc", {"--type=renderer"}, 32));
    ModuleData::Contents contents;
    ASSERT_TRUE(ModuleData::read(data, contents));
    g_variant_unref(data);
    EXPECT_EQ(contents.token, "abc");
    EXPECT_EQ(contents.switches, std::vector<std::string>{"--type=renderer"});
    EXPECT_EQ(contents.uncaughtExceptionStackSize, 32);

    GVariant* noToken = g_variant_ref_sink(ModuleData::make("", {}, 0));
    EXPECT_FALSE(ModuleData::read(noToken, contents));
    g_variant_unref(noToken);
}

std::vector<std::string> gateLines;
void captureGate(int, const std::string& category, const std::string& message)
{
    gateLines.push_back(category + " " + message);
}

TEST(ProcessMessageGateTest, OnlyOurViewsWithTheRunTokenPassAndDropsAreLoggedEscaped)
{
    BrowserLog::setSink(captureGate);
    gateLines.clear();
    std::string token = ProcessMessageGate::newRunToken();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_NE(token, ProcessMessageGate::newRunToken());
    ProcessMessageGate gate(token);
    EXPECT_TRUE(gate.admit(true, true, token, "GetDevices"));
    EXPECT_FALSE(gate.admit(true, true, "forged", "GetDevices"));
    EXPECT_FALSE(gate.admit(false, true, token, "GetDevices"));
    EXPECT_FALSE(gate.admit(true, false, "", "x"));
    EXPECT_FALSE(gate.admit(true, true, "t\n[APP] [INFO] fake line", "Get\"Devices\x01\xff"));
    BrowserLog::setSink(nullptr);
    ASSERT_EQ(gateLines.size(), 4u);
    EXPECT_EQ(gateLines[0], "IPC Dropping process message \"GetDevices\" (token \"forged\"): it does not carry this run's token");
    EXPECT_EQ(gateLines[3], "IPC Dropping process message \"Get\\\"Devices\\x01\\xff\" (token \"t\\n[APP] [INFO] fake line\"): "
                            "it does not carry this run's token");
    EXPECT_NE(gateLines[1].find("it did not come from a web view of this program"), std::string::npos);
}

TEST(UiOriginTest, OnlyUrlsOfTheOriginFollowedByASlashPass)
{
    const std::string o = UiOrigin::origin();
    EXPECT_TRUE(UiOrigin::isUiOriginUrl(o + "/index.html"));
    EXPECT_TRUE(UiOrigin::isUiOriginUrl(o + "/"));
    for (const std::string& url : {o, o + ".evil/", o + ":8080/", o + "@evil/", std::string("https://other/"), std::string()})
        EXPECT_FALSE(UiOrigin::isUiOriginUrl(url)) << url;
}

TEST(CefCommandLineTest, SwitchesValuesAndArguments)
{
    auto line = CefCommandLine::CreateCommandLine();
    line->InitFromVector({"prog", "--type=renderer", "-x", "file", "--", "--not-a-switch"});
    EXPECT_EQ(line->GetProgram().ToString(), "prog");
    EXPECT_TRUE(line->HasSwitch("type"));
    EXPECT_EQ(line->GetSwitchValue("type").ToString(), "renderer");
    EXPECT_TRUE(line->HasSwitch("x"));
    EXPECT_FALSE(line->HasSwitch("not-a-switch"));
    ASSERT_EQ(line->GetArguments().size(), 2u);
    EXPECT_EQ(line->GetArguments()[1].ToString(), "--not-a-switch");
    line->AppendSwitch("use-mock-keychain");
    EXPECT_TRUE(line->HasSwitch("use-mock-keychain"));
}

// The UI thread is this test's thread with its GLib main loop.
class TaskThreadsTest : public ::testing::Test
{
protected:
    void SetUp() override { BrowserThreads::start(); }
    void TearDown() override { BrowserThreads::stop(); }

    bool pumpUntil(const std::function<bool()>& done)
    {
        auto until = std::chrono::steady_clock::now() + taskDeadline;
        while (!done())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            if (!g_main_context_iteration(nullptr, FALSE))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(TaskThreadsTest, EachThreadRunsItsTasksInPostingOrderAndKnowsItself)
{
    for (CefThreadId thread : {TID_UI, TID_IO, TID_FILE_USER_BLOCKING})
    {
        std::mutex mutex;
        std::vector<int> order;
        std::atomic<int> onRightThread{0};
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(CefPostTask(thread, [&, i, thread] {
                std::lock_guard<std::mutex> guard(mutex);
                order.push_back(i);
                onRightThread += CefCurrentlyOn(thread) && !CefCurrentlyOn(thread == TID_UI ? TID_IO : TID_UI);
            }));
        ASSERT_TRUE(pumpUntil([&] {
            std::lock_guard<std::mutex> guard(mutex);
            return order.size() == 50;
        })) << thread;
        std::vector<int> expected(50);
        for (int i = 0; i < 50; ++i)
            expected[i] = i;
        EXPECT_EQ(order, expected) << thread;
        EXPECT_EQ(onRightThread.load(), 50) << thread;
    }
    EXPECT_TRUE(CefCurrentlyOn(TID_UI));
    EXPECT_FALSE(CefCurrentlyOn(TID_FILE_USER_BLOCKING));
}

TEST_F(TaskThreadsTest, AFileTaskPostsItsAnswerBackToTheUiThread)
{
    std::atomic<bool> answered{false};
    std::atomic<bool> onUi{false};
    CefPostTask(TID_FILE_USER_BLOCKING, [&] {
        CefPostTask(TID_UI, [&] {
            onUi = CefCurrentlyOn(TID_UI);
            answered = true;
        });
    });
    ASSERT_TRUE(pumpUntil([&] { return answered.load(); }));
    EXPECT_TRUE(onUi.load());
}

TEST_F(TaskThreadsTest, ATaskWhoseFailureLineAlsoThrowsCostsOnlyItself)
{
    // The program's log sink fails too: the thread must still go on.
    BrowserLog::setSink([](int, const std::string&, const std::string&) { throw std::runtime_error("sink"); });
    for (CefThreadId thread : {TID_IO, TID_FILE_USER_BLOCKING, TID_UI})
    {
        std::atomic<bool> after{false};
        ASSERT_TRUE(CefPostTask(thread, [] { throw std::runtime_error("x"); }));
        ASSERT_TRUE(CefPostTask(thread, [&] { after = true; }));
        EXPECT_TRUE(pumpUntil([&] { return after.load(); })) << thread;
    }
    BrowserLog::setSink(nullptr);
}

TEST_F(TaskThreadsTest, ThrowingTasksAreContainedAndStoppedThreadsTakeNoTasks)
{
    BrowserLog::setSink([](int, const std::string&, const std::string&) {});
    std::atomic<bool> after{false};
    CefPostTask(TID_IO, [] { throw std::runtime_error("x"); });
    CefPostTask(TID_IO, [&] { after = true; });
    ASSERT_TRUE(pumpUntil([&] { return after.load(); }));
    BrowserLog::setSink(nullptr);
    BrowserThreads::stop();
    EXPECT_FALSE(CefPostTask(TID_IO, [] {}));
    EXPECT_FALSE(CefPostTask(TID_UI, [] {}));
}
} // namespace
