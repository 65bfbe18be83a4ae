// How a window's web view is set up to open fast and light: GL compositing only where a GPU draws,
// and the page's own colour on screen from the first frame.
#include <string>

#include "gtk_host.hpp"

namespace brambleton::gtk {

void configure_web_view(const GtkHost& host, WebKitWebView* webview) {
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

}  // namespace brambleton::gtk
