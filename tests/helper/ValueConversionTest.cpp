/*
 * Tests conversion between script values and message values in a bare JavaScriptCore context.
 * Script code runs through the fixture's eval and is converted with CefV8ValueToCefValue or
 * convertScriptValue. The result is then flattened to text by describe, so each case compares
 * against one expected string. The reverse direction puts a converted dictionary on the global
 * object and reads it back in script.
 */
#include "ScriptFixture.h"

#include "helper/ValueConversion.h"
#include "platform/cef/CefDictionaryValue.h"
#include "platform/cef/CefListValue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace std::string_literals;

// A readable form of a message value: i7, d7.5, s"x", b1, null,
// {"0":i10,...}, [..].
std::string describe(const CefRefPtr<CefValue>& value)
{
    // A null pointer prints "none", distinct from a null message value, so a conversion that
    // yields nothing is told apart from one that yields null.
    if (!value)
        return "none";
    switch (value->GetType())
    {
    case CefValueTypeNull: return "null";
    case CefValueTypeBool: return value->GetBool() ? "b1" : "b0";
    case CefValueTypeInt: return "i" + std::to_string(value->GetInt());
    case CefValueTypeDouble:
    {
        char text[32];
        // %g keeps six significant digits, which is why 4294967296 is expected as d4.29497e+09 and
        // -0 as d-0.
        std::snprintf(text, sizeof text, "d%g", value->GetDouble());
        return text;
    }
    case CefValueTypeString: return "s\"" + value->GetString().ToString() + "\"";
    case CefValueTypeDictionary:
    {
        std::string out = "{";
        auto dictionary = value->GetDictionary();
        // Keys follow the dictionary's own order; the comma is added only once out holds more than
        // the opening brace, giving {"0":i10,"1":i20}.
        for (const auto& key : dictionary->GetKeys())
            out += (out.size() > 1 ? "," : "") + ("\"" + key.ToString() + "\":") + describe(dictionary->GetValue(key));
        return out + "}";
    }
    // Types with no case, such as list or binary, print as "type" plus their enum number, so an
    // unexpected type still fails visibly.
    default: return "type" + std::to_string(value->GetType());
    }
}

class ValueConversionTest : public ScriptFixture
{
};

TEST_F(ValueConversionTest, ScriptValuesBecomeMessageValuesByTheFirstRuleThatHolds)
{
    struct Case
    {
        const char* script;
        std::string expected;
    };
    // Whole numbers up to 4294967295 are expected as ints, wrapping past 2147483647 (3000000000 -
    // 4294967296 = -1294967296). Larger numbers, numbers below -2147483648, and -0 stay doubles.
    // Arrays, functions and dates become dictionaries keyed by index or property name, so [] and a
    // bare function both give {}.
    const Case cases[] = {
        {"7", "i7"},
        {"-7", "i-7"},
        {"7.5", "d7.5"},
        {"2147483647", "i2147483647"},
        {"-2147483648", "i-2147483648"},
        {"3000000000", "i-1294967296"},
        {"4294967295", "i-1"},
        {"4294967296", "d4.29497e+09"},
        {"-2147483649", "d-2.14748e+09"},
        {"-0", "d-0"},
        {"true", "b1"},
        {"''", "s\"\""},
        {"'caf\\u00e9'", "s\"caf\xc3\xa9\""},
        // Whole, and an unpaired surrogate as U+FFFD.
        {"'ab\\u0000cd-tail'", "s\"ab\0cd-tail\""s},
        {"'x\\uD800y-tail'", "s\"x\xEF\xBF\xBDy-tail\""},
        {"'\\uDC00\\uD83C\\uDFB9\\uD800'", "s\"\xEF\xBF\xBD\xF0\x9F\x8E\xB9\xEF\xBF\xBD\""},
        {"'q\"\\\\/\\b\\f\\n\\r\\t\\u001f'", "s\"q\"\\/\b\f\n\r\t\x1f\""},
        {"null", "null"},
        {"[10, 20, 30]", "{\"0\":i10,\"1\":i20,\"2\":i30}"},
        {"[]", "{}"},
        {"({a: [1]})", "{\"a\":{\"0\":i1}}"},
        {"(function () {})", "{}"},
        {"new Date(0)", "{}"},
        {"(function () { var f = function () {}; f.x = 1; return f; })()", "{\"x\":i1}"},
        {"({productId: 'M', serialNo: 'S'})", "{\"productId\":s\"M\",\"serialNo\":s\"S\"}"},
    };
    // The script is streamed with each failure so the failing one of the 25 cases can be found.
    for (const auto& c : cases)
        EXPECT_EQ(describe(CefV8ValueToCefValue(eval(c.script))), c.expected) << c.script;
}

