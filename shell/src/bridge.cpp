/*
 * Turns a transport request into one reply. The request is parsed into a BridgeCall or an error
 * reply, and a parsed call has its group looked up, is checked against the permissions and goes to
 * the group's handler or the dispatcher. The steps are separate so that a caller can parse and
 * look up the group first, then answer elsewhere with the same group pointer. Nothing here keeps
 * state between calls.
 */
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
    // Without a ";" find gives npos and substr keeps the whole value; "Application/JSON ;
    // charset=utf-8" comes out as "application/json".
    std::string_view type = content_type.substr(0, content_type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    return ascii_lowercase(type);
}

}  // namespace

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

std::string unsupported_text(std::string_view command) {
    return "Command " + std::string(command) + " is not supported by this shell";
}

std::string reply_body(const Reply& reply) { return reply.value.dump(-1, ' ', false, Json::error_handler_t::replace); }

ParsedCall parse_bridge_request(BridgeRequest request, std::string_view app_origin) {
    if (request.method != "POST") return malformed("expected POST, got " + std::string(request.method));
    auto command = percent_decode(request.encoded_command);
    if (!command) return malformed("bad percent-encoding in the command name");
    // Checked after decoding, because an escape such as %FF only becomes an invalid byte there.
    if (!is_valid_utf8(*command)) return malformed("the command name is not UTF-8");

    Arguments arguments = Json::object();
    const std::string type = media_type(request.content_type);
    if (type == "application/octet-stream") {
        arguments = std::move(request.body);
    } else if (type == "application/json") {
        // The final false makes a parse error a discarded value instead of an exception. An empty
        // body is refused this way too, while any valid JSON value passes, not only an object.
        Json parsed = Json::parse(request.body.begin(), request.body.end(), nullptr, false);
        if (parsed.is_discarded()) return malformed("the arguments are not JSON");
        arguments = std::move(parsed);
    } else {
        return malformed("unsupported content type \"" + std::string(request.content_type) + "\"");
    }
    // An absent origin compares unequal to app_origin, so such a caller is remote.
    return make_bridge_call(std::move(*command), std::move(arguments), std::string(request.window_label),
                            std::string(request.window_label),
                            request.origin == app_origin ? CallerContext::local : CallerContext::remote);
}

const RunningGroup* group_of(const GroupTable& groups, const BridgeCall& call) {
    if (!call.target) return nullptr;
    const auto group = groups.find(call.target->group);
    return group == groups.end() ? nullptr : &group->second;
}

Reply answer_bridge_call(const AppContext& context, const RunningGroup* group, const CommandDispatcher& dispatcher,
                         BridgeCall call) {
    // Replies travel in the answer to each call, so there is never channel data to fetch; the
    // name skips the table and must therefore end here, before any command could see it.
    if (call.command == kChannelFetchCommand) return Reply::error("no channel data: every reply comes with its call");
    // Stays empty when needs_check asks for no check, so a handler can be given no grants at all.
    std::vector<Grant> grants;
    if (needs_check(*context.permissions, call)) {
        auto admitted = resolve_access(*context.permissions, call);
        if (!admitted) return Reply::error(refusal_text(call.command));
        grants = std::move(*admitted);
    }
    // Reached only after the permission check: a call that fails it gets the refusal text even
    // when its group does not exist.
    if (call.target) {
        if (!group) return Reply::error(not_found_text(call.command));
        return group->handler(call.target->command, call, grants);
    }
    // Copied first because the call is moved into the dispatcher, and the not-found reply still
    // needs the name.
    const std::string command = call.command;
    if (auto reply = dispatcher(std::move(call))) return std::move(*reply);
    return Reply::error(not_found_text(command));
}

Reply answer_bridge_request(const AppContext& context, const BridgeRoutes& routes, BridgeRequest request,
                            std::string_view app_origin) {
    ParsedCall parsed = parse_bridge_request(std::move(request), app_origin);
    if (auto* refused = std::get_if<Reply>(&parsed)) return std::move(*refused);
    BridgeCall& call = std::get<BridgeCall>(parsed);
    // Looked up before the call is moved away; the pointer leads into the group table, not into
    // the call.
    const RunningGroup* group = group_of(routes.groups, call);
    return answer_bridge_call(context, group, routes.dispatcher, std::move(call));
}

}  // namespace brambleton
