#include "app_origin.hpp"

#include <algorithm>
#include <cstdint>

#include "app_log.hpp"
#include "ascii.hpp"
#include "preload.hpp"
#include "result.hpp"
#include "uri_text.hpp"

namespace brambleton {
namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

std::string_view content_type_for(std::string_view path) {
    if (path.ends_with(".html")) return "text/html; charset=utf-8";
    if (path.ends_with(".css")) return "text/css; charset=utf-8";
    if (path.ends_with(".woff2")) return "font/woff2";
    if (path.ends_with(".txt")) return kPlainText;
    return "application/octet-stream";
}

OriginResponse response(int status, std::string_view content_type, std::string body) {
    return {status, {{"Content-Type", std::string(content_type)}, {"Cache-Control", "no-store"}}, std::move(body)};
}

OriginResponse not_found() { return response(404, kPlainText, "Not Found"); }
OriginResponse forbidden() { return response(403, kPlainText, "Forbidden"); }

// Pages are decompressed on every request; nothing is ever read from the disk. A page's response
// names its style sheet and fonts, so that they are fetched along with it rather than one after another.
OriginResponse serve_asset(const AppContext& context, std::string_view path) {
    if (const EmbeddedAsset* page = find_asset(context.page_table, path)) {
        auto html = brotli_decompress(page->stored, page->original_size);
        if (!html) return response(500, kPlainText, "The embedded page is damaged");
        OriginResponse served = response(200, content_type_for(path), std::move(*html));
        if (std::string links = preload_links(context.font_store); !links.empty())
            served.headers.push_back({"Link", std::move(links)});
        // The app's own policy, where its settings give one; the shipped page has none, and its
        // inline script and style run.
        if (const auto& policy = context.config.content_security_policy)
            served.headers.push_back({"Content-Security-Policy", *policy});
        return served;
    }
    if (const EmbeddedAsset* font = find_asset(context.font_store, path))
        return response(200, content_type_for(path),
                        std::string(reinterpret_cast<const char*>(font->stored.data()), font->stored.size()));
    return not_found();
}

OriginResponse bridge_reply(const Reply& reply) {
    return response(reply.ok ? 200 : 400, "application/json", reply_body(reply));
}

// What a refusal is answered: not 500, which says the shell has shown the player why.
OriginResponse refusal(const RefusedRequest& refused) {
    switch (refused.why) {
    case RefusedRequest::Why::forbidden: return forbidden();
    case RefusedRequest::Why::incomplete: return response(400, "application/json", "\"incomplete\"");
    case RefusedRequest::Why::unusable_name: return response(400, "application/json", "\"unusable name\"");
    case RefusedRequest::Why::no_copies_named: return response(400, "application/json", "\"no copies named\"");
    case RefusedRequest::Why::malformed_call: return bridge_reply(refused.reply);
    case RefusedRequest::Why::not_found: break;
    }
    return not_found();
}

// What a stored hand-over is answered: the name the copy got, which may not be the page's, and
// the id under which the page may ask to see it. Never its path.
OriginResponse stored_answer(const AppOriginServer& server, const std::string& window_label, const std::string& path) {
    const Json answer{{"name", name_of(path)}, {"id", server.saved_copies.remember(window_label, path)}};
    return response(200, "application/json", answer.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Shows the copies named by `ids` selected in the file manager: only when every id was given to
// this window in this run. A copy gone since is left out; with none left, their folder is opened.
OriginResponse show_copies(const AppOriginServer& server, const std::string& window_label,
                           const std::vector<std::string>& ids) {
    const auto paths = server.saved_copies.paths_for(window_label, ids);
    if (!paths) {
        log_line("showing copies refused: an id this window was not given");
        return forbidden();
    }
    const std::vector<std::string> present = still_present(*paths);
    const Result<void> shown =
        present.empty() ? server.opener.open_path(folder_of(paths->front()), std::nullopt) : server.opener.reveal_items(present);
    if (shown.ok()) return response(200, "application/json", "null");
    log_line("copies not shown: " + shown.error().message);
    return response(500, "application/json", "\"not shown\"");
}

// Only the app's own pages are given leave to read what the bridge host answers.
OriginResponse with_leave_for_app(OriginResponse answer) {
    answer.headers.push_back({"Access-Control-Allow-Origin", kAppOrigin});
    answer.headers.push_back({"Access-Control-Allow-Methods", "POST"});
    answer.headers.push_back({"Access-Control-Allow-Headers", "Content-Type"});
    answer.headers.push_back({"Vary", "Origin"});
    return answer;
}

std::string_view endpoint_name(Endpoint endpoint) {
    switch (endpoint) {
    case Endpoint::asset: return "a page or font";
    case Endpoint::preflight: return "a preflight";
    case Endpoint::bridge_call: return "a bridge call";
    case Endpoint::handover: return "a hand-over";
    case Endpoint::reveal: return "a request to show copies";
    case Endpoint::other: break;
    }
    return "a request";
}

OriginAnswer answer_or_throw(const AppOriginServer& server, const ClassifiedRequest& request) {
    OriginAnswer answer = std::visit(
        [&](const auto& kind) -> OriginAnswer {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, AssetRequest>) {
                return {serve_asset(server.context, kind.path), std::nullopt, false};
            } else if constexpr (std::is_same_v<Kind, PreflightRequest>) {
                return {response(204, kPlainText, ""), std::nullopt, false};
            } else if constexpr (std::is_same_v<Kind, CallRequest>) {
                return {bridge_reply(answer_bridge_call(server.context, server.routes, kind.call)), std::nullopt, false};
            } else if constexpr (std::is_same_v<Kind, HandoverRequest>) {
                const DownloadHandover& handover = kind.handover;
                auto stored = store_download(server.downloads, handover.folder, handover.suggested_name, handover.contents);
                if (stored.ok()) return {stored_answer(server, handover.window_label, stored.value()), std::nullopt, false};
                return {response(500, "application/json", "\"not saved\""), stored.error(), false};
            } else if constexpr (std::is_same_v<Kind, RevealRequest>) {
                return {show_copies(server, request.window_label, kind.ids), std::nullopt, false};
            } else if constexpr (std::is_same_v<Kind, FailedRequest>) {
                return failure_answer(kind.endpoint, false, kind.failure);
            } else {
                if (!kind.log_line.empty()) log_line(kind.log_line);
                return {refusal(kind), std::nullopt, false};
            }
        },
        request.kind);
    if (request.leave_for_app_page) answer.response = with_leave_for_app(std::move(answer.response));
    return answer;
}

}  // namespace

std::string reply_body(const Reply& reply) {
    return reply.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string_view OriginResponse::header(std::string_view name) const {
    for (const Header& entry : headers)
        if (equal_ignoring_ascii_case(entry.name, name)) return entry.value;
    return {};
}

OriginAnswer failure_answer(Endpoint endpoint, bool leave_for_app_page, const Error& failure) {
    log_line("answering " + std::string(endpoint_name(endpoint)) + " failed: " + failure.message + " (at " +
             failure.where.file_name() + ":" + std::to_string(failure.where.line()) + ", thread '" + failure.thread + "')");
    OriginAnswer answer{.response = {}, .not_stored = std::nullopt, .failed = true};
    switch (endpoint) {
    case Endpoint::bridge_call:
        answer.response = bridge_reply(Reply::error("the call failed: " + failure.message));
        break;
    case Endpoint::handover:
        answer.response = response(500, "application/json", "\"not saved\"");
        answer.not_stored = failure;
        break;
    case Endpoint::reveal: answer.response = response(500, "application/json", "\"not shown\""); break;
    default: answer.response = response(500, kPlainText, "Internal Server Error"); break;
    }
    if (leave_for_app_page) answer.response = with_leave_for_app(std::move(answer.response));
    return answer;
}

Endpoint endpoint_of(const ClassifiedRequest& request) {
    return std::visit(
        [](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, AssetRequest>) return Endpoint::asset;
            else if constexpr (std::is_same_v<Kind, PreflightRequest>) return Endpoint::preflight;
            else if constexpr (std::is_same_v<Kind, CallRequest>) return Endpoint::bridge_call;
            else if constexpr (std::is_same_v<Kind, HandoverRequest>) return Endpoint::handover;
            else if constexpr (std::is_same_v<Kind, RevealRequest>) return Endpoint::reveal;
            else if constexpr (std::is_same_v<Kind, FailedRequest>) return kind.endpoint;
            else return Endpoint::other;
        },
        request.kind);
}

OriginAnswer answer_request(const AppOriginServer& server, const ClassifiedRequest& request) {
    try {
        return answer_or_throw(server, request);
    } catch (...) {
        return failure_answer(endpoint_of(request), request.leave_for_app_page, caught_failure(std::current_exception()));
    }
}

OriginResponse cannot_wait_answer(const ClassifiedRequest& request) {
    const bool call = std::holds_alternative<CallRequest>(request.kind);
    const bool handover = std::holds_alternative<HandoverRequest>(request.kind);
    log_line(std::string(call ? "call refused" : handover ? "download refused" : "showing copies refused") +
             ": the engine cannot keep the request open to answer it off the event loop");
    OriginResponse answer = !call ? response(503, "application/json", "\"not kept open\"")
                                     : bridge_reply(Reply::error("the call cannot wait for its answer here"));
    return request.leave_for_app_page ? with_leave_for_app(std::move(answer)) : answer;
}

std::vector<std::uint8_t> read_request_body(const std::function<std::size_t(std::span<std::uint8_t>)>& read) {
    std::vector<std::uint8_t> body;
    std::uint8_t chunk[16384];
    while (const std::size_t count = read(chunk)) body.insert(body.end(), chunk, chunk + std::min(count, sizeof chunk));
    return body;
}

bool is_app_document(std::string_view uri) {
    constexpr std::string_view blob = "blob:";
    if (uri.starts_with(blob)) uri.remove_prefix(blob.size());
    return is_within_origin(uri, kAppOrigin);
}

bool main_frame_may_show(std::string_view uri) { return is_app_document(uri) || uri.starts_with("about:"); }

}  // namespace brambleton
