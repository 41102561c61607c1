/*
 * Tests the argument readers and the value builders using messages built by request. The readers
 * count their index from the first parameter, after the index and identity. A reader given the
 * wrong type returns its type's default and prints one line, and each case states both the value
 * and the exact stdout lines. The builder tests check the shape of what they produce and that text
 * outside ASCII round-trips unchanged.
 */
#include "ApiTestValues.h"

#include "api/ArgumentReaders.h"
#include "api/ValueBuilders.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

using namespace ApiTest;
using ChannelFilters = CorvaneDevice::ChannelFilters;

namespace
{

using Lines = std::vector<std::string>;

// One reader case: the parameters to send, a reader that renders parameter 0 as text, the expected
// text, and the exact stdout lines expected while it runs.
struct ScalarCase
{
    const char* what;
    std::vector<CefRefPtr<CefValue>> parameters;
    // Reads parameter 0 and gives the result as text for comparison.
    std::function<std::string(const CefRefPtr<CefProcessMessage>&)> read;
    std::string expected;
    // An empty list means the read must print nothing.
    Lines lines;
};

std::string readInt(const CefRefPtr<CefProcessMessage>& r)
{
    return std::to_string(GetIntArgument(r, 0));
}
std::string readBool(const CefRefPtr<CefProcessMessage>& r)
{
    return GetBoolArgument(r, 0) ? "true" : "false";
}
std::string readString(const CefRefPtr<CefProcessMessage>& r)
{
    return "'" + GetStringArgument(r, 0) + "'";
}
std::string readDictionary(const CefRefPtr<CefProcessMessage>& r)
{
    // A null dictionary prints as "null"; otherwise only its size is shown.
    const auto d = GetDictionaryArgument(r, 0);
    return d ? "keys " + std::to_string(d->GetSize()) : "null";
}

} // namespace

