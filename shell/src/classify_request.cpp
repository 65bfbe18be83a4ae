// Reading each request to the app's scheme once, into the one value everything after dispatches
// on: its host, path, method and origin, the bridge call it carries (parsed strictly, once), the
// hand-over it carries (checked whole), and whether answering it leaves the event loop.
#include <algorithm>
#include <charconv>
#include <cstdint>

#include "app_log.hpp"
#include "app_origin.hpp"
#include "ascii.hpp"
#include "uri_text.hpp"
#include "utf8.hpp"

namespace brambleton {
namespace {

using Refusal = RefusedRequest::Why;


Reply malformed(std::string_view why) { return Reply::error("malformed bridge call: " + std::string(why)); }

// The media type of a Content-Type value, lower-cased: HTTP compares them without regard to case.
std::string media_type(std::string_view content_type) {
    std::string_view type = content_type.substr(0, content_type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    return ascii_lowercase(type);
}


// The byte count a hand-over declares, written as the page writes a number: decimal digits
// without sign, space or leading zero, given once. Nothing for anything a looser reading would take.
std::optional<std::uint64_t> declared_length(std::string_view uri) {
    const auto values = query_parameters(uri, "length");
    if (!values || values->size() != 1) return std::nullopt;
    const std::string& text = values->front();
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    if (!std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t length = 0;
    const char* const end = text.data() + text.size();
    const auto [stopped, error] = std::from_chars(text.data(), end, length);
    if (error != std::errc() || stopped != end) return std::nullopt;  // past 64 bits
    return length;
}

// The declared length as the log shows it: the number, or whether none or a malformed one was given.
std::string length_text(std::string_view uri, std::optional<std::uint64_t> declared) {
    if (declared) return std::to_string(*declared);
    const auto given = query_parameters(uri, "length");
    return given && given->empty() ? "none" : "malformed";
}

// A hand-over to store, or its refusal. Only the app's own page may write into the user's
// folders, and only what arrived whole: a refusal is not 500, so the page knows the shell has
// shown nothing and tells the player itself.
RequestKind handover_kind(const OriginRequest& request) {
    if (request.method != "POST" || request.origin != std::string_view(kAppOrigin))
        return RefusedRequest{.why = Refusal::forbidden, .reply = {}, .log_line = "download refused: not a POST from the app's page"};
    const std::optional<std::uint64_t> declared = declared_length(request.uri);
    const std::uint64_t received = request.body.size();
    if (!declared || *declared != received || received == 0)
        return RefusedRequest{.why = Refusal::incomplete,
                              .reply = {},
                              .log_line = "download refused: declared length " + length_text(request.uri, declared) +
                                          ", received " + std::to_string(received) + " bytes"};
    // The answer names the stored copy in JSON, which carries UTF-8 text only: a name it cannot
    // carry is none the page sends, and nothing is stored under it.
    std::string name = query_parameter(request.uri, "name");
    if (!is_valid_utf8(name))
        return RefusedRequest{.why = Refusal::unusable_name, .reply = {}, .log_line = "download refused: its name is not UTF-8"};
    return HandoverRequest{DownloadHandover{.window_label = request.window_label,
                                            .suggested_name = std::move(name),
                                            .contents = request.body,
                                            .folder = {}}};
}

// Copies to show, by the ids their hand-overs were answered with; which of them this window may
// see is decided off the event loop, with the copies it was given.
RequestKind reveal_kind(const OriginRequest& request) {
    if (request.method != "POST" || request.origin != std::string_view(kAppOrigin))
        return RefusedRequest{.why = Refusal::forbidden, .reply = {}, .log_line = "showing copies refused: not a POST from the app's page"};
    auto ids = query_parameters(request.uri, "id");
    if (!ids || ids->empty()) return RefusedRequest{.why = Refusal::no_copies_named, .reply = {}, .log_line = {}};
    return RevealRequest{std::move(*ids)};
}

RequestKind bridge_host_kind(const OriginRequest& request, std::string_view path, bool from_app) {
    if (request.method == "OPTIONS")
        return from_app ? RequestKind(PreflightRequest{}) : RequestKind(RefusedRequest{.why = Refusal::forbidden, .reply = {}, .log_line = {}});
    if (path == kDownloadPath) return handover_kind(request);
    if (path == kRevealPath) return reveal_kind(request);
    if (!path.starts_with(kBridgePathPrefix)) return RefusedRequest{.why = Refusal::not_found, .reply = {}, .log_line = {}};
    const BridgeRequest bridge_request{
        .method = request.method,
        .path = path,
        .content_type = request.content_type,
        .body = request.body,
        .origin = request.origin,
        .window_label = request.window_label,
        .webview_label = request.window_label,
    };
    ParsedCall parsed = parse_bridge_request(bridge_request, kAppOrigin);
    if (auto* refused = std::get_if<Reply>(&parsed))
        return RefusedRequest{.why = Refusal::malformed_call, .reply = std::move(*refused), .log_line = {}};
    return CallRequest{std::get<BridgeCall>(std::move(parsed))};
}

bool leaves_event_loop(const GroupTable& groups, const BridgeCall& call) {
    if (!call.target) return false;
    const auto group = groups.find(call.target->group);
    return group != groups.end() && group->second.leaves_event_loop;
}

ClassifiedRequest classify_or_throw(const OriginRequest& request, const GroupTable& groups);

}  // namespace

ParsedCall parse_bridge_request(const BridgeRequest& request, std::string_view app_origin) {
    if (request.method != "POST") return malformed("expected POST, got " + std::string(request.method));
    if (!request.path.starts_with(kBridgePathPrefix)) return malformed("not a bridge path");
    auto command = percent_decode(request.path.substr(kBridgePathPrefix.size()));
    if (!command) return malformed("bad percent-encoding in the command name");
    if (!is_valid_utf8(*command)) return malformed("the command name is not UTF-8");

    BridgeCall call = make_bridge_call(
        std::move(*command), Json::object(), std::string(request.window_label), std::string(request.webview_label),
        request.origin && *request.origin == app_origin ? CallerContext::local : CallerContext::remote);

    const std::string type = media_type(request.content_type);
    if (type == "application/octet-stream") {
        call.arguments = Bytes(request.body.begin(), request.body.end());
    } else if (type == "application/json") {
        Json arguments = Json::parse(request.body.begin(), request.body.end(), nullptr, false);
        if (arguments.is_discarded()) return malformed("the arguments are not JSON");
        call.arguments = std::move(arguments);
    } else {
        return malformed("unsupported content type \"" + std::string(request.content_type) + "\"");
    }
    return call;
}

Endpoint endpoint_of(const OriginRequest& request) {
    if (is_within_origin(request.uri, kAppOrigin)) return Endpoint::asset;
    if (!is_within_origin(request.uri, kIpcOrigin)) return Endpoint::other;
    if (request.method == "OPTIONS") return Endpoint::preflight;
    const std::string_view path = path_within_origin(request.uri, kIpcOrigin);
    if (path == kDownloadPath) return Endpoint::handover;
    if (path == kRevealPath) return Endpoint::reveal;
    return path.starts_with(kBridgePathPrefix) ? Endpoint::bridge_call : Endpoint::other;
}

ClassifiedRequest classify_request(const OriginRequest& request, const GroupTable& groups) {
    try {
        return classify_or_throw(request, groups);
    } catch (...) {
        return ClassifiedRequest{.kind = FailedRequest{endpoint_of(request), caught_failure(std::current_exception())},
                                 .window_label = request.window_label,
                                 .leave_for_app_page = request.origin == std::string_view(kAppOrigin),
                                 .leaves_event_loop = false};
    }
}

namespace {

ClassifiedRequest classify_or_throw(const OriginRequest& request, const GroupTable& groups) {
    ClassifiedRequest classified{.kind = RefusedRequest{.why = Refusal::not_found, .reply = {}, .log_line = {}},
                                 .window_label = request.window_label};
    if (is_within_origin(request.uri, kIpcOrigin)) {
        if (request.method != "OPTIONS") log_first_bridge_request(request.header_names);
        const bool from_app = request.origin == std::string_view(kAppOrigin);
        classified.kind = bridge_host_kind(request, path_within_origin(request.uri, kIpcOrigin), from_app);
        classified.leave_for_app_page = from_app;
    } else if (is_within_origin(request.uri, kAppOrigin)) {
        classified.kind = AssetRequest{std::string(path_within_origin(request.uri, kAppOrigin))};
    }
    if (const auto* call = std::get_if<CallRequest>(&classified.kind))
        classified.leaves_event_loop = leaves_event_loop(groups, call->call);
    else
        classified.leaves_event_loop = std::holds_alternative<HandoverRequest>(classified.kind) ||
                                       std::holds_alternative<RevealRequest>(classified.kind);
    return classified;
}

}  // namespace

}  // namespace brambleton
