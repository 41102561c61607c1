#include "platform/cef/webkit/MessageVariant.h"

#include "platform/cef/CefDictionaryValue.h"

namespace MessageVariant
{
namespace
{
// A text: its UTF-16 units.
const GVariantType* const textType = G_VARIANT_TYPE("aq");

// What stands for null (and every value without a form of its own): "()".
GVariant* nullVariant()
{
    return g_variant_new_tuple(nullptr, 0);
}

GVariant* plainOf(const CefValue& value)
{
    switch (value.GetType())
    {
    case CefValueTypeBool: return g_variant_new_boolean(value.GetBool());
    case CefValueTypeInt: return g_variant_new_int32(value.GetInt());
    case CefValueTypeDouble: return g_variant_new_double(value.GetDouble());
    case CefValueTypeString:
    {
        // As its UTF-16 units with their count: a GVariant "s" is a C
        // string and would end the text at its first NUL.
        const CefString text = value.GetString();
        const auto& units = text.ToString16();
        return g_variant_new_fixed_array(G_VARIANT_TYPE_UINT16, units.data(), units.size(), sizeof(char16_t));
    }
    case CefValueTypeBinary:
    {
        auto bytes = value.GetBinary();
        return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
    }
    case CefValueTypeDictionary:
    {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        if (auto dictionary = value.GetDictionary())
        {
            for (const auto& key : dictionary->GetKeys())
            {
                auto entry = dictionary->GetValue(key);
                g_variant_builder_add(&builder, "{sv}", key.ToString().c_str(),
                                      entry ? plainOf(*entry) : nullVariant());
            }
        }
        return g_variant_builder_end(&builder);
    }
    case CefValueTypeList:
    {
        if (auto list = value.GetList())
            return fromList(*list);
        return g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0);
    }
    default: return nullVariant();
    }
}

CefRefPtr<CefValue> decode(GVariant* variant, int depth);

CefRefPtr<CefListValue> decodeList(GVariant* list, int depth)
{
    auto result = CefListValue::Create();
    if (!g_variant_is_of_type(list, G_VARIANT_TYPE("av")))
        return result;
    gsize count = g_variant_n_children(list);
    for (gsize i = 0; i < count; ++i)
    {
        GVariant* child = g_variant_get_child_value(list, i);
        result->SetValue(i, decode(child, depth + 1));
        g_variant_unref(child);
    }
    return result;
}

CefRefPtr<CefValue> decode(GVariant* variant, int depth)
{
    auto value = CefValue::Create();
    if (!variant || depth > maxMessageDepth)
        return value;
    if (g_variant_is_of_type(variant, G_VARIANT_TYPE_VARIANT))
    {
        GVariant* inner = g_variant_get_variant(variant);
        auto result = decode(inner, depth + 1);
        g_variant_unref(inner);
        return result;
    }
    if (g_variant_is_of_type(variant, G_VARIANT_TYPE_BOOLEAN))
        value->SetBool(g_variant_get_boolean(variant));
    else if (g_variant_is_of_type(variant, G_VARIANT_TYPE_INT32))
        value->SetInt(g_variant_get_int32(variant));
    else if (g_variant_is_of_type(variant, G_VARIANT_TYPE_DOUBLE))
        value->SetDouble(g_variant_get_double(variant));
    else if (g_variant_is_of_type(variant, textType))
    {
        gsize count = 0;
        auto* units = static_cast<const char16_t*>(g_variant_get_fixed_array(variant, &count, sizeof(char16_t)));
        value->SetString(units ? std::u16string(units, count) : std::u16string());
    }
    else if (g_variant_is_of_type(variant, G_VARIANT_TYPE_BYTESTRING))
    {
        gsize size = 0;
        auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(variant, &size, 1));
        value->SetBinary(std::vector<std::uint8_t>(data, data + size));
    }
    else if (g_variant_is_of_type(variant, G_VARIANT_TYPE("a{sv}")))
    {
        auto dictionary = CefDictionaryValue::Create();
        gsize count = g_variant_n_children(variant);
        dictionary->Reserve(count);
        for (gsize i = 0; i < count; ++i)
        {
            const char* key = nullptr;
            GVariant* entry = nullptr;
            g_variant_get_child(variant, i, "{&sv}", &key, &entry);
            dictionary->SetValue(std::string(key), decode(entry, depth + 1));
            g_variant_unref(entry);
        }
        value->SetDictionary(dictionary);
    }
    else if (g_variant_is_of_type(variant, G_VARIANT_TYPE("av")))
        value->SetList(decodeList(variant, depth));
    // "()" and every other type: null.
    return value;
}
} // namespace

GVariant* fromList(const CefListValue& list)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
    for (std::size_t i = 0; i < list.GetSize(); ++i)
    {
        auto entry = list.GetValue(i);
        g_variant_builder_add(&builder, "v", entry ? plainOf(*entry) : nullVariant());
    }
    return g_variant_builder_end(&builder);
}

GVariant* fromMessage(const CefProcessMessage& message, const std::string& token)
{
    GVariant* parts[] = {g_variant_new_string(token.c_str()), fromList(*message.GetArgumentList())};
    return g_variant_new_tuple(parts, 2);
}

bool toMessage(const std::string& name, GVariant* parameters, CefRefPtr<CefProcessMessage>& message,
               std::string& token)
{
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sav)")))
        return false;
    // Received parameters are untrusted bytes, and GLib checks an untrusted
    // list's framing offsets again for every entry read, so reading a long
    // list entry by entry costs time with the square of its length. Checking
    // the normal form walks the whole value once and, when it holds, lets
    // GLib trust the value, so every entry after reads in constant time. Our
    // senders write nothing but the normal form: anything else is a broken or
    // hostile sender's, and is refused whole.
    if (!g_variant_is_normal_form(parameters))
        return false;
    const char* sender = nullptr;
    GVariant* arguments = nullptr;
    g_variant_get(parameters, "(&s@av)", &sender, &arguments);
    token = sender;
    message = CefProcessMessage::Create(name);
    auto list = decodeList(arguments, 0);
    g_variant_unref(arguments);
    auto target = message->GetArgumentList();
    for (std::size_t i = 0; i < list->GetSize(); ++i)
        target->SetValue(i, list->GetValue(i));
    return true;
}
} // namespace MessageVariant
