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
#include <atk-bridge.h>

#include <utility>

#include "app_log.hpp"
#include "engine_environment.hpp"
#include "linux_host.hpp"

namespace brambleton::gtk {
namespace {

// The bridge's own switch: set, it leaves the app out of the accessibility registry.
constexpr const char* kBridgeSwitch = "NO_AT_BRIDGE";

bool bridge_held_back = false;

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

bool init_gtk_without_accessibility_bridge() {
    // A user's own setting of the switch stands, and GTK follows it as it always does.
    bridge_held_back = g_getenv(kBridgeSwitch) == nullptr;
    if (bridge_held_back) set_engine_switch(kBridgeSwitch, "1");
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
