/*
 * Moves an engine's request into an OriginRequest, with its body read to the end, and judges by
 * the URI what counts as the app's own document.
 */
#include "origin_request.hpp"

#include <algorithm>
#include <utility>

#include "ascii.hpp"
#include "uri_text.hpp"

namespace brambleton {

OriginRequest origin_request_from(EngineRequest engine, std::string window_label) {
    OriginRequest request{
        .uri = std::move(engine.uri),
        .method = std::move(engine.method),
        .origin = engine.header("Origin"),
        .content_type = engine.header("Content-Type").value_or(""),
        .body = {},
        .window_label = std::move(window_label),
        .header_names = std::move(engine.header_names),
    };
    std::uint8_t chunk[16384];
    // A count of zero ends the body. The min keeps a larger count from reading past the chunk:
    // 20000 would append 16384 bytes.
    while (const std::size_t count = engine.read_body(chunk))
        request.body.insert(request.body.end(), chunk, chunk + std::min(count, sizeof chunk));
    return request;
}

std::string_view OriginResponse::header(std::string_view name) const {
    for (const Header& entry : headers)
        if (equal_ignoring_ascii_case(entry.name, name)) return entry.value;
    // An absent header and one with an empty value look the same to the caller.
    return {};
}

bool is_app_document(std::string_view uri) {
    constexpr std::string_view blob = "blob:";
    if (uri.starts_with(blob)) uri.remove_prefix(blob.size());
    return is_within_origin(uri, kAppOrigin);
}

bool main_frame_may_show(std::string_view uri) { return is_app_document(uri) || uri.starts_with("about:"); }

}  // namespace brambleton
