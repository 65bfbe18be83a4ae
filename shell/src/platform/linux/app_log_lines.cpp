// What the Linux host writes to the app's log: where it is, the start, and what the page's web
// view goes through.
#include <string>

#include "app_log.hpp"
#include "linux_host.hpp"

namespace brambleton::gtk {
namespace {

// The parts 1, 2 and 3 give "1.2.3".
std::string version_text(guint major, guint minor, guint micro) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
}

void on_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer) {
    // The start of a load and its redirects are left out; the address is logged once the load is
    // committed to it, and again at the end. WebKit reports a failed load as finished too, so a
    // "finished" line can follow a "failed" one.
    if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
    const char* uri = webkit_web_view_get_uri(webview);
    log_line(std::string(event == WEBKIT_LOAD_COMMITTED ? "navigation: committed " : "navigation: finished ") +
             (uri ? uri : ""));
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer) {
    log_line(std::string("navigation: failed ") + (uri ? uri : "") + ": " + describe(error));
    // FALSE leaves the failure to WebKit's own handling, so logging it changes nothing on screen.
    return FALSE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
    // Any reason other than the first two is logged as the app's own doing.
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED             ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                                           : "was ended by the app";
    log_line(std::string("process failure: the web process ") + why);
}

}  // namespace

// This only names the folder, under the user's state directory, and does not create it.
std::filesystem::path log_folder(const AppContext& context) {
    return std::filesystem::path(g_get_user_state_dir()) / context.config.product_name;
}

void log_start(const AppContext& context) {
    // The version functions report the libraries loaded at run time, which can be newer than the
    // headers the app was built with.
    log_line("start: " + context.config.product_name + " " + context.config.version + ", GTK " +
             version_text(gtk_get_major_version(), gtk_get_minor_version(), gtk_get_micro_version()) +
             ", WebKitGTK " +
             version_text(webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version()));
}

void log_compositing(const CompositingChoice& choice) {
    // With compositing off and no buffer renderer the line reads "compositing: off, no DMA-BUF
    // renderer (<reason>)".
    log_line(std::string("compositing: ") + (choice.mode == Compositing::off ? "off" : "the engine's default") +
             (choice.gpu_buffer_renderer ? "" : ", no DMA-BUF renderer") + " (" + std::string(choice.reason) + ")");
}

// To be called once for a web view, as a second call would log each event twice, and before its
// first load, or the start of that is missed.
void log_page_events(WebKitWebView* webview) {
    g_signal_connect(webview, "load-changed", G_CALLBACK(guarded<on_load_changed>), nullptr);
    g_signal_connect(webview, "load-failed", G_CALLBACK(guarded<on_load_failed>), nullptr);
    g_signal_connect(webview, "web-process-terminated", G_CALLBACK(guarded<on_web_process_terminated>), nullptr);
}

}  // namespace brambleton::gtk
