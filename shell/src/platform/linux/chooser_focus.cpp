// When the file chooser closes, the window is active again but nothing in it is focused anew: the
// page's focused control stays as it was, so a screen reader announces the window and nothing of
// the page, and the player does not know where the keys go. Once the window is active again, the
// control that opened the chooser (or whichever has the page's focus then) is focused afresh,
// which a screen reader announces like any focus change.
#include <memory>

#include "gobject_ref.hpp"
#include "linux_host.hpp"

namespace brambleton::gtk {
namespace {

// Blurred, then focused on the next frame: a focus given back in the same turn is no change to
// the engine, and nothing would be announced. Unless the page has moved the focus meanwhile (to
// what it loaded from the chosen files): then that stands.
constexpr const char* kFocusAfresh = R"((() => {
  const control = document.activeElement;
  if (!control || control === document.body) return;
  control.blur();
  requestAnimationFrame(() => {
    const moved = document.activeElement && document.activeElement !== document.body;
    if (!moved && control.isConnected) control.focus({ preventScroll: true });
  });
})())";

using WebViewHold = ObjectRef<WebKitWebView>;

void focus_page_afresh(WebKitWebView* webview) {
    webkit_web_view_evaluate_javascript(webview, kFocusAfresh, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void on_window_active(GtkWindow* window, GParamSpec*, gpointer webview) {
    if (!gtk_window_is_active(window)) return;
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(guarded<on_window_active>), webview);
    focus_page_afresh(WEBKIT_WEB_VIEW(webview));
}

// The request goes when the chooser has been answered, a choice or a cancel alike.
void on_chooser_answered(gpointer data, GObject*) {
    const std::unique_ptr<WebViewHold> hold(static_cast<WebViewHold*>(data));
    WebKitWebView* webview = hold->get();
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(webview));
    if (!GTK_IS_WINDOW(toplevel)) return;
    if (gtk_window_is_active(GTK_WINDOW(toplevel))) {
        focus_page_afresh(webview);
        return;
    }
    // The window owns the web view, so the web view outlives this handler.
    g_signal_connect(toplevel, "notify::is-active", G_CALLBACK(guarded<on_window_active>), webview);
}

gboolean on_run_file_chooser(WebKitWebView* webview, WebKitFileChooserRequest* request, gpointer) {
    auto hold = std::make_unique<WebViewHold>(WebViewHold::retain(webview));
    g_object_weak_ref(G_OBJECT(request), guarded<on_chooser_answered>, hold.release());
    return FALSE;  // the engine's own chooser
}

}  // namespace

void focus_page_after_file_chooser(WebKitWebView* webview) {
    g_signal_connect(webview, "run-file-chooser", G_CALLBACK(guarded<on_run_file_chooser>), nullptr);
}

}  // namespace brambleton::gtk
