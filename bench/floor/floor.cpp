// The floor: the least a GTK 3 + WebKitGTK 4.1 program does to show the page from a custom URI
// scheme. One window, one web view, files answered from the directory given on the command line.
// No bridge, no injected scripts, no settings beyond the defaults.
//
//     floor <directory holding index.html>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "gobject_ref.hpp"

namespace {

constexpr const char* kScheme = "floor";

const char* content_type_for(std::string_view path) {
    if (path.ends_with(".html")) return "text/html; charset=utf-8";
    if (path.ends_with(".css")) return "text/css; charset=utf-8";
    if (path.ends_with(".woff2")) return "font/woff2";
    return "application/octet-stream";
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    const std::string& root = *static_cast<const std::string*>(data);
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    gchar* contents = nullptr;
    gsize length = 0;
    if (path.find("..") != std::string_view::npos ||
        !g_file_get_contents((root + std::string(path)).c_str(), &contents, &length, nullptr)) {
        const brambleton::gtk::ErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    const brambleton::gtk::BytesPtr bytes(g_bytes_new_take(contents, length));
    const auto stream = brambleton::gtk::ObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(length), content_type_for(path));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: floor <directory holding index.html>\n");
        return 2;
    }
    gtk_init(nullptr, nullptr);
    const std::string root = argv[1];

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, kScheme, on_request, const_cast<std::string*>(&root), nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
