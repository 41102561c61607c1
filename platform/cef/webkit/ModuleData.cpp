/*
 * Packs the run token, the switch list and the stack size into one "a{sv}" dictionary, and reads
 * them back. read requires only a non-empty token. A stack size or switch list that is missing or
 * of another type leaves that field of contents as it was.
 */
#include "platform/cef/webkit/ModuleData.h"

namespace ModuleData
{
GVariant* make(const std::string& token, const std::vector<std::string>& switches, int stackSize)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "token", g_variant_new_string(token.c_str()));
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& item : switches)
        g_variant_builder_add(&list, "s", item.c_str());
    // The inner builder's result is a floating reference, which the outer builder sinks.
    g_variant_builder_add(&builder, "{sv}", "switches", g_variant_builder_end(&list));
    g_variant_builder_add(&builder, "{sv}", "uncaughtExceptionStackSize", g_variant_new_int32(stackSize));
    return g_variant_builder_end(&builder);
}

bool read(GVariant* data, Contents& contents)
{
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE("a{sv}")))
        return false;
    const char* token = nullptr;
    if (!g_variant_lookup(data, "token", "&s", &token) || !token || !*token)
        return false;
    contents.token = token;
    gint32 stackSize = 0;
    // Read only when present as a 32-bit int; otherwise the field keeps its value (0 for a new
    // Contents).
    if (g_variant_lookup(data, "uncaughtExceptionStackSize", "i", &stackSize))
        contents.uncaughtExceptionStackSize = stackSize;
    GVariantIter* switches = nullptr;
    if (g_variant_lookup(data, "switches", "as", &switches))
    {
        const char* item = nullptr;
        // "&s" borrows each string from the variant, so it is copied into switches before the
        // iterator is freed.
        while (g_variant_iter_next(switches, "&s", &item))
            contents.switches.emplace_back(item);
        g_variant_iter_free(switches);
    }
    return true;
}
} // namespace ModuleData
