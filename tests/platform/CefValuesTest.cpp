/*
 * Tests for the value types that process messages are built from. A CefValue holds one typed value
 * whose getters return defaults for any other type. Lists grow when written at or past their end,
 * and dictionaries keep keys in the order they were first set. Copies of dictionaries and messages
 * are deep. CefString converts UTF-8 through UTF-16 and turns malformed input into U+FFFD.
 */
#include "platform/cef/CefDictionaryValue.h"
#include "platform/cef/CefListValue.h"
#include "platform/cef/CefProcessMessage.h"
#include "platform/cef/CefValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// Each setter with the type it must report.
struct Filler
{
    const char* name;
    CefValueType type;
    // The setter for this case; the values it writes (true, -7, 2.5, "x", two bytes) are the ones
    // the getter test expects back for the matching type.
    std::function<void(CefValue&)> fill;
};

// One entry per settable type, built anew on each call so that every test run gets fresh, empty
// containers.
std::vector<Filler> fillers()
{
    return {
        {"null", CefValueTypeNull, [](CefValue& v) { v.SetNull(); }},
        {"bool", CefValueTypeBool, [](CefValue& v) { v.SetBool(true); }},
        {"int", CefValueTypeInt, [](CefValue& v) { v.SetInt(-7); }},
        {"double", CefValueTypeDouble, [](CefValue& v) { v.SetDouble(2.5); }},
        {"string", CefValueTypeString, [](CefValue& v) { v.SetString("x"); }},
        {"binary", CefValueTypeBinary, [](CefValue& v) { v.SetBinary({1, 2}); }},
        {"dictionary", CefValueTypeDictionary, [](CefValue& v) { v.SetDictionary(CefDictionaryValue::Create()); }},
        {"list", CefValueTypeList, [](CefValue& v) { v.SetList(CefListValue::Create()); }},
    };
}

} // namespace

TEST(CefValue, TypedGettersGiveDefaultsForEveryOtherType)
{
    for (const auto& filler : fillers())
    {
        // The loop runs eight cases, so the trace names the failing one.
        SCOPED_TRACE(filler.name);
        auto value = CefValue::Create();
        filler.fill(*value);
        EXPECT_EQ(value->GetType(), filler.type);
        const auto t = filler.type;
        // No getter converts between types: for the int filler GetBool is false, GetInt is -7, and
        // GetDouble is 0.0, not -7.0.
        EXPECT_EQ(value->GetBool(), t == CefValueTypeBool);
        EXPECT_EQ(value->GetInt(), t == CefValueTypeInt ? -7 : 0);
        EXPECT_EQ(value->GetDouble(), t == CefValueTypeDouble ? 2.5 : 0.0);
        EXPECT_EQ(value->GetString().ToString(), t == CefValueTypeString ? "x" : "");
        EXPECT_EQ(value->GetBinary().size(), t == CefValueTypeBinary ? 2u : 0u);
        // The container getters give null rather than an empty container when the value holds
        // another type.
        EXPECT_EQ(value->GetDictionary() != nullptr, t == CefValueTypeDictionary);
        EXPECT_EQ(value->GetList() != nullptr, t == CefValueTypeList);
    }
}

TEST(CefValue, NewValueIsNullAndNullContainerMakesNull)
{
    auto value = CefValue::Create();
    EXPECT_EQ(value->GetType(), CefValueTypeNull);
    // A null container does not become an empty list: the value itself turns null.
    value->SetList(nullptr);
    EXPECT_EQ(value->GetType(), CefValueTypeNull);
    EXPECT_EQ(value->GetList(), nullptr);
}

TEST(CefListValue, GrowsWhenSetAtItsSizeAndPadsGapsWithNull)
{
    auto list = CefListValue::Create();
    // Writing at index GetSize appends, giving 0, 10, 20 at indexes 0 to 2.
    for (int i = 0; i < 3; ++i)
        list->SetInt(list->GetSize(), i * 10);
    ASSERT_EQ(list->GetSize(), 3u);
    EXPECT_EQ(list->GetInt(2), 20);

    // Writing at 5 when the size is 3 fills indexes 3 and 4 with null, so the size becomes 6.
    list->SetBool(5, true);
    ASSERT_EQ(list->GetSize(), 6u);
    EXPECT_EQ(list->GetType(3), CefValueTypeNull);
    EXPECT_EQ(list->GetType(4), CefValueTypeNull);
    EXPECT_TRUE(list->GetBool(5));
}

TEST(CefListValue, ReadingPastTheEndGivesDefaults)
{
    auto list = CefListValue::Create();
    list->SetString(0, "a");
    // Past the end the type is Invalid, which differs from a stored null, and every getter returns
    // its default.
    EXPECT_EQ(list->GetType(1), CefValueTypeInvalid);
    EXPECT_EQ(list->GetValue(1), nullptr);
    EXPECT_EQ(list->GetInt(99), 0);
    EXPECT_EQ(list->GetString(1).ToString(), "");
    EXPECT_EQ(list->GetDictionary(1), nullptr);
    EXPECT_FALSE(list->Remove(1));
}

