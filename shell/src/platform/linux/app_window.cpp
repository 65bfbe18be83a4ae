// The configured window: a GTK window holding one web view that shows the app's page.
#include <algorithm>
#include <memory>
#include <string>

#include "linux_host.hpp"

namespace brambleton::gtk {
namespace {

// Only the app's own documents may fill the window: a file dropped outside the drop zone, or a
// link, must not replace the editor. The engine does not say which frame a navigation is for, so
// the decision falls on the response: a foreign main document is refused, while sub-frames may
// show other origins (their calls are remote).
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* raw_uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    const std::string_view uri = raw_uri ? raw_uri : "";
    if (main_frame_may_show(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void add_page_scripts(const LinuxHost& host, WebKitUserContentManager* content) {
    // Only the app's own frames get the script interface; a foreign frame never sees it.
    const std::string pattern = std::string(kAppOrigin) + "/*";
    const char* const allow_list[] = {pattern.c_str(), nullptr};
    for (const std::string_view script : host.page_scripts) {
        const std::string source(script);
        const std::unique_ptr<WebKitUserScript, decltype(&webkit_user_script_unref)> user_script(
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr),
            &webkit_user_script_unref);
        webkit_user_content_manager_add_script(content, user_script.get());
    }
}

void set_window_icon(GtkWindow* window, const RgbaImage& icon) {
    if (icon.pixels.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) return;
    const BytesPtr bytes(g_bytes_new_static(icon.pixels.data(), icon.pixels.size()));
    const auto pixbuf = ObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width), static_cast<int>(icon.height),
        static_cast<int>(icon.width * 4)));
    gtk_window_set_icon(window, pixbuf.get());
}

// The limits as geometry hints of the window; GTK keeps the window within them.
void limit_size(GtkWindow* window, const SizeLimits& limits) {
    GdkGeometry geometry{};
    int hints = 0;
    if (limits.has_min()) {
        geometry.min_width = static_cast<int>(limits.min.width);
        geometry.min_height = static_cast<int>(limits.min.height);
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (limits.has_max()) {
        constexpr double kUnlimited = G_MAXSHORT;  // beyond every screen, and safe for the window system
        geometry.max_width = static_cast<int>(std::min(limits.max.width, kUnlimited));
        geometry.max_height = static_cast<int>(std::min(limits.max.height, kUnlimited));
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints != 0) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

// GTK has no setting for the maximise and minimise buttons: the window manager is told which of
// its functions the window offers once the window exists. GTK itself sets them on realising a
// window that cannot be closed, so the close function is part of the same answer.
void on_realized_offer_functions(GtkWidget* widget, gpointer data) {
    // With GDK_FUNC_ALL, every other bit names a function that is not offered.
    gdk_window_set_functions(gtk_widget_get_window(widget),
                             static_cast<GdkWMFunction>(GDK_FUNC_ALL | GPOINTER_TO_UINT(data)));
}

void offer_window_functions(GtkWindow* window, const WindowPlan& plan) {
    if (plan.maximizable && plan.minimizable) return;
    guint withheld = 0;
    if (!plan.maximizable) withheld |= GDK_FUNC_MAXIMIZE;
    if (!plan.minimizable) withheld |= GDK_FUNC_MINIMIZE;
    if (!plan.closable) withheld |= GDK_FUNC_CLOSE;
    if (!plan.resizable) withheld |= GDK_FUNC_RESIZE;
    g_signal_connect_after(window, "realize", G_CALLBACK(guarded<on_realized_offer_functions>), GUINT_TO_POINTER(withheld));
}

void on_window_destroyed(GtkWidget* widget, gpointer data) {
    auto& host = *static_cast<LinuxHost*>(data);
    const auto found = std::ranges::find_if(host.windows, [&](const auto& entry) {
        return GTK_WIDGET(entry.second.window) == widget;
    });
    if (found == host.windows.end()) return;
    answer_requests_of_closing_window(host, found->first);
    host.windows.erase(found);
    if (host.windows.empty()) gtk_main_quit();
}

}  // namespace

Result<void> open_window(LinuxHost& host, const WindowPlan& plan) {
    if (host.windows.contains(plan.label)) return fail("a window labelled \"" + plan.label + "\" already exists");

    const auto content = ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    add_page_scripts(host, content.get());
    // A floating reference: the window takes it over below.
    auto* webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.web_context.get(),
                                                 "user-content-manager", content.get(), "is-controlled-by-automation",
                                                 host.automation ? TRUE : FALSE, nullptr));

    const WebViewPlan& web = plan.web_view;
    WebKitSettings* settings = webkit_web_view_get_settings(webview);
    webkit_settings_set_enable_javascript(settings, web.javascript);
    webkit_settings_set_enable_developer_extras(settings, web.devtools);
    if (web.user_agent) webkit_settings_set_user_agent(settings, web.user_agent->c_str());
    configure_web_view(host, webview);
    g_signal_connect(webview, "decide-policy", G_CALLBACK(guarded<on_decide_policy>), &host);
    log_page_events(webview);
    if (web.file_drops == FileDrops::refused)
        gtk_drag_dest_unset(GTK_WIDGET(webview));
    else
        deliver_file_drags_to_page(webview);
    if (web.zoom_hotkeys) zoom_with_keys_and_wheel(webview);
    focus_page_after_file_chooser(webview);

    // The page is asked for before the window is built: the engine starts its processes from
    // the loop, and the sooner it is asked the sooner they run beside the window's work.
    const std::string uri = std::string(kAppOrigin) + plan.page_path;
    webkit_web_view_load_uri(webview, uri.c_str());

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, plan.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(plan.client_size.width),
                                static_cast<int>(plan.client_size.height));
    gtk_window_set_position(window, plan.placement == Placement::centred ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    if (plan.placement == Placement::at_position)
        gtk_window_move(window, static_cast<int>(plan.position.x), static_cast<int>(plan.position.y));
    gtk_window_set_resizable(window, plan.resizable);
    gtk_window_set_decorated(window, plan.decorated);
    gtk_window_set_deletable(window, plan.closable);
    gtk_window_set_keep_above(window, plan.layer == StackingLayer::above_others);
    gtk_window_set_keep_below(window, plan.layer == StackingLayer::below_others);
    gtk_window_set_skip_taskbar_hint(window, !plan.in_taskbar);
    gtk_window_set_accept_focus(window, plan.focusable);
    gtk_window_set_focus_on_map(window, plan.focused);
    if (plan.on_every_workspace) gtk_window_stick(window);
    limit_size(window, plan.limits);
    offer_window_functions(window, plan);
    set_window_icon(window, host.context.default_window_icon);
    if (web.first_colour) paint_before_page(window, webview, *web.first_colour);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));

    host.windows.emplace(plan.label, AppWindow{plan.label, window, webview, plan.maximizable, plan.minimizable});
    g_signal_connect(window, "destroy", G_CALLBACK(guarded<on_window_destroyed>), &host);

    gtk_widget_show(GTK_WIDGET(webview));
    if (plan.maximized) gtk_window_maximize(window);
    if (plan.fullscreen) gtk_window_fullscreen(window);
    if (plan.visible) gtk_widget_show(GTK_WIDGET(window));
    if (plan.visible && plan.focused) gtk_window_present(window);
    return {};
}

}  // namespace brambleton::gtk
