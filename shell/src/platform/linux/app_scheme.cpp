// The app's own origin: the embedded page, the fonts and the bridge, answered from memory.
#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <vector>

#include "gtk_host.hpp"
#include "preload.hpp"

namespace brambleton::gtk {
namespace {

struct Served {
    guint status = 200;
    std::string content_type;
    std::string body;
};

std::string_view content_type_for(std::string_view path) {
    if (path.ends_with(".html")) return "text/html; charset=utf-8";
    if (path.ends_with(".css")) return "text/css; charset=utf-8";
    if (path.ends_with(".woff2")) return "font/woff2";
    if (path.ends_with(".txt")) return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

constexpr std::string_view kDownloadPath = "/__download";

Served not_found() { return {404, "text/plain; charset=utf-8", "Not Found"}; }

// Pages are decompressed on every request; nothing is ever read from the disk.
Served serve_asset(const GtkHost& host, std::string_view path) {
    if (const EmbeddedAsset* page = find_asset(host.context.page_table, path)) {
        auto html = brotli_decompress(page->stored, page->original_size);
        if (!html) return {500, "text/plain; charset=utf-8", "The embedded page is damaged"};
        return {200, std::string(content_type_for(path)), std::move(*html)};
    }
    if (const EmbeddedAsset* font = find_asset(host.context.font_store, path))
        return {200, std::string(content_type_for(path)),
                std::string(reinterpret_cast<const char*>(font->stored.data()), font->stored.size())};
    return not_found();
}

std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
    std::vector<std::uint8_t> body;
    const auto stream = ObjectRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return body;
    std::uint8_t chunk[16384];
    while (true) {
        const gssize read = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr);
        if (read <= 0) break;
        body.insert(body.end(), chunk, chunk + read);
    }
    return body;
}

// What the engine says about a request to the bridge host; the page can set none of it.
struct RequestFacts {
    std::string_view method;
    std::optional<std::string_view> origin;
    std::string_view content_type;
};

RequestFacts facts_of(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    const char* content_type = headers ? soup_message_headers_get_one(headers, "Content-Type") : nullptr;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    return {method ? method : "", origin ? std::optional<std::string_view>(origin) : std::nullopt,
            content_type ? content_type : ""};
}

Served serve_bridge(const GtkHost& host, WebKitURISchemeRequest* request, const RequestFacts& facts,
                    std::string_view path) {
    const std::vector<std::uint8_t> body = read_body(request);

    const AppWindow* window = host.window_of(webkit_uri_scheme_request_get_web_view(request));
    const std::string label = window ? window->label : std::string();
    const BridgeRequest bridge_request{
        .method = facts.method,
        .path = path,
        .content_type = facts.content_type,
        .body = body,
        .origin = facts.origin,
        .window_label = label,
        .webview_label = label,
    };
    const Reply reply = answer_bridge_request(host.context, {host.services, host.dispatcher}, bridge_request, kAppOrigin);
    return {reply.ok ? 200u : 400u, "application/json", reply_body(reply)};
}

void finish(WebKitURISchemeRequest* request, const Served& served, bool allow_app_origin, const std::string& link = {}) {
    const BytesPtr bytes(g_bytes_new(served.body.data(), served.body.size()));
    const auto stream = ObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    const auto response = ObjectRef<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(served.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), served.status, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The headers replace the response's content type, so it travels among them.
    soup_message_headers_append(headers, "Content-Type", served.content_type.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (!link.empty()) soup_message_headers_append(headers, "Link", link.c_str());
    if (allow_app_origin) {
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);
        soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
        soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
        soup_message_headers_append(headers, "Vary", "Origin");
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_response_set_content_type(response.get(), served.content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::string query_parameter(const char* uri_text, const char* key) {
    const std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(uri_text, G_URI_FLAGS_ENCODED_QUERY, nullptr),
                                                            &g_uri_unref);
    if (!uri || !g_uri_get_query(uri.get())) return {};
    const std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> query(
        g_uri_parse_params(g_uri_get_query(uri.get()), -1, "&", G_URI_PARAMS_NONE, nullptr), &g_hash_table_unref);
    const auto* value = query ? static_cast<const char*>(g_hash_table_lookup(query.get(), key)) : nullptr;
    return value ? value : "";
}

// Bytes that the app's page offers as a download; nobody else may write into the user's folders.
Served accept_download(const GtkHost& host, WebKitURISchemeRequest* request, const RequestFacts& facts, bool from_app) {
    if (!from_app || facts.method != "POST") return {403, "text/plain; charset=utf-8", "Forbidden"};
    const std::string name = query_parameter(webkit_uri_scheme_request_get_uri(request), "name");
    const std::vector<std::uint8_t> body = read_body(request);
    const bool saved = save_download(host, webkit_uri_scheme_request_get_web_view(request), name.c_str(), body);
    return saved ? Served{200, "application/json", "null"} : Served{500, "application/json", "\"not saved\""};
}

// A CORS preflight: only the app's own pages are told they may call.
Served answer_preflight(bool from_app) {
    if (!from_app) return {403, "text/plain; charset=utf-8", "Forbidden"};
    return {204, "text/plain; charset=utf-8", ""};
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& host = *static_cast<const GtkHost*>(data);
    const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    const std::string_view path = raw_path ? raw_path : "";
    if (is_within_origin(uri, kBridgeOrigin)) {
        const RequestFacts facts = facts_of(request);
        const bool from_app = facts.origin == std::string_view(kAppOrigin);
        if (facts.method == "OPTIONS") return finish(request, answer_preflight(from_app), from_app);
        if (path == kDownloadPath) return finish(request, accept_download(host, request, facts, from_app), from_app);
        if (!path.starts_with(kBridgePathPrefix)) return finish(request, not_found(), from_app);
        return finish(request, serve_bridge(host, request, facts, path), from_app);
    }
    if (is_within_origin(uri, kAppOrigin)) {
        const Served served = serve_asset(host, path);
        // A page's style sheet and fonts are fetched along with it rather than one after another.
        const bool page = served.status == 200 && find_asset(host.context.page_table, path);
        return finish(request, served, false, page ? preload_links(host.context.font_store) : std::string());
    }
    finish(request, not_found(), false);
}

}  // namespace

void register_app_scheme(GtkHost& host) {
    WebKitWebContext* context = host.web_context.get();
    webkit_web_context_register_uri_scheme(context, kAppScheme, on_app_request, &host, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace brambleton::gtk
