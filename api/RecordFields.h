#pragma once

#include "platform/cef/CefDictionaryValue.h"
#include "platform/cef/CefValue.h"

#include <span>

// One field of a record as the page sees it: its dictionary key and the
// member it stands for. A record's fields are a table of these, in the order
// the reply writes them. A field that the page may read but not set is not
// writable: a Set leaves it as the starting record holds it.
template <typename Record>
struct RecordField
{
    const char* key;
    int Record::*intMember = nullptr;
    bool Record::*boolMember = nullptr;
    bool writable = true;
};

template <typename Record>
constexpr RecordField<Record> intField(const char* key, int Record::*member)
{
    return {key, member, nullptr, true};
}

template <typename Record>
constexpr RecordField<Record> boolField(const char* key, bool Record::*member, bool writable = true)
{
    return {key, nullptr, member, writable};
}

// The record as a dictionary, one entry per field, in table order.
template <typename Record>
CefRefPtr<CefValue> recordToValue(const Record& record, std::span<const RecordField<Record>> fields)
{
    auto dictionary = CefDictionaryValue::Create();
    for (const auto& field : fields)
    {
        if (field.intMember)
            dictionary->SetInt(field.key, record.*field.intMember);
        else
            dictionary->SetBool(field.key, record.*field.boolMember);
    }
    auto value = CefValue::Create();
    value->SetDictionary(dictionary);
    return value;
}

// Overwrites every writable field from the dictionary. A missing key, or one
// of another type, reads as 0 or false: a record is always sent whole, and a
// field the page left out must not keep a value it never saw.
template <typename Record>
void recordFromDictionary(Record& record, const CefDictionaryValue& dictionary,
                          std::span<const RecordField<Record>> fields)
{
    for (const auto& field : fields)
    {
        if (!field.writable)
            continue;
        if (field.intMember)
            record.*field.intMember = dictionary.GetInt(field.key);
        else
            record.*field.boolMember = dictionary.GetBool(field.key);
    }
}
