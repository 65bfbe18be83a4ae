/* A stand-in for the desktop's file manager on a test's own session bus: it owns
 * org.freedesktop.FileManager1 and, for each ShowItems call, prints one line to standard output,
 * the URIs it was asked to show, tab-separated. It prints "ready" once it owns the name.
 *
 *     file-manager-recorder BUS-ADDRESS
 */
#include <gio/gio.h>
#include <stdio.h>

/* Both methods take the same arguments, an array of strings and a string, so on_call can unpack
   either with one format. */
static const char kInterface[] =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/></method>"
    "<method name='ShowFolders'><arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/></method>"
    "</interface></node>";

static void on_call(GDBusConnection *connection, const char *sender, const char *path, const char *interface,
                    const char *method, GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data) {
    (void)connection, (void)sender, (void)path, (void)interface, (void)data;
    GVariantIter *uris = NULL;
    const char *startup = NULL;
    /* The & borrows startup from parameters, so only the iterator needs freeing. */
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    printf("%s", method);
    const char *uri = NULL;
    while (g_variant_iter_next(uris, "&s", &uri)) printf("\t%s", uri);
    printf("\n");
    /* Output to a pipe is block-buffered; flushing before the reply lets a reader see the line by
       the time the caller is answered. */
    fflush(stdout);
    g_variant_iter_free(uris);
    g_dbus_method_invocation_return_value(invocation, NULL);
}

static void on_name(GDBusConnection *connection, const char *name, gpointer data) {
    (void)connection, (void)name, (void)data;
    printf("ready\n");
    fflush(stdout);
}

/* Also runs if the name was never acquired, for instance because another owner holds it; main then
   returns 0 without "ready" printed. */
static void on_lost(GDBusConnection *connection, const char *name, gpointer loop) {
    (void)connection, (void)name;
    g_main_loop_quit(loop);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: file-manager-recorder BUS-ADDRESS\n");
        return 2;
    }
    GError *error = NULL;
    GDBusConnection *bus = g_dbus_connection_new_for_address_sync(
        argv[1], G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION, NULL, NULL, &error);
    if (!bus) {
        fprintf(stderr, "no bus: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(kInterface, NULL);
    static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};
    /* Registered before the name is requested, so a client that sees the name finds the object
       already there. */
    g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, NULL, NULL, NULL);
    GMainLoop *loop = g_main_loop_new(NULL, FALSE);
    g_bus_own_name_on_connection(bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE, on_name, on_lost, loop, NULL);
    g_main_loop_run(loop);
    return 0;
}
