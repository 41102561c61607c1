// Showing the diagnostic snapshot: the desktop's file manager is asked over
// a session bus of the test's own to show the file.

#include "AppTestSupport.h"

#include "app/FileManagerReveal.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace AppTest;

namespace
{

// Introspection data for the one method the fake serves; run registers its first interface.
constexpr const char* fileManagerInterface = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/>
      <arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>)";

// A file manager on the bus at address, on a thread and main loop of its own,
// that records what it is asked to show.
class FakeFileManager
{
public:
    explicit FakeFileManager(const std::string& address)
    {
        std::promise<void> ready;
        auto started = ready.get_future();
        thread = std::thread([this, address, &ready] { run(address, ready); });
        // The constructor blocks until run has registered the object and asked for the name, so
        // ready, captured by reference, is untouched once it returns.
        started.wait();
    }
    ~FakeFileManager()
    {
        // Quitting lets run leave g_main_loop_run, close the connection and free what it made
        // before the join.
        g_main_loop_quit(loop);
        thread.join();
    }

    std::vector<std::string> shown()
    {
        std::lock_guard guard(mutex);
        return items;
    }

private:
    void run(const std::string& address, std::promise<void>& ready)
    {
        GMainContext* context = g_main_context_new();
        // A context of its own, made thread-default before the registration, so the object's calls
        // are dispatched on this thread's loop.
        g_main_context_push_thread_default(context);
        loop = g_main_loop_new(context, FALSE);
        // Authenticating as a message-bus client lets the fake ask the bus for a well-known name.
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(fileManagerInterface, nullptr);
        static const GDBusInterfaceVTable table{&FakeFileManager::onCall, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", node->interfaces[0], &table,
                                          this, nullptr, nullptr);
        GVariant* owned = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            nullptr);
        // A failed RequestName call returns null, so the reply is freed only when present.
        if (owned)
            g_variant_unref(owned);
        ready.set_value();
        g_main_loop_run(loop);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        g_dbus_node_info_unref(node);
        g_main_loop_unref(loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
    {
        // Every call gets an empty reply; only ShowItems records URIs, under the mutex, since
        // shown reads them from the test's thread.
        auto* manager = static_cast<FakeFileManager*>(self);
        if (std::string(method) == "ShowItems")
        {
            GVariantIter* uris = nullptr;
            const gchar* startup = nullptr;
            // The &s formats borrow strings from parameters, so each URI is copied into items
            // while parameters lives.
            g_variant_get(parameters, "(as&s)", &uris, &startup);
            const gchar* uri = nullptr;
            std::lock_guard guard(manager->mutex);
            while (g_variant_iter_next(uris, "&s", &uri))
                manager->items.push_back(uri);
            g_variant_iter_free(uris);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    std::thread thread;
    GMainLoop* loop = nullptr;
    std::mutex mutex;
    std::vector<std::string> items;
};

} // namespace

TEST(FileManagerReveal, TheFileManagerIsAskedToShowTheFile)
{
    // g_test_dbus_up points DBUS_SESSION_BUS_ADDRESS at this private bus, so revealInFileManager
    // reaches the fake.
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    {
        TemporaryFolder folder;
        folder.write("Lumaret X/output_1.log", "report");
        FakeFileManager manager(g_test_dbus_get_bus_address(bus));

        std::string why;
        EXPECT_TRUE(app::revealInFileManager(folder.file("Lumaret X/output_1.log"), why)) << why;
        // The space in the folder name is percent-encoded in the URI: "Lumaret X" becomes
        // "Lumaret%20X".
        EXPECT_EQ(manager.shown(), std::vector<std::string>{"file://" + folder.path + "/Lumaret%20X/output_1.log"});
    }
    // The inner block ends the fake and its connection before the bus goes down.
    g_test_dbus_down(bus);
    g_object_unref(bus);
}