TEST(ArgumentReaders, ScalarReadersTakeOnlyTheirTypeAndReportTheRest)
{
    // Each mismatch line names the reader, the type it wanted and a number for the type it
    // received. A missing parameter is reported the same way.
    const std::vector<ScalarCase> cases = {
        {"missing int", {}, readInt, "0", {"GetIntArgument: Looking for int, received 0"}},
        {"int", {intValue(5)}, readInt, "5", {}},
        {"int as bool", {intValue(5)}, readBool, "false", {"GetBoolArgument: Looking for bool, received 3"}},
        {"double as int", {doubleValue(2.5)}, readInt, "0", {"GetIntArgument: Looking for int, received 4"}},
        {"string as int", {stringValue("7")}, readInt, "0", {"GetIntArgument: Looking for int, received 5"}},
        {"empty string", {stringValue("")}, readString, "''", {}},
        {"int as string", {intValue(1)}, readString, "''", {"GetStringArgument: Looking for string, received 3"}},
        {"bool", {boolValue(true)}, readBool, "true", {}},
        {"dictionary", {objectOf({{"a", intValue(1)}})}, readDictionary, "keys 1", {}},
        {"string as dictionary", {stringValue("x")}, readDictionary, "null",
         {"GetDictionaryArgument: Looking for dictionary, received 5"}},
        {"null as dictionary", {CefValue::Create()}, readDictionary, "null",
         {"GetDictionaryArgument: Looking for dictionary, received 1"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto r = request("Op", c.parameters);
        std::string result;
        // Output is captured only while the read runs, so lines printed by building the request
        // are not counted.
        EXPECT_EQ(stdoutLinesOf([&] { result = c.read(r); }), c.lines);
        EXPECT_EQ(result, c.expected);
    }
}

// Index 1 is past the single parameter, even though the message list has three entries, so
// parameter indices start after the index and identity.
TEST(ArgumentReaders, ArgumentValueIsNullPastTheListAndForNegativeNumbers)
{
    const auto r = request("Op", {intValue(1)});
    EXPECT_NE(GetArgumentValue(r, 0), nullptr);
    EXPECT_EQ(GetArgumentValue(r, 1), nullptr);
    EXPECT_EQ(GetArgumentValue(r, -1), nullptr);
    // A null message gives null rather than failing.
    EXPECT_EQ(GetArgumentValue(nullptr, 0), nullptr);
}

TEST(ArgumentReaders, VectorOfIntsReadsIndexKeysUpToTheSize)
{
    struct Case
    {
        const char* what;
        std::vector<CefRefPtr<CefValue>> parameters;
        std::vector<int> expected;
        Lines lines;
    };
    // The keys "0" up to size minus one are read. In the gap case the size is 2, so "0" gives 4,
    // "1" is missing and is logged, and "2" is never looked at.
    const std::vector<Case> cases = {
        {"array", {intArray({4, 7})}, {4, 7}, {}},
        {"gap: key 2 never read", {objectOf({{"0", intValue(4)}, {"2", intValue(9)}})}, {4},
         {"GetVectorOfIntsArgument: Looking for int, received 0"}},
        {"string element skipped", {arrayOf({intValue(4), stringValue("x")})}, {4},
         {"GetVectorOfIntsArgument: Looking for int, received 5"}},
        {"missing", {}, {}, {"GetVectorOfIntsArgument: Looking for list, received 0"}},
        {"number", {intValue(3)}, {}, {"GetVectorOfIntsArgument: Looking for list, received 3"}},
        {"empty array", {intArray({})}, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto r = request("Op", c.parameters);
        std::vector<int> result;
        EXPECT_EQ(stdoutLinesOf([&] { result = GetVectorOfIntsArgument(r, 0); }), c.lines);
        EXPECT_EQ(result, c.expected);
    }

    // A message list is not a page array.
    auto list = CefListValue::Create();
    // A real list value, which is not the dictionary form that page arrays arrive in.
    list->SetInt(0, 1);
    auto listValue = CefValue::Create();
    listValue->SetList(list);
    const auto r = request("Op", {listValue});
    std::vector<ChannelFilters> filters;
    // A list value is rejected just as a number is, and the template argument converts each int
    // into the enum type.
    EXPECT_EQ(stdoutLinesOf([&] { filters = GetVectorOfIntsArgument<ChannelFilters>(r, 0); }),
              Lines{"GetVectorOfIntsArgument: Looking for list, received 8"});
    EXPECT_TRUE(filters.empty());
}

TEST(ArgumentReaders, MapOfIntsConvertsKeysLaterKeyWins)
{
    using Map = std::map<ChannelFilters, int>;
    // Converts an int into the enum key type, to keep the expected maps short.
    const auto f = [](int v) { return static_cast<ChannelFilters>(v); };
    struct Case
    {
        const char* what;
        std::vector<CefRefPtr<CefValue>> parameters;
        Map expected;
        Lines lines;
    };
    // Keys are parsed as ints. "3" and "03" both become 3, so only one entry remains, and the case
    // expects the value given with "03". Leading blanks and a sign are accepted, and trailing text
    // is ignored.
    const std::vector<Case> cases = {
        {"two keys", {objectOf({{"3", intValue(1)}, {"5", intValue(0)}})}, {{f(3), 1}, {f(5), 0}}, {}},
        {"later of 3 and 03 wins", {objectOf({{"3", intValue(1)}, {"03", intValue(2)}})}, {{f(3), 2}}, {}},
        {"blanks, sign, trailing text", {objectOf({{" -1x", intValue(4)}, {"+7", intValue(5)}})},
         {{f(-1), 4}, {f(7), 5}}, {}},
        {"bool entry skipped", {objectOf({{"3", boolValue(true)}})}, {},
         {"GetMapOfIntsArgument: Looking for int, received 2"}},
        {"number", {intValue(3)}, {}, {"GetMapOfIntsArgument: Looking for list (dictionary), received 3"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto r = request("Op", c.parameters);
        Map result;
        EXPECT_EQ(stdoutLinesOf([&] { result = GetMapOfIntsArgument(r, 0); }), c.lines);
        EXPECT_EQ(result, c.expected);
    }

    // A key with no digits throws std::invalid_argument instead of being logged and skipped.
    EXPECT_THROW(GetMapOfIntsArgument(request("Op", {objectOf({{"a", intValue(1)}})}), 0), std::invalid_argument);
    EXPECT_THROW(GetMapOfIntsArgument(request("Op", {objectOf({{"", intValue(1)}})}), 0), std::invalid_argument);
    // 2147483648 is one more than the largest int, so the key throws std::out_of_range.
    EXPECT_THROW(GetMapOfIntsArgument(request("Op", {objectOf({{"2147483648", intValue(1)}})}), 0),
                 std::out_of_range);
    EXPECT_THROW(remapKeyToInt("99999999999999999999999"), std::out_of_range);
    // -2147483647 - 1 is written this way because the literal 2147483648 does not fit in an int
    // before it is negated.
    EXPECT_EQ(remapKeyToInt("-2147483648"), -2147483647 - 1);
}

TEST(ValueBuilders, BuildListsAndMapsNeverNull)
{
    // An empty input still produces a list value, not null.
    const auto emptyList = MakeIntListValue(std::vector<int>{});
    ASSERT_EQ(emptyList->GetType(), CefValueTypeList);
    EXPECT_EQ(emptyList->GetList()->GetSize(), 0u);

    const auto bools = MakeBoolListValue({true, false, true});
    EXPECT_EQ(bools->GetList()->GetSize(), 3u);
    EXPECT_TRUE(bools->GetList()->GetBool(2));
    EXPECT_EQ(MakeDoubleListValue({0.5, 1.5})->GetList()->GetDouble(1), 1.5);
    EXPECT_EQ(MakeIntListValue(std::vector<ChannelFilters>{ChannelFilters{6}})->GetList()->GetInt(0), 6);

    const auto map = MakeIntMapValue({{ChannelFilters{2}, 9}, {ChannelFilters{-1}, 3}});
    const auto dictionary = map->GetDictionary();
    ASSERT_EQ(dictionary->GetSize(), 2u);
    // Although -1 is given second, it is the dictionary's first key, because the map orders its
    // keys by value.
    EXPECT_EQ(dictionary->GetKeys()[0].ToString(), "-1");
    EXPECT_EQ(dictionary->GetInt("2"), 9);
    // An empty map gives an empty dictionary, not null.
    EXPECT_EQ(MakeIntMapValue({})->GetDictionary()->GetSize(), 0u);
}

TEST(ValueBuilders, TextOutsideAsciiSurvivesTheRoundTrip)
{
    // The literal is split because a hex escape takes in every following hex digit, so the "e"
    // must start a new string piece. The text mixes multi-byte UTF-8 sequences of different
    // lengths.
    const std::string text = "Stra\xC3\x9F" "e \xE2\x86\x92 \xF0\x9F\x8E\xB9";
    const auto r = request("Op", {MakeStringValue(text)});
    // The exact bytes come back from the string reader.
    EXPECT_EQ(GetStringArgument(r, 0), text);
    // The empty string still builds a string value.
    EXPECT_EQ(MakeStringValue("")->GetType(), CefValueTypeString);
}
