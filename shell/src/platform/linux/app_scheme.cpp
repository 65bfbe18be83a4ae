// The app's scheme on WebKitGTK: each request is handed to the host's core as plain values, and
// its answer given back to the engine when the core has it, now or later.
#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux_host.hpp"

namespace brambleton::gtk {
namespace {

void finish_with_response(WebKitURISchemeRequest* request, const OriginResponse& answer) {
    const BytesPtr bytes(g_bytes_new(answer.body.data(), answer.body.size()));
    const auto stream = ObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    const auto response = ObjectRef<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    // The headers replace the response's content type, so it travels among them as well.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const Header& header : answer.headers)
        soup_message_headers_append(headers, header.name.c_str(), header.value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    const std::string content_type(answer.header("Content-Type"));
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The answer, or, when it cannot be made into the engine's response, the engine's own failure:
// the request ends either way.
void finish(WebKitURISchemeRequest* request, const OriginResponse& answer) noexcept {
    try {
        finish_with_response(request, answer);
    } catch (...) {
        const ErrorPtr failure(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the answer could not be given"));
        webkit_uri_scheme_request_finish_error(request, failure.get());
    }
}

std::vector<std::string> header_names(SoupMessageHeaders* headers) {
    std::vector<std::string> names;
    if (!headers) return names;
    soup_message_headers_foreach(
        headers, [](const char* name, const char*, gpointer list) { static_cast<std::vector<std::string>*>(list)->push_back(name); },
        &names);
    return names;
}

// The engine's request, read through its accessors.
EngineRequest engine_request(WebKitURISchemeRequest* request) {
    const auto text = [](const char* value) { return value ? std::string(value) : std::string(); };
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    auto stream = std::make_shared<ObjectRef<GInputStream>>(
        ObjectRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request)));
    return EngineRequest{
        .uri = text(webkit_uri_scheme_request_get_uri(request)),
        .method = text(webkit_uri_scheme_request_get_http_method(request)),
        .header = [headers](std::string_view name) -> std::optional<std::string> {
            const char* value = headers ? soup_message_headers_get_one(headers, std::string(name).c_str()) : nullptr;
            return value ? std::optional<std::string>(value) : std::nullopt;
        },
        .header_names = header_names(headers),
        .read_body = [stream](std::span<std::uint8_t> chunk) -> std::size_t {
            if (!*stream) return 0;
            const gssize read = g_input_stream_read(stream->get(), chunk.data(), chunk.size(), nullptr, nullptr);
            return read > 0 ? static_cast<std::size_t>(read) : 0;
        },
    };
}

// A request's failure, here as in the core, is its answer: it never ends the app.
void on_app_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
    auto& host = *static_cast<LinuxHost*>(data);
    try {
        // The engine waits for a request until it is finished; holding it is all it takes to answer later.
        Responder responder{
            .answer = [held = ObjectRef<WebKitURISchemeRequest>::retain(request)](const OriginResponse& answer) {
                finish(held.get(), answer);
            },
            .defer = [] { return true; },
        };
        const AppWindow* window = host.window_of(webkit_uri_scheme_request_get_web_view(request));
        std::string label = window ? window->label : std::string();
        OriginRequest values;
        try {
            values = origin_request_from(engine_request(request), std::move(label));
        } catch (...) {
            values.uri = webkit_uri_scheme_request_get_uri(request) ? webkit_uri_scheme_request_get_uri(request) : "";
            return host.scheme_requests.serve_failure(host.origin_server(), values, caught_failure(std::current_exception()),
                                                      responder);
        }
        host.scheme_requests.serve(host.origin_server(), std::move(values), std::move(responder));
    } catch (...) {
        // Not even a responder: the engine's own failure ends the request.
        finish(request, OriginResponse{500, {}, {}});
    }
}

}  // namespace

void register_app_scheme(LinuxHost& host) {
    WebKitWebContext* context = host.web_context.get();
    webkit_web_context_register_uri_scheme(context, kAppScheme, on_app_request, &host, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace brambleton::gtk