TEST(CefDictionaryValue, KeepsFirstSetOrderAndReplacesInPlace)
{
    auto dictionary = CefDictionaryValue::Create();
    dictionary->SetInt("mode", 1);
    dictionary->SetInt("channelMask", 2);
    dictionary->SetInt("ccid1", 3);
    // Replacing a key keeps its first position but takes the new value's type.
    dictionary->SetString("mode", "replaced");
    std::vector<std::string> keys;
    for (const auto& key : dictionary->GetKeys())
        keys.push_back(key.ToString());
    EXPECT_EQ(keys, (std::vector<std::string>{"mode", "channelMask", "ccid1"}));
    EXPECT_EQ(dictionary->GetType("mode"), CefValueTypeString);

    // Index keys of a page array beyond 9 stay in index order.
    auto array = CefDictionaryValue::Create();
    // Keys follow set order, not text order: sorted as text, index 2 would be "10" and index 10
    // would be "8".
    for (int i = 0; i < 12; ++i)
        array->SetInt(std::to_string(i), i);
    EXPECT_EQ(array->GetKeys()[10].ToString(), "10");
    EXPECT_EQ(array->GetKeys()[2].ToString(), "2");
}

TEST(CefDictionaryValue, MissingKeyGivesDefaultsAndRemoveKeepsOrder)
{
    auto dictionary = CefDictionaryValue::Create();
    dictionary->SetInt("a", 1);
    dictionary->SetInt("b", 2);
    dictionary->SetInt("c", 3);
    EXPECT_EQ(dictionary->GetType("zz"), CefValueTypeInvalid);
    EXPECT_EQ(dictionary->GetValue("zz"), nullptr);
    EXPECT_FALSE(dictionary->GetBool("zz"));
    EXPECT_EQ(dictionary->GetList("a"), nullptr);

    // Removing "b" closes the gap, so "c" moves to index 1 and the new "d" goes last.
    EXPECT_TRUE(dictionary->Remove("b"));
    EXPECT_FALSE(dictionary->HasKey("b"));
    EXPECT_EQ(dictionary->GetInt("c"), 3);
    dictionary->SetInt("d", 4);
    ASSERT_EQ(dictionary->GetSize(), 3u);
    EXPECT_EQ(dictionary->GetKeys()[1].ToString(), "c");
    EXPECT_EQ(dictionary->GetKeys()[2].ToString(), "d");
}

TEST(CefDictionaryValue, CopyIsDeep)
{
    auto inner = CefListValue::Create();
    inner->SetInt(0, 1);
    auto dictionary = CefDictionaryValue::Create();
    dictionary->SetList("l", inner);
    // The copy does not share the nested list: the later write of 2 reaches only the original.
    auto copy = dictionary->Copy();
    inner->SetInt(0, 2);
    EXPECT_EQ(copy->GetList("l")->GetInt(0), 1);
    EXPECT_EQ(dictionary->GetList("l")->GetInt(0), 2);
}

TEST(CefString, Utf8RoundTripsThroughUtf16)
{
    const std::vector<std::string> texts = {"", "plain", "Gr\xC3\xBC\xC3\x9F" "e", "\xE2\x82\xAC 5",
                                            "\xF0\x9F\x8E\xB9 keys"};
    for (const auto& text : texts)
        EXPECT_EQ(CefString(text).ToString(), text);
    // U+1F3B9 lies beyond the 16-bit range, so it takes two UTF-16 units, and length counts units.
    EXPECT_EQ(CefString("\xF0\x9F\x8E\xB9").length(), 2u); // one surrogate pair
}

TEST(CefString, MalformedInputBecomesReplacementCharacters)
{
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case
    {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"a\xC3", "a" + replacement},                  // truncated at the end
        {"\xC3(", replacement + "("},                  // bad continuation is kept
        {"\xC0\xAF", replacement},                     // overlong
        {"\xED\xA0\x80", replacement},                 // encoded surrogate
        {"\xFF", replacement},                         // never a lead byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(CefString(c.in).ToString(), c.out);
    // A lone surrogate has no UTF-8 form, so it also becomes U+FFFD.
    EXPECT_EQ(CefString(std::u16string(1, char16_t(0xD800))).ToString(), replacement);
}

TEST(CefProcessMessage, CarriesNameAndArgumentList)
{
    auto message = CefProcessMessage::Create("GetPortCount");
    message->GetArgumentList()->SetInt(0, 7);
    EXPECT_EQ(message->GetName().ToString(), "GetPortCount");
    // The copy is taken before the write of 8 and still reads 7. Writing at index 0 replaces the
    // entry rather than appending, so the size stays 1.
    auto copy = message->Copy();
    message->GetArgumentList()->SetInt(0, 8);
    EXPECT_EQ(copy->GetArgumentList()->GetInt(0), 7);
    EXPECT_EQ(message->GetArgumentList()->GetSize(), 1u);
}
