#include "classify_request.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "app_log.hpp"
#include "uri_text.hpp"
#include "utf8.hpp"

namespace brambleton {
namespace {

using Refusal = RefusedRequest::Why;

RefusedRequest refused(Refusal why, std::string log_line = {}) {
    return RefusedRequest{.why = why, .reply = {}, .log_line = std::move(log_line)};
}

// Where a request was sent, read from its URI once; what every classifier reads.
struct Destination {
    enum class Host { app, bridge, elsewhere };
    Host host = Host::elsewhere;
    std::string_view path;  // still percent-encoded, without query or fragment
    std::optional<std::vector<QueryParameter>> query;  // decoded; nothing when it does not decode

    explicit Destination(std::string_view uri) {
        if (is_within_origin(uri, kIpcOrigin)) {
            host = Host::bridge;
            path = path_within_origin(uri, kIpcOrigin);
            query = decoded_query(uri);
        } else if (is_within_origin(uri, kAppOrigin)) {
            host = Host::app;
            path = path_within_origin(uri, kAppOrigin);
        }
    }

    Endpoint endpoint(std::string_view method) const {
        if (host == Host::app) return Endpoint::asset;
        if (host != Host::bridge) return Endpoint::other;
        if (method == "OPTIONS") return Endpoint::preflight;
        if (path == kDownloadPath) return Endpoint::handover;
        if (path == kRevealPath) return Endpoint::reveal;
        return path.starts_with(kBridgePathPrefix) ? Endpoint::bridge_call : Endpoint::other;
    }

    // The values of `name` in the query; nothing when the query does not decode.
    std::optional<std::vector<std::string>> values(std::string_view name) const {
        if (!query) return std::nullopt;
        return values_of(*query, name);
    }
};

// The byte count a hand-over declares, written as the page writes a number: decimal digits
// without sign, space or leading zero, given once. Nothing for anything a looser reading would take.
std::optional<std::uint64_t> declared_length(const std::optional<std::vector<std::string>>& given) {
    if (!given || given->size() != 1) return std::nullopt;
    const std::string& text = given->front();
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    if (!std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t length = 0;
    const char* const end = text.data() + text.size();
    const auto [stopped, error] = std::from_chars(text.data(), end, length);
    if (error != std::errc() || stopped != end) return std::nullopt;  // past 64 bits
    return length;
}

// A hand-over to store, or its refusal. Only the app's own page may write into the user's
// folders, and only what arrived whole: a refusal is not 500, so the page knows the shell has
// shown nothing and tells the player itself.
RequestKind handover_kind(OriginRequest& request, const Destination& destination, bool from_app,
                          const ClassifyingHost& host) {
    if (request.method != "POST" || !from_app)
        return refused(Refusal::forbidden, "download refused: not a POST from the app's page");
    const auto given = destination.values("length");
    const std::optional<std::uint64_t> declared = declared_length(given);
    const std::uint64_t received = request.body.size();
    if (!declared || *declared != received || received == 0) {
        const std::string length = declared ? std::to_string(*declared) : given && given->empty() ? "none" : "malformed";
        return refused(Refusal::incomplete,
                       "download refused: declared length " + length + ", received " + std::to_string(received) + " bytes");
    }
    // The answer names the stored copy in JSON, which carries UTF-8 text only: a name it cannot
    // carry is none the page sends, and nothing is stored under it.
    auto names = destination.values("name");
    std::string name = names && !names->empty() ? std::move(names->back()) : std::string();
    if (!is_valid_utf8(name)) return refused(Refusal::unusable_name, "download refused: its name is not UTF-8");
    return HandoverRequest{.suggested_name = std::move(name), .contents = std::move(request.body), .folder = host.downloads_folder()};
}

// Copies to show, by the ids their hand-overs were answered with; which of them this window may
// see is decided off the event loop, with the copies it was given.
RequestKind reveal_kind(const OriginRequest& request, const Destination& destination, bool from_app) {
    if (request.method != "POST" || !from_app)
        return refused(Refusal::forbidden, "showing copies refused: not a POST from the app's page");
    auto ids = destination.values("id");
    if (!ids || ids->empty()) return refused(Refusal::no_copies_named);
    return RevealRequest{std::move(*ids)};
}

RequestKind call_kind(OriginRequest& request, const Destination& destination, const GroupTable& groups) {
    ParsedCall parsed = parse_bridge_request(
        BridgeRequest{.method = request.method,
                      .encoded_command = destination.path.substr(kBridgePathPrefix.size()),
                      .content_type = request.content_type,
                      .body = std::move(request.body),
                      .origin = request.origin,
                      .window_label = request.window_label},
        kAppOrigin);
    if (auto* refusal = std::get_if<Reply>(&parsed))
        return RefusedRequest{.why = Refusal::malformed_call, .reply = std::move(*refusal), .log_line = {}};
    BridgeCall& call = std::get<BridgeCall>(parsed);
    const RunningGroup* group = group_of(groups, call);
    return CallRequest{std::move(call), group};
}

ClassifiedRequest classify(OriginRequest& request, const Destination& destination, const ClassifyingHost& host) {
    ClassifiedRequest classified{.kind = refused(Refusal::not_found), .window_label = request.window_label};
    const bool from_app = request.origin == std::string_view(kAppOrigin);
    switch (destination.endpoint(request.method)) {
    case Endpoint::asset: classified.kind = AssetRequest{std::string(destination.path)}; return classified;
    case Endpoint::other: break;
    case Endpoint::preflight: classified.kind = from_app ? RequestKind(PreflightRequest{}) : refused(Refusal::forbidden); break;
    case Endpoint::handover: classified.kind = handover_kind(request, destination, from_app, host); break;
    case Endpoint::reveal: classified.kind = reveal_kind(request, destination, from_app); break;
    case Endpoint::bridge_call: classified.kind = call_kind(request, destination, host.groups); break;
    }
    if (destination.host != Destination::Host::bridge) return classified;
    if (request.method != "OPTIONS") log_first_ipc_request(request.header_names);
    classified.leave_for_app_page = from_app;
    if (const auto* call = std::get_if<CallRequest>(&classified.kind))
        classified.leaves_event_loop = call->group && call->group->leaves_event_loop;
    else
        classified.leaves_event_loop = std::holds_alternative<HandoverRequest>(classified.kind) ||
                                       std::holds_alternative<RevealRequest>(classified.kind);
    return classified;
}

}  // namespace

ClassifiedRequest classify_request(OriginRequest request, const ClassifyingHost& host) {
    Endpoint endpoint = Endpoint::other;
    try {
        const Destination destination(request.uri);
        endpoint = destination.endpoint(request.method);
        return classify(request, destination, host);
    } catch (...) {
        return ClassifiedRequest{.kind = FailedRequest{endpoint, caught_failure(std::current_exception())},
                                 .window_label = std::move(request.window_label),
                                 .leave_for_app_page = request.origin == std::string_view(kAppOrigin),
                                 .leaves_event_loop = false};
    }
}

Endpoint endpoint_of(const OriginRequest& request) { return Destination(request.uri).endpoint(request.method); }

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

}  // namespace brambleton
