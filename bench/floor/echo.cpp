// The engine's bare round trip for the bridge's transport: a page on echo://localhost POSTs to
// echo://ipc.localhost/echo (a cross-origin CORS fetch, so the engine adds the Origin header),
// and the custom scheme handler answers each body with itself: no parsing, no checks. It takes
// automation only when started by WebKitWebDriver, the way the app does, so it can be driven.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "gobject_ref.hpp"

namespace {

// Sends each echo: request to on_request, which sorts by URL and method: the page for addresses
// outside kEchoOrigin, an empty preflight reply for OPTIONS, and otherwise the bytes that
// read_body collected, with answer building the response in each case. main registers the scheme
// and its security properties before it creates the view and loads the page. Under automation the
// driver is handed that same view through g_view, so main must set it before the main loop runs.
constexpr const char* kScheme = "echo";
constexpr const char* kPageOrigin = "echo://localhost";
// Matched as a prefix, so any path on this host echoes; the closing slash keeps a longer host name
// that merely begins the same way from matching.
constexpr std::string_view kEchoOrigin = "echo://ipc.localhost/";
constexpr std::string_view kPage = "<!doctype html><meta charset=utf-8><title>echo</title><p>echo</p>";

WebKitWebView* g_view = nullptr;

// A request without a body stream gives an empty vector, which is echoed as a zero-length reply.
std::vector<char> read_body(WebKitURISchemeRequest* request) {
    std::vector<char> body;
    const auto stream = brambleton::gtk::ObjectRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return body;
    char chunk[16384];
    // Zero marks the end and a negative count an error; both stop the loop, so a failed read
    // returns what arrived before it. A 40000-byte body needs at least three reads: 16384, 16384
    // and 7232.
    for (gssize read; (read = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr)) > 0;)
        body.insert(body.end(), chunk, chunk + read);
    return body;
}

void answer(WebKitURISchemeRequest* request, guint status, const char* type, std::string_view body, bool cors) {
    // g_bytes_new copies the body, because the engine may read the stream after the caller's
    // vector is gone.
    const brambleton::gtk::BytesPtr bytes(g_bytes_new(body.data(), body.size()));
    const auto stream = brambleton::gtk::ObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    const auto response = brambleton::gtk::ObjectRef<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    // The page and the echo host are different origins, so the preflight and the POST reply both
    // need these headers before the script can read the answer.
    if (cors) {
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", kPageOrigin);
        soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
        soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
        soup_message_headers_append(headers, "Vary", "Origin");
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
    if (!std::string_view(webkit_uri_scheme_request_get_uri(request)).starts_with(kEchoOrigin))
        return answer(request, 200, "text/html; charset=utf-8", kPage, false);
    // A JSON content type makes the browser send this preflight first; it is answered without
    // reading a body.
    if (std::string_view(webkit_uri_scheme_request_get_http_method(request)) == "OPTIONS")
        return answer(request, 204, "text/plain; charset=utf-8", "", true);
    const std::vector<char> body = read_body(request);
    answer(request, 200, "application/json", std::string_view(body.data(), body.size()), true);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer) { return g_view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "echo");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}

}  // namespace

int main() {
    gtk_init(nullptr, nullptr);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, kScheme, on_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    // Without this the engine refuses fetch calls to a custom scheme from another origin.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    const bool automation = g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "echo");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    // Both properties can be set only at construction, hence g_object_new.
    g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    // Swapped, so the window arrives as the argument to destroy; its destroy signal then ends
    // gtk_main.
    g_signal_connect_swapped(g_view, "close", G_CALLBACK(gtk_widget_destroy), window);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
    webkit_web_view_load_uri(g_view, "echo://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
