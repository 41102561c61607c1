/*
 * Reveals a file by first asking the session bus's FileManager1 service to show it selected and,
 * when that fails, opening its folder with the default handler. Both steps block the calling
 * thread. revealInFileManager converts the path to a file URI first and joins the two failure
 * texts when both steps fail.
 */
#include "app/FileManagerReveal.h"

#include <gio/gio.h>

#include <memory>

namespace app
{

namespace
{

constexpr const char* fileManagerName = "org.freedesktop.FileManager1";
constexpr const char* fileManagerPath = "/org/freedesktop/FileManager1";

struct GFreeDeleter
{
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

// Takes ownership of the error and frees it, returning its message, or "unknown error" when there
// is none.
std::string takeError(GError* error)
{
    std::string text = error && error->message ? error->message : "unknown error";
    if (error)
        g_error_free(error);
    return text;
}

bool showItem(const std::string& uri, std::string& why)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus)
    {
        why = "no session bus: " + takeError(error);
        return false;
    }
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", uri.c_str());
    // The arguments are the URI list and an empty startup id; the call waits at most
    // fileManagerCallTimeout.
    GVariant* answer = g_dbus_connection_call_sync(
        bus, fileManagerName, fileManagerPath, fileManagerName, "ShowItems", g_variant_new("(ass)", &items, ""),
        nullptr, G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(fileManagerCallTimeout.count()), nullptr, &error);
    // Drops the connection reference g_bus_get_sync returned; the answer is released separately
    // below.
    g_object_unref(bus);
    if (!answer)
    {
        why = "the file manager did not answer: " + takeError(error);
        return false;
    }
    g_variant_unref(answer);
    return true;
}

bool openFolder(const std::string& path, std::string& why)
{
    GError* error = nullptr;
    const GText folder(g_path_get_dirname(path.c_str()));
    const GText uri(g_filename_to_uri(folder.get(), nullptr, &error));
    if (!uri)
    {
        why = takeError(error);
        return false;
    }
    if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &error))
    {
        why = "its folder could not be opened: " + takeError(error);
        return false;
    }
    return true;
}

} // namespace

bool revealInFileManager(const std::string& path, std::string& why)
{
    GError* error = nullptr;
    // GLib refuses relative paths here, so path must be absolute.
    const GText uri(g_filename_to_uri(path.c_str(), nullptr, &error));
    if (!uri)
    {
        why = takeError(error);
        return false;
    }
    std::string showProblem;
    if (showItem(uri.get(), showProblem))
        return true;
    std::string openProblem;
    if (openFolder(path, openProblem))
        return true;
    // Gives, for example, "the file manager did not answer: X; its folder could not be opened: Y".
    why = showProblem + "; " + openProblem;
    return false;
}

} // namespace app