TEST_F(ValueConversionTest, UndefinedBecomesNullWithOneLineOnStandardError)
{
    ::testing::internal::CaptureStderr();
    // Standard error is captured only around the conversion, so the single expected line is its
    // whole text.
    auto value = CefV8ValueToCefValue(eval("undefined"));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(describe(value), "null");
    EXPECT_EQ(err, "Error: Unknown type given to CefV8ValueToCefValue\n");
}

TEST_F(ValueConversionTest, SelfReferenceDeepNestingAndHugeSharingAreRefusedWithAReason)
{
    struct Case
    {
        const char* script;
        const char* reason;
    };
    const Case cases[] = {
        {"(function () { var o = {}; o.self = o; return o; })()", "it contains itself"},
        {"(function () { var a = [1]; var b = [a]; a.push(b); return {top: a}; })()", "it contains itself"},
        {"(function () { var o = {}; for (var i = 0; i < 1000; ++i) o = {inner: o}; return o; })()",
         "it is nested deeper than 32 levels"},
        // Shared, not cyclic: 2^30 paths through 30 objects.
        {"(function () { var o = 1; for (var i = 0; i < 30; ++i) o = [o, o]; return o; })()",
         "it holds more than 100000 values"},
    };
    // The reason names the limit that stops each value. The 1000-deep chain fails on depth. The 30
    // doubled arrays stay within the depth limit, so only their 2^30 leaves can trip the count.
    for (const auto& c : cases)
    {
        CefRefPtr<CefValue> result;
        std::string error;
        EXPECT_FALSE(convertScriptValue(eval(c.script), result, error)) << c.script;
        EXPECT_EQ(error, c.reason) << c.script;
        EXPECT_EQ(result, nullptr);
    }
    // A value shared by two branches without a cycle is converted twice.
    EXPECT_EQ(describe(CefV8ValueToCefValue(eval("(function () { var s = {v: 1}; return [s, s]; })()"))),
              "{\"0\":{\"v\":i1},\"1\":{\"v\":i1}}");
    // Exactly the limit passes.
    CefRefPtr<CefValue> result;
    std::string error;
    // Thirty-two arrays nested around the number sit exactly at the depth limit and must still
    // convert.
    EXPECT_TRUE(convertScriptValue(eval("(function () { var o = 1; for (var i = 0; i < 32; ++i) o = [o]; return o; })()"),
                                   result, error))
        << error;
}

TEST_F(ValueConversionTest, MessageValuesReachScriptAsNumbersStringsArraysAndObjects)
{
    auto list = CefListValue::Create();
    list->SetInt(0, 1);
    list->SetDouble(1, 2.5);
    auto dictionary = CefDictionaryValue::Create();
    dictionary->SetString("b", "x");
    dictionary->SetBool("a", true);
    dictionary->SetList("l", list);
    auto top = CefValue::Create();
    top->SetDictionary(dictionary);

    auto global = context->GetGlobal();
    // The dictionary arrives as an object and its list as a real array; JSON.stringify keeps
    // insertion order b, a, l.
    global->SetValue("converted", CefValueToCefV8Value(top));
    EXPECT_EQ(eval("JSON.stringify(converted)")->GetStringValue().ToString(), "{\"b\":\"x\",\"a\":true,\"l\":[1,2.5]}");
    EXPECT_TRUE(eval("Array.isArray(converted.l)")->GetBoolValue());

    auto binary = CefValue::Create();
    binary->SetBinary({1, 2, 3});
    // Binary, a value with no type set, and a null pointer all come out as script null.
    for (const auto& value : {binary, CefValue::Create(), CefRefPtr<CefValue>()})
        EXPECT_TRUE(CefValueToCefV8Value(value)->IsNull());
}
} // namespace
