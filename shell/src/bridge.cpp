#include "bridge.hpp"

#include "app_origin.hpp"
#include "permission_check.hpp"

namespace brambleton {

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

std::string unsupported_text(std::string_view command) {
    return "Command " + std::string(command) + " is not supported by this shell";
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
