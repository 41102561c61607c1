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
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr std::chrono::seconds taskDeadline{10};

// Parameters as the receiver gets them from bytes another process sent:
// rebuilt without trust, as WebKit rebuilds a user message. A reference for
// the caller to drop.
GVariant* receivedFrom(GBytes* bytes)
{
    return g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(sav)"), bytes, FALSE));
}

GVariant* received(const CefProcessMessage& message)
{
    GVariant* wire = g_variant_ref_sink(MessageVariant::fromMessage(message, "token"));
    GBytes* bytes = g_variant_get_data_as_bytes(wire);
    GVariant* parameters = receivedFrom(bytes);
    g_bytes_unref(bytes);
    g_variant_unref(wire);
    return parameters;
}

// Through the GVariant form as WebKit carries it: the bytes cross, the
// receiver rebuilds the variant.
CefRefPtr<CefProcessMessage> crossed(const CefProcessMessage& message, std::string& token)
{
    GVariant* parameters = received(message);
    CefRefPtr<CefProcessMessage> back;
    if (!MessageVariant::toMessage(message.GetName().ToString(), parameters, back, token))
        back = nullptr;
    g_variant_unref(parameters);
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

// A page's long array as each shape carries it: as the argument list
// itself, as a list argument, or as a dictionary argument.
CefRefPtr<CefProcessMessage> longMessage(const std::string& shape, int length)
{
    auto message = CefProcessMessage::Create("SetPortRoute");
    auto arguments = message->GetArgumentList();
    auto list = CefListValue::Create();
    auto dictionary = CefDictionaryValue::Create();
    for (int i = 0; i < length; ++i)
    {
        if (shape == "arguments")
            arguments->SetInt(static_cast<std::size_t>(i), i);
        else if (shape == "list")
            list->SetInt(static_cast<std::size_t>(i), i);
        else
            dictionary->SetInt(std::to_string(i), i);
    }
    if (shape == "list")
        arguments->SetList(0, list);
    else if (shape == "dictionary")
        arguments->SetDictionary(0, dictionary);
    return message;
}

// Seconds one decoding of the parameters takes, the least of a few runs: a
// busy machine only ever adds time.
double decodeSeconds(GVariant* parameters, int runs)
{
    double least = 0;
    for (int run = 0; run < runs; ++run)
    {
        CefRefPtr<CefProcessMessage> message;
        std::string token;
        const auto start = std::chrono::steady_clock::now();
        const bool taken = MessageVariant::toMessage("SetPortRoute", parameters, message, token);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(taken);
        if (run == 0 || seconds < least)
            least = seconds;
    }
    return least;
}

// A long received list or dictionary decodes in about the time the same
// bytes take when taken on trust, which GLib reads in time linear in their
// length; reading each entry through GLib's checks of an untrusted list took
// ten to thirty times as long at this length, and more the longer. A ratio
// of two times in the same run, so that a slow machine or a sanitizer slows
// both sides alike.
TEST(MessageVariantTest, LongReceivedListsDecodeInLinearTime)
{
    constexpr int length = 100000;
    constexpr double mostRatio = 3; // in one pass: about 1.1
    constexpr int receivedTries = 3;
    for (const std::string shape : {"arguments", "list", "dictionary"})
    {
        GVariant* wire = g_variant_ref_sink(MessageVariant::fromMessage(*longMessage(shape, length), "token"));
        GBytes* bytes = g_variant_get_data_as_bytes(wire);
        g_variant_unref(wire);
        // The same bytes as our own GLib wrote them, taken on trust: the
        // least any decoding of them costs.
        GVariant* trusted = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(sav)"), bytes, TRUE));
        const double trustedSeconds = decodeSeconds(trusted, 3);
        g_variant_unref(trusted);

        // GLib remembers what it checked of a value: every try receives the
        // bytes anew.
        double ratio = 0;
        CefRefPtr<CefProcessMessage> message;
        for (int attempt = 0; attempt < receivedTries; ++attempt)
        {
            GVariant* parameters = receivedFrom(bytes);
            std::string token;
            const auto start = std::chrono::steady_clock::now();
            const bool taken = MessageVariant::toMessage("SetPortRoute", parameters, message, token);
            ratio = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / trustedSeconds;
            g_variant_unref(parameters);
            ASSERT_TRUE(taken) << shape;
            if (ratio <= mostRatio)
                break;
        }
        g_bytes_unref(bytes);
        EXPECT_LE(ratio, mostRatio) << shape;

        // And every entry arrives.
        auto arguments = message->GetArgumentList();
        if (shape == "arguments")
        {
            ASSERT_EQ(arguments->GetSize(), std::size_t{length});
            EXPECT_EQ(arguments->GetInt(length - 1), length - 1);
        }
        else if (shape == "list")
        {
            ASSERT_EQ(arguments->GetList(0)->GetSize(), std::size_t{length});
            EXPECT_EQ(arguments->GetList(0)->GetInt(length - 1), length - 1);
        }
        else
        {
            auto keys = arguments->GetDictionary(0)->GetKeys();
            ASSERT_EQ(keys.size(), std::size_t{length});
            EXPECT_EQ(keys.back().ToString(), std::to_string(length - 1));
            EXPECT_EQ(arguments->GetDictionary(0)->GetInt(keys.back()), length - 1);
        }
    }
}

// Bytes out of GLib's normal form, which no sender of ours writes, are
// refused whole, whatever part of them is wrong; the same layout written
// right is taken. The layout of ('t', [<int32 7>]): the token and its NUL,
// padding to the list's 8-byte alignment, the boxed value (its bytes, a 0,
// its type), the list's framing offset, the tuple's framing offset.
TEST(MessageVariantTest, ReceivedBytesOutOfNormalFormAreRefused)
{
    using Bytes = std::vector<std::uint8_t>;
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool taken;
    };
    const Case cases[] = {
        {"written right", {'t', 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 'i', 6, 2}, true},
        {"a bool written right", {'t', 0, 0, 0, 0, 0, 0, 0, 1, 0, 'b', 3, 2}, true},
        {"a boxed type that is no type", {'t', 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 'z', 6, 2}, false},
        {"a bool of 2", {'t', 0, 0, 0, 0, 0, 0, 0, 2, 0, 'b', 3, 2}, false},
        {"an int of three bytes", {'t', 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 'i', 5, 2}, false},
        {"a text of an odd byte count", {'t', 0, 0, 0, 0, 0, 0, 0, 'a', 0, 'b', 0, 'a', 'q', 6, 2}, false},
        {"a list offset past the list", {'t', 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 'i', 9, 2}, false},
        {"a tuple offset past the tuple", {'t', 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 'i', 6, 0x20}, false},
        {"a token without its NUL", {'t', 'u', 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 'i', 6, 2}, false},
        {"a token that is no UTF-8", {0xff, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 'i', 6, 2}, false},
        {"padding that is not zero", {'t', 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0, 'i', 6, 2}, false},
        {"cut short", {'t', 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 'i', 6}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases)
    {
        GBytes* bytes = g_bytes_new(c.bytes.data(), c.bytes.size());
        GVariant* parameters = receivedFrom(bytes);
        g_bytes_unref(bytes);
        CefRefPtr<CefProcessMessage> message;
        std::string token = "left over";
        EXPECT_EQ(MessageVariant::toMessage("n", parameters, message, token), c.taken) << c.what;
        g_variant_unref(parameters);
        if (!c.taken)
        {
            EXPECT_FALSE(message) << c.what;
            EXPECT_EQ(token, "left over") << c.what;
            continue;
        }
        ASSERT_TRUE(message) << c.what;
        EXPECT_EQ(token, "t") << c.what;
        ASSERT_EQ(message->GetArgumentList()->GetSize(), 1u) << c.what;
    }

    // One bad entry among a hundred thousand refuses the whole message (and
    // in linear time: the check is one pass over the bytes).
    GVariant* honest = received(*longMessage("arguments", 100000));
    Bytes bytes(static_cast<const std::uint8_t*>(g_variant_get_data(honest)),
                static_cast<const std::uint8_t*>(g_variant_get_data(honest)) + g_variant_get_size(honest));
    g_variant_unref(honest);
    // The last entry's type ("i") sits just before the list's framing
    // offsets and the tuple's, four bytes each at this size.
    const std::size_t lastType = bytes.size() - 4 - 4 * 100000 - 1;
    ASSERT_EQ(bytes[lastType], 'i');
    bytes[lastType] = 'z';
    GBytes* spoiled = g_bytes_new(bytes.data(), bytes.size());
    GVariant* parameters = receivedFrom(spoiled);
    g_bytes_unref(spoiled);
    CefRefPtr<CefProcessMessage> message;
    std::string token;
    EXPECT_FALSE(MessageVariant::toMessage("n", parameters, message, token));
    g_variant_unref(parameters);

    // Nesting deeper than GLib reads in one received message (it reads such
    // a value as a different one) is refused too; our own senders stop far
    // short of it.
    auto deep = CefListValue::Create();
    deep->SetInt(0, 1);
    for (int i = 0; i < MessageVariant::maxMessageDepth; ++i)
    {
        auto outer = CefListValue::Create();
        outer->SetList(0, deep);
        deep = outer;
    }
    auto nested = CefProcessMessage::Create("n");
    nested->GetArgumentList()->SetList(0, deep);
    EXPECT_FALSE(crossed(*nested, token));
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
