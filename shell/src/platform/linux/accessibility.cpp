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
// says assistive technology is on, GTK starts the bridge itself, before the window is shown. The
// accessibility bus launcher's org.a11y.Status has two switches: ScreenReaderEnabled, which a
// desktop's setting turns on, and IsEnabled, which a screen reader started by hand turns on itself
// (Orca does) and which may stay on once any assistive tool has run: either will do.
#include <atk-bridge.h>

#include <string>
#include <utility>
#include <vector>

#include "app_log.hpp"
#include "engine_environment.hpp"
#include "gobject_ref.hpp"
#include "linux_host.hpp"

namespace brambleton::gtk {
namespace {

// The bridge's own switch: set, it leaves the app out of the accessibility registry.
constexpr const char* kBridgeSwitch = "NO_AT_BRIDGE";

bool bridge_held_back = false;

// The switches of org.a11y.Status that are on, asked of a launcher already running, never started
// for this: with no launcher there is no screen reader to hear the app. With no session bus address
// GLib would spawn a bus of its own, so that is not asked either.
std::vector<std::string> assistive_switches_on() {
    std::vector<std::string> on;
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return on;
    ErrorSlot error;
    const auto bus = ObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return on;
    constexpr int kWaitMs = 500;
    const VariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "GetAll",
        g_variant_new("(s)", "org.a11y.Status"), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kWaitMs,
        nullptr, error.out()));
    if (!reply) return on;
    const VariantPtr properties(g_variant_get_child_value(reply.get(), 0));
    for (const char* name : {"ScreenReaderEnabled", "IsEnabled"}) {
        gboolean value = FALSE;
        if (g_variant_lookup(properties.get(), name, "b", &value) && value) on.emplace_back(name);
    }
    return on;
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
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(guarded<on_first_frame>), nullptr);
    // At the engine's own priority, not an idle one: while the page loads the loop is never idle,
    // and the bridge must be up before the engine plugs the page's tree in.
    g_idle_add_full(G_PRIORITY_DEFAULT, guarded<start_bridge>, nullptr, nullptr);
    return FALSE;
}

}  // namespace

bool init_gtk_and_accessibility_bridge() {
    // A user's own setting of the switch stands, and GTK follows it as it always does.
    if (g_getenv(kBridgeSwitch) != nullptr) return gtk_init_check(nullptr, nullptr);
    if (const auto on = assistive_switches_on(); !on.empty()) {
        const bool initialised = gtk_init_check(nullptr, nullptr);
        std::string names;
        for (const std::string& name : on) names += (names.empty() ? "" : ", ") + name;
        log_line("accessibility bridge: started before the window (on: " + names + ")");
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
        g_signal_connect_after(window.window, "draw", G_CALLBACK(guarded<on_first_frame>), nullptr);
        waiting = true;
    }
    // No window to wait for: the bridge starts as soon as the loop runs.
    if (!waiting) g_idle_add(guarded<start_bridge>, nullptr);
}

}  // namespace brambleton::gtk
