// Screen readers reach the app through the accessibility bridge. GTK starts it inside its own
// initialisation: it looks for the accessibility bus (through the session bus, whose launcher may
// have to start it first) and registers the app with the registry, all before anything is on
// screen. Here GTK starts without it, and the bridge comes up right after the window has shown its
// first frame (the page's base colour): the app registers a moment later, as an app started a
// moment later would.
//
// The bridge must be up before the engine plugs the page's accessible tree into the web view. It
// does that once, when the web process has made its page (hundreds of milliseconds after the first
// frame, measured), and a tree plugged in before the bridge runs is never shown to screen readers.
//
// A screen reader that is already running, though, never announces a window that became active
// before the app's bridge was up: for its user the app would open in silence. So when the desktop
// says a screen reader is on (org.a11y.Status's ScreenReaderEnabled on the accessibility bus
// launcher), GTK starts the bridge itself, before the window is shown.
#include <atk-bridge.h>

#include <utility>

#include "app_log.hpp"
#include "engine_environment.hpp"
#include "gobject_ref.hpp"
#include "linux_host.hpp"

namespace brambleton::gtk {
namespace {

// The bridge's own switch: set, it leaves the app out of the accessibility registry.
constexpr const char* kBridgeSwitch = "NO_AT_BRIDGE";

bool bridge_held_back = false;

// Asked of a launcher already running, never started for this: with no launcher there is no
// screen reader to hear the app. With no session bus address GLib would spawn a bus of its own,
// so that is not asked either.
bool screen_reader_on() {
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return false;
    ErrorSlot error;
    const auto bus = ObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return false;
    constexpr int kWaitMs = 500;
    const VariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.Status", "ScreenReaderEnabled"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kWaitMs, nullptr, error.out()));
    if (!reply) return false;
    GVariant* boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    const VariantPtr value(boxed);
    return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value.get());
}

gboolean start_bridge(gpointer) {
    if (std::exchange(bridge_held_back, false)) {
        // The first frame goes to the display before the bridge's calls block the loop.
        gdk_display_flush(gdk_display_get_default());
        const int failed = atk_bridge_adaptor_init(nullptr, nullptr);
        log_line(failed ? "accessibility bridge: not started (no accessibility bus)"
                        : "accessibility bridge: started after the first frame");
    }
    return G_SOURCE_REMOVE;
}

gboolean on_first_frame(GtkWidget* window, cairo_t*, gpointer) {
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_first_frame), nullptr);
    // At the engine's own priority, not an idle one: while the page loads the loop is never idle,
    // and the bridge must be up before the engine plugs the page's tree in.
    g_idle_add_full(G_PRIORITY_DEFAULT, start_bridge, nullptr, nullptr);
    return FALSE;
}

}  // namespace

bool init_gtk_and_accessibility_bridge() {
    // A user's own setting of the switch stands, and GTK follows it as it always does.
    if (g_getenv(kBridgeSwitch) != nullptr) return gtk_init_check(nullptr, nullptr);
    if (screen_reader_on()) {
        const bool initialised = gtk_init_check(nullptr, nullptr);
        log_line("accessibility bridge: started before the window (a screen reader is on)");
        return initialised;
    }
    bridge_held_back = true;
    set_engine_switch(kBridgeSwitch, "1");
    const bool initialised = gtk_init_check(nullptr, nullptr);
    // Gone before anything else starts: the engine's processes and the programs the opener
    // starts keep their own accessibility.
    clear_engine_switch(kBridgeSwitch);
    return initialised;
}

void start_accessibility_bridge_after_first_frame(const LinuxHost& host) {
    if (!bridge_held_back) return;
    bool waiting = false;
    for (const auto& [label, window] : host.windows) {
        if (!gtk_widget_get_visible(GTK_WIDGET(window.window))) continue;
        g_signal_connect_after(window.window, "draw", G_CALLBACK(on_first_frame), nullptr);
        waiting = true;
    }
    // No window to wait for: the bridge starts as soon as the loop runs.
    if (!waiting) g_idle_add(start_bridge, nullptr);
}

}  // namespace brambleton::gtk
