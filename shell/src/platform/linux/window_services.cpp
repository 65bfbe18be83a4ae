// The read-only commands of the window and web-view groups. Commands that change a window are
// refused by the permission table; any other permitted one that is not served here says so.
#include "gtk_host.hpp"

namespace brambleton::gtk {
namespace {

// Serves each command by comparing its name in turn and answering from the window's current GTK
// state. Both handlers deal with their listing command first, then find the window the call
// addresses and stop with an error if there is none. The window handler answers measures, title
// and theme itself, leaves yes-or-no questions to a helper, and reports a command as unsupported
// only when that helper does not know it either. Sizes and positions are multiplied by the
// window's scale just before they are sent.
const AppWindow* target_window(const GtkHost& host, const BridgeCall& call) {
    return host.window_by_label(addressed_window_label(call));
}

int scale_of(const AppWindow& window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window.window)); }

// An empty result means the command is not one of these flags, which is different from a flag that
// is false; the caller relies on this to go on to its unsupported answer.
std::optional<Reply> window_flag(std::string_view command, const AppWindow& window) {
    GtkWindow* w = window.window;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    // Without a GdkWindow, as before the window is realized, the fullscreen, minimized and
    // always-on-top flags all answer false.
    const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
    if (command == "is_fullscreen") return Reply::success((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    if (command == "is_minimized") return Reply::success((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    if (command == "is_maximized") return Reply::success(gtk_window_is_maximized(w) != FALSE);
    if (command == "is_focused") return Reply::success(gtk_window_has_toplevel_focus(w) != FALSE);
    if (command == "is_decorated") return Reply::success(gtk_window_get_decorated(w) != FALSE);
    if (command == "is_resizable") return Reply::success(gtk_window_get_resizable(w) != FALSE);
    if (command == "is_maximizable") return Reply::success(gtk_window_get_resizable(w) != FALSE);
    if (command == "is_minimizable") return Reply::success(true);
    if (command == "is_closable") return Reply::success(gtk_window_get_deletable(w) != FALSE);
    if (command == "is_visible") return Reply::success(gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE);
    if (command == "is_enabled") return Reply::success(gtk_widget_get_sensitive(GTK_WIDGET(w)) != FALSE);
    if (command == "is_always_on_top") return Reply::success((state & GDK_WINDOW_STATE_ABOVE) != 0);
    return std::nullopt;
}

}  // namespace

// The handler keeps a reference to the host, not a copy, so the host must outlive it. The grants
// passed with a call are not consulted here.
ServiceHandler window_service(GtkHost& host) {
    return [&host](std::string_view command, const BridgeCall& call, std::span<const Grant>) -> Reply {
        // Answered before the lookup because it concerns no single window: it succeeds even when
        // the call's addressed window does not exist.
        if (command == "get_all_windows") {
            Json labels = Json::array();
            for (const auto& [label, window] : host.windows) labels.push_back(label);
            return Reply::success(labels);
        }
        const AppWindow* window = target_window(host, call);
        if (!window) return Reply::error("window not found");
        GtkWindow* w = window->window;
        const int scale = scale_of(*window);
        // GTK returns null for a window whose title was never set; the reply is then an empty
        // string.
        if (command == "title") return Reply::success(gtk_window_get_title(w) ? gtk_window_get_title(w) : "");
        if (command == "scale_factor") return Reply::success(static_cast<double>(scale));
        if (command == "inner_size") {
            GtkAllocation allocation;
            gtk_widget_get_allocation(GTK_WIDGET(window->webview), &allocation);
            return Reply::success(size_json(allocation.width * scale, allocation.height * scale));
        }
        if (command == "outer_size") {
            GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
            GdkRectangle frame{};
            // The frame extents include the window manager's decorations; an unrealized window
            // leaves the rectangle at zero and so answers 0 by 0.
            if (gdk) gdk_window_get_frame_extents(gdk, &frame);
            return Reply::success(size_json(frame.width * scale, frame.height * scale));
        }
        if (command == "inner_position" || command == "outer_position") {
            GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
            GdkRectangle frame{};
            int x = 0, y = 0;
            // The comma operator keeps all three steps under the one condition. The outer position
            // is the corner of the decorated frame, the inner one the corner of the content inside
            // it: a content origin of (100, 50) at scale 2 is answered as (200, 100).
            if (gdk && command == "outer_position") gdk_window_get_frame_extents(gdk, &frame), x = frame.x, y = frame.y;
            if (gdk && command == "inner_position") gdk_window_get_origin(gdk, &x, &y);
            return Reply::success(position_json(x * scale, y * scale));
        }
        if (command == "internal_toggle_maximize") {
            // A window of fixed size is left as it is, and the caller still gets a success with a
            // null value, so the reply does not tell whether anything changed.
            if (gtk_window_get_resizable(w)) {
                if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
                else gtk_window_maximize(w);
            }
            return Reply::success(nullptr);
        }
        if (command == "theme") {
            gboolean dark = FALSE;
            g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
            return Reply::success(dark ? "dark" : "light");
        }
        // Has to come after the named commands and before the unsupported reply, since an empty
        // flag is what lets control fall through.
        if (auto flag = window_flag(command, *window)) return std::move(*flag);
        return Reply::error(unsupported_text(call.command));
    };
}

// Holds the host by reference under the same lifetime rule as the window handler.
ServiceHandler webview_service(GtkHost& host) {
    return [&host](std::string_view command, const BridgeCall& call, std::span<const Grant>) -> Reply {
        if (command == "get_all_webviews") {
            Json views = Json::array();
            // A window holds one web view, which goes by the window's own label, so both fields
            // carry the same value.
            for (const auto& [label, window] : host.windows) views.push_back({{"label", label}, {"windowLabel", label}});
            return Reply::success(views);
        }
        const AppWindow* window = target_window(host, call);
        if (!window) return Reply::error("webview not found");
        const int scale = scale_of(*window);
        // Read once for both commands below; size and position come from the same allocation, in
        // logical pixels until multiplied by the scale.
        GtkAllocation allocation;
        gtk_widget_get_allocation(GTK_WIDGET(window->webview), &allocation);
        if (command == "webview_size") return Reply::success(size_json(allocation.width * scale, allocation.height * scale));
        if (command == "webview_position") return Reply::success(position_json(allocation.x * scale, allocation.y * scale));
        return Reply::error(unsupported_text(call.command));
    };
}

}  // namespace brambleton::gtk
