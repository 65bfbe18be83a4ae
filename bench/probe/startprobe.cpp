// A preloaded library that marks, inside a WebKitGTK program and its engine processes, the moments
// of the start-up that the screen cannot show: libraries loaded, GTK ready, the page asked for,
// each file served, the window mapped and first drawn, the load committed and finished.
//
//     STARTPROBE_LOG=FILE LD_PRELOAD=libstartprobe.so PROGRAM
//
// It wraps a few GTK and WebKit calls that the program makes and calls through to them unchanged.
// Each line of FILE: CLOCK_MONOTONIC in nanoseconds, pid, process name, event, detail. The engine
// starts its processes with our environment, so their start is marked too.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

int g_log = -1;

void mark(const char* event, const char* detail = "") {
    if (g_log < 0) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[512];
    const int length = std::snprintf(line, sizeof line, "%lld %d %s %s %s\n",
                                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, getpid(),
                                     program_invocation_short_name, event, detail);
    if (length > 0) (void)!write(g_log, line, static_cast<size_t>(std::min<int>(length, sizeof line - 1)));
}

__attribute__((constructor)) void on_load() {
    if (const char* path = std::getenv("STARTPROBE_LOG")) g_log = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    mark("process-start");
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer) {
    mark("window-mapped");
    return FALSE;
}

gboolean on_window_draw(GtkWidget* widget, cairo_t*, gpointer) {
    mark("window-drawn");
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_window_draw), nullptr);
    return FALSE;
}

gboolean on_view_draw(GtkWidget*, cairo_t*, gpointer) {
    mark("view-drawn");
    return FALSE;
}

// A top-level window about to be shown: its mapping and first drawing are marked.
void watch_window(GtkWidget* widget) {
    if (!GTK_IS_WINDOW(widget)) return;
    g_signal_connect(widget, "map-event", G_CALLBACK(on_map_event), nullptr);
    g_signal_connect(widget, "draw", G_CALLBACK(on_window_draw), nullptr);
    mark("window-shown");
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_COMMITTED) mark("page-committed");
    if (event == WEBKIT_LOAD_FINISHED) mark("load-finished");
}

}  // namespace

extern "C" {

gboolean gtk_init_check(int* argc, char*** argv) {
    const gboolean ok = next<gboolean (*)(int*, char***)>("gtk_init_check")(argc, argv);
    mark("gtk-ready");
    return ok;
}

void gtk_init(int* argc, char*** argv) {
    next<void (*)(int*, char***)>("gtk_init")(argc, argv);
    mark("gtk-ready");
}

void gtk_widget_show(GtkWidget* widget) {
    watch_window(widget);
    next<void (*)(GtkWidget*)>("gtk_widget_show")(widget);
}

void gtk_widget_show_all(GtkWidget* widget) {
    watch_window(widget);
    next<void (*)(GtkWidget*)>("gtk_widget_show_all")(widget);
}

WebKitWebContext* webkit_web_context_new_ephemeral() {
    mark("context-asked");
    WebKitWebContext* context = next<WebKitWebContext* (*)()>("webkit_web_context_new_ephemeral")();
    mark("context-made");
    return context;
}

WebKitWebContext* webkit_web_context_get_default() {
    mark("context-asked");
    WebKitWebContext* context = next<WebKitWebContext* (*)()>("webkit_web_context_get_default")();
    mark("context-made");
    return context;
}

// Called by both programs right after the web view is constructed.
WebKitSettings* webkit_web_view_get_settings(WebKitWebView* view) {
    mark("view-made");
    return next<WebKitSettings* (*)(WebKitWebView*)>("webkit_web_view_get_settings")(view);
}

GtkWidget* gtk_window_new(GtkWindowType type) {
    mark("window-asked");
    GtkWidget* window = next<GtkWidget* (*)(GtkWindowType)>("gtk_window_new")(type);
    mark("window-made");
    return window;
}

void gtk_main() {
    mark("main-loop");
    next<void (*)()>("gtk_main")();
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect_after(view, "draw", G_CALLBACK(on_view_draw), nullptr);
    mark("load-requested", uri);
    next<void (*)(WebKitWebView*, const gchar*)>("webkit_web_view_load_uri")(view, uri);
}

// How the engine starts its network and web processes: marked with the program it runs.
GSubprocess* g_subprocess_launcher_spawnv(GSubprocessLauncher* launcher, const gchar* const* argv, GError** error) {
    const char* program = argv && argv[0] ? std::strrchr(argv[0], '/') : nullptr;
    mark("spawn", program ? program + 1 : argv && argv[0] ? argv[0] : "");
    return next<GSubprocess* (*)(GSubprocessLauncher*, const gchar* const*, GError**)>("g_subprocess_launcher_spawnv")(
        launcher, argv, error);
}

void webkit_uri_scheme_request_finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length,
                                      const gchar* type) {
    mark("served", webkit_uri_scheme_request_get_path(request));
    next<void (*)(WebKitURISchemeRequest*, GInputStream*, gint64, const gchar*)>("webkit_uri_scheme_request_finish")(
        request, stream, length, type);
}

void webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request, WebKitURISchemeResponse* response) {
    mark("served", webkit_uri_scheme_request_get_path(request));
    next<void (*)(WebKitURISchemeRequest*, WebKitURISchemeResponse*)>("webkit_uri_scheme_request_finish_with_response")(
        request, response);
}

}  // extern "C"
