// How a window's web view is set up to open fast and light: GL compositing only where a GPU draws,
// and the page's own colour on screen from the first frame.
#include <string>

#include "linux_host.hpp"
#include "zoom_levels.hpp"

namespace brambleton::gtk {
namespace {

void zoom(WebKitWebView* webview, ZoomStep step) {
    webkit_web_view_set_zoom_level(webview, zoom_level_after(webkit_web_view_get_zoom_level(webview), step));
}

// Ctrl alone, or with Shift, which the plus sign needs on many layouts.
bool only_ctrl_held(guint state) {
    return (state & gtk_accelerator_get_default_mod_mask() & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK;
}

// Handled before the page sees the key, as a browser's zoom keys are.
gboolean on_zoom_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
    if (!only_ctrl_held(event->state)) return FALSE;
    switch (event->keyval) {
    case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_KP_Add:
        zoom(WEBKIT_WEB_VIEW(widget), ZoomStep::in);
        return TRUE;
    case GDK_KEY_minus: case GDK_KEY_underscore: case GDK_KEY_KP_Subtract:
        zoom(WEBKIT_WEB_VIEW(widget), ZoomStep::out);
        return TRUE;
    case GDK_KEY_0: case GDK_KEY_KP_0:
        zoom(WEBKIT_WEB_VIEW(widget), ZoomStep::reset);
        return TRUE;
    default:
        return FALSE;
    }
}

gboolean on_zoom_wheel(GtkWidget* widget, GdkEventScroll* event, gpointer) {
    if (!only_ctrl_held(event->state)) return FALSE;
    double dx = 0, dy = 0;
    if (event->direction == GDK_SCROLL_UP) dy = -1;
    else if (event->direction == GDK_SCROLL_DOWN) dy = 1;
    else if (event->direction == GDK_SCROLL_SMOOTH) gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
    if (dy != 0) zoom(WEBKIT_WEB_VIEW(widget), dy < 0 ? ZoomStep::in : ZoomStep::out);
    return TRUE;
}

}  // namespace

void configure_web_view(const LinuxHost& host, WebKitWebView* webview) {
    WebKitSettings* settings = webkit_web_view_get_settings(webview);
    if (host.compositing.mode == Compositing::off)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void paint_before_page(GtkWindow* window, WebKitWebView* webview, const Color& colour) {
    const GdkRGBA rgba{colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0};
    webkit_web_view_set_background_color(webview, &rgba);
    // The window itself too: it is what shows before the web view has been given its size.
    const auto provider = ObjectRef<GtkCssProvider>::adopt(gtk_css_provider_new());
    const CharPtr css(g_strdup_printf("window { background-color: rgba(%d,%d,%d,%g); }", colour.r, colour.g, colour.b,
                                      colour.a / 255.0));
    gtk_css_provider_load_from_data(provider.get(), css.get(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void zoom_with_keys_and_wheel(WebKitWebView* webview) {
    g_signal_connect(webview, "key-press-event", G_CALLBACK(guarded<on_zoom_key>), nullptr);
    g_signal_connect(webview, "scroll-event", G_CALLBACK(guarded<on_zoom_wheel>), nullptr);
}

}  // namespace brambleton::gtk
