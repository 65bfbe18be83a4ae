// What the window and web-view groups are told of a GTK window. GTK measures in logical pixels;
// the answers are the screen's, so every measure is multiplied by the window's scale.
#include "linux_host.hpp"
#include "window_groups.hpp"

namespace brambleton::gtk {
namespace {

// Takes a fresh snapshot of a window's GTK and GDK state on request and passes it on through
// callbacks that know windows by label. Each callback that takes a label looks the window up
// again, so a label that no longer matches yields no facts or does nothing. Nothing is cached
// between calls, and the callbacks share the host they were made with.
WindowFacts facts_of(const AppWindow& window) {
    GtkWindow* w = window.window;
    GtkWidget* widget = GTK_WIDGET(w);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    // A widget has no GdkWindow until it is realized; the state flags then read false, and the
    // outer size and both positions stay zero.
    const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
    const int scale = gtk_widget_get_scale_factor(widget);
    GtkAllocation view{};
    // The web view's allocation serves as both inner size and web view size: 800 by 600 at scale 2
    // is reported as 1600 by 1200.
    gtk_widget_get_allocation(GTK_WIDGET(window.webview), &view);
    GdkRectangle frame{};
    int inner_x = 0, inner_y = 0;
    if (gdk) {
        gdk_window_get_frame_extents(gdk, &frame);
        gdk_window_get_origin(gdk, &inner_x, &inner_y);
    }
    // Needed twice below: a window of fixed size is reported as not maximizable, even when its own
    // maximizable flag is set.
    const bool resizable = gtk_window_get_resizable(w) != FALSE;
    return WindowFacts{
        .title = gtk_window_get_title(w) ? gtk_window_get_title(w) : "",
        .scale_factor = static_cast<double>(scale),
        .inner_size = {view.width * scale, view.height * scale},
        .outer_size = {frame.width * scale, frame.height * scale},
        .inner_position = {inner_x * scale, inner_y * scale},
        .outer_position = {frame.x * scale, frame.y * scale},
        .webview_size = {view.width * scale, view.height * scale},
        .webview_position = {view.x * scale, view.y * scale},
        .fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0,
        .minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0,
        .maximized = gtk_window_is_maximized(w) != FALSE,
        .focused = gtk_window_has_toplevel_focus(w) != FALSE,
        .decorated = gtk_window_get_decorated(w) != FALSE,
        .resizable = resizable,
        .maximizable = resizable && window.maximizable,
        .minimizable = window.minimizable,
        .closable = gtk_window_get_deletable(w) != FALSE,
        .visible = gtk_widget_get_visible(widget) != FALSE,
        .enabled = gtk_widget_get_sensitive(widget) != FALSE,
        .always_on_top = (state & GDK_WINDOW_STATE_ABOVE) != 0,
    };
}

}  // namespace

// The callbacks hold the host by reference, so it must outlive the returned WindowPlatform.
WindowPlatform window_platform(const LinuxHost& host) {
    return WindowPlatform{
        .labels = [&host] { return labels_of(host.windows); },
        .facts = [&host](std::string_view label) -> std::optional<WindowFacts> {
            const AppWindow* window = host.window_by_label(label);
            if (!window) return std::nullopt;
            return facts_of(*window);
        },
        .toggle_maximize = [&host](std::string_view label) {
            const AppWindow* window = host.window_by_label(label);
            if (!window) return;
            if (gtk_window_is_maximized(window->window)) gtk_window_unmaximize(window->window);
            else gtk_window_maximize(window->window);
        },
        .hide = [&host](std::string_view label) {
            if (const AppWindow* window = host.window_by_label(label)) gtk_widget_hide(GTK_WIDGET(window->window));
        },
        .prefers_dark_theme = [] {
            // g_object_get writes a whole gboolean, which is an int, through this pointer; a C++
            // bool would be too small for it.
            gboolean dark = FALSE;
            g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
            return dark != FALSE;
        },
    };
}

}  // namespace brambleton::gtk
