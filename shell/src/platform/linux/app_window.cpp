// The configured window: a GTK window holding one web view that shows the app's page.
#include <memory>
#include <string>

#include "gtk_host.hpp"
#include "page_colour.hpp"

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
    if (is_app_document(uri) || uri.starts_with("about:")) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void add_page_scripts(const GtkHost& host, WebKitUserContentManager* content) {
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

void on_window_destroyed(GtkWidget* widget, gpointer data) {
    auto& host = *static_cast<GtkHost*>(data);
    std::erase_if(host.windows, [&](const auto& entry) { return GTK_WIDGET(entry.second.window) == widget; });
    if (host.windows.empty()) gtk_main_quit();
}

}  // namespace

std::optional<std::string> open_window(GtkHost& host, const WindowConfig& config) {
    if (host.windows.contains(config.label)) return "a window labelled \"" + config.label + "\" already exists";
    if (auto error = window_page_error(host.context, config)) return error;
    const std::string page_path = "/" + config.url;
    // Found: window_page_error has checked it.
    const EmbeddedAsset* page = find_asset(host.context.page_table, page_path);

    const auto content = ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    add_page_scripts(host, content.get());
    // A floating reference: the window takes it over below.
    auto* webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.web_context.get(),
                                                 "user-content-manager", content.get(), "is-controlled-by-automation",
                                                 host.automation ? TRUE : FALSE, nullptr));

    WebKitSettings* settings = webkit_web_view_get_settings(webview);
    webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
    webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(false));
    if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
    configure_web_view(host, webview);
    g_signal_connect(webview, "decide-policy", G_CALLBACK(on_decide_policy), &host);
    log_page_events(webview);
    if (config.drag_drop_enabled)
        gtk_drag_dest_unset(GTK_WIDGET(webview));  // the shell takes drops itself
    else
        deliver_file_drags_to_page(webview);

    // The page is asked for before the window is built: the engine starts its processes from
    // the loop, and the sooner it is asked the sooner they run beside the window's work.
    const std::string uri = std::string(kAppOrigin) + page_path;
    webkit_web_view_load_uri(webview, uri.c_str());

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(config.width), static_cast<int>(config.height));
    gtk_window_set_position(window, config.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    if (config.x && config.y) gtk_window_move(window, static_cast<int>(*config.x), static_cast<int>(*config.y));
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_deletable(window, config.closable);
    gtk_window_set_keep_above(window, config.always_on_top);
    gtk_window_set_keep_below(window, config.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
    gtk_window_set_accept_focus(window, config.focusable);
    gtk_window_set_focus_on_map(window, config.focus);
    if (config.min_width && config.min_height) {
        GdkGeometry geometry{};
        geometry.min_width = static_cast<int>(*config.min_width);
        geometry.min_height = static_cast<int>(*config.min_height);
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    set_window_icon(window, host.context.default_window_icon);
    const std::string html = brotli_decompress(page->stored, page->original_size).value_or("");
    if (const auto colour = initial_background(config, html)) paint_before_page(window, webview, *colour);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));

    host.windows.emplace(config.label, AppWindow{config.label, window, webview});
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), &host);

    gtk_widget_show(GTK_WIDGET(webview));
    if (config.maximized) gtk_window_maximize(window);
    if (config.fullscreen) gtk_window_fullscreen(window);
    if (config.visible) gtk_widget_show(GTK_WIDGET(window));
    if (config.visible && config.focus) gtk_window_present(window);
    return std::nullopt;
}

}  // namespace brambleton::gtk
