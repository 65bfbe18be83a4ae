#include "bridge.hpp"

#include "ascii.hpp"
#include "permission_check.hpp"
#include "uri_text.hpp"
#include "utf8.hpp"

namespace brambleton {
namespace {

Reply malformed(std::string_view why) { return Reply::error("malformed bridge call: " + std::string(why)); }

// The media type of a Content-Type value, lower-cased: HTTP compares them without regard to case.
std::string media_type(std::string_view content_type) {
    std::string_view type = content_type.substr(0, content_type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    return ascii_lowercase(type);
}

}  // namespace

std::optional<GroupCommand> split_group_command(std::string_view name) {
    if (!name.starts_with(kGroupPrefix)) return std::nullopt;
    name.remove_prefix(kGroupPrefix.size());
    const auto bar = name.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    return GroupCommand{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

std::string group_command_name(std::string_view group, std::string_view command) {
    return std::string(kGroupPrefix) + std::string(group) + "|" + std::string(command);
}

BridgeCall make_bridge_call(std::string command, Arguments arguments, std::string window_label, std::string webview_label,
                            CallerContext caller) {
    std::optional<GroupCommand> target = split_group_command(command);
    return BridgeCall{.command = std::move(command),
                      .arguments = std::move(arguments),
                      .window_label = std::move(window_label),
                      .webview_label = std::move(webview_label),
                      .caller = caller,
                      .target = std::move(target)};
}

bool leaves_event_loop(const GroupTable& groups, const BridgeCall& call) {
    if (!call.target) return false;
    const auto group = groups.find(call.target->group);
    return group != groups.end() && group->second.leaves_event_loop;
}

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

std::string unsupported_text(std::string_view command) {
    return "Command " + std::string(command) + " is not supported by this shell";
}

std::string reply_body(const Reply& reply) {
    return reply.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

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

Reply answer_bridge_call(const AppContext& context, const BridgeRoutes& routes, BridgeCall call) {
    // Replies travel in the answer to each call, so there is never channel data to fetch; the
    // name skips the table and must therefore end here, before any command could see it.
    if (call.command == kChannelFetchCommand) return Reply::error("no channel data: every reply comes with its call");
    std::vector<Grant> grants;
    if (needs_check(*context.permissions, call.command, call.caller)) {
        auto admitted = resolve_access(*context.permissions, call.command, call.window_label, call.webview_label,
                                       call.caller);
        if (!admitted) return Reply::error(refusal_text(call.command));
        grants = std::move(*admitted);
    }

    if (call.command.starts_with(kGroupPrefix)) {
        if (!call.target) return Reply::error(not_found_text(call.command));
        const auto group = routes.groups.find(call.target->group);
        if (group == routes.groups.end()) return Reply::error(not_found_text(call.command));
        return group->second.answer(call.target->command, call, grants);
    }

    const std::string command = call.command;
    if (auto reply = routes.dispatcher(std::move(call))) return std::move(*reply);
    return Reply::error(not_found_text(command));
}

Reply answer_bridge_request(const AppContext& context, const BridgeRoutes& routes, const BridgeRequest& request,
                            std::string_view app_origin) {
    ParsedCall parsed = parse_bridge_request(request, app_origin);
    if (auto* refused = std::get_if<Reply>(&parsed)) return std::move(*refused);
    return answer_bridge_call(context, routes, std::get<BridgeCall>(std::move(parsed)));
}

}  // namespace brambleton
